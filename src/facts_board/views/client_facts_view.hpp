#pragma once

// The facts card of one client's record: a rounded card headed "Facts" whose chips (the saved
// facts, then the facts that pending suggestions would add) flow in rows. At most three rows
// show; more scroll inside the card. Without facts the card says what it is for.

#include <QWidget>

#include <memory>
#include <vector>

#include "facts_board/displayed_facts.hpp"
#include "ui_kit/color.hpp"

class QLabel;
class QScrollArea;

namespace rizi::model {
class Folder;
}

namespace rizi::facts_board {

class FactChip;

struct ClientFactsStyle {
    static constexpr double kCornerRadius = 16;
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 12;  // between the heading and the facts
    static constexpr double kHeadlineSize = 13;
    static constexpr double kCalloutSize = 12;
    static constexpr double kCaptionSize = 10;
    // The chips' flow sits this far inside the scrolled area.
    static constexpr int kFlowTop = 8;
    static constexpr int kFlowSide = 3;
    static constexpr int kFlowBottom = 3;
    static constexpr int kVisibleRows = 3;
};

class ClientFactsView final : public QWidget {
public:
    ClientFactsView(std::shared_ptr<model::Folder> client, QWidget* parent = nullptr);
    ~ClientFactsView() override;

    // Rereads the client's facts document and shows it again.
    void refresh();
    void setColorScheme(ui_kit::ColorScheme scheme);

    [[nodiscard]] const std::vector<DisplayedFact>& displayed() const { return displayed_; }
    // The chips, in the order shown.
    [[nodiscard]] const std::vector<FactChip*>& chips() const { return chips_; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Arrangement {
        std::vector<QRect> chips;  // in the scrolled content's coordinates
        int contentHeight = 0;
        int areaHeight = 0;
        bool scrolls = false;
    };
    [[nodiscard]] Arrangement arrange(int cardWidth) const;
    void relayout();
    void applyColors();

    std::shared_ptr<model::Folder> client_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    std::vector<DisplayedFact> displayed_;
    QLabel* heading_;
    QScrollArea* area_;
    QWidget* flow_;
    QLabel* empty_;
    std::vector<FactChip*> chips_;
};

}  // namespace rizi::facts_board
