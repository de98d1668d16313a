#pragma once

// One card template as a tile: its title on a header band in the tint its board tile will
// have, grey bars for the content it will hold. A click chooses it. The library screen gives
// it an options button ("Edit Component", "Delete"); the card picker does not. Hovering
// outlines it more strongly and lifts it a little (not under reduced motion).

#include <QAbstractButton>

#include <functional>

#include "model/insight_template.hpp"
#include "model/session_header_tint.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/focus_ring.hpp"

class QToolButton;

namespace rizi::card_library {

struct InsightPickerTileStyle {
    static constexpr double kCornerRadius = 14;
    static constexpr double kHeaderHeight = 44;
    static constexpr double kTitleInset = 16;
    static constexpr double kMenuInset = 30;  // taken off the title row when the tile has a menu
    static constexpr double kContentInset = 18;
    static constexpr double kHoverScale = 1.015;
    static constexpr double kEdgeOpacity = 0.16;
    static constexpr double kHoveredEdgeOpacity = 0.45;
    static constexpr double kHeaderOpacity = 0.55;  // the tinted band over the glass body
    static constexpr double kLightBodyOpacity = 0.55;
    static constexpr double kDarkBodyOpacity = 0.35;
    static constexpr double kTitleSize = 13;
    static constexpr int kMenuWidth = 22;
    static constexpr int kMenuHeight = 24;
    static constexpr int kMinimumWidth = 250;
    static constexpr int kHeight = static_cast<int>(kHeaderHeight + 2 * kContentInset + 150);
};

// Paints a tile's surface, clipped to its rounded edge: a glass body (`solid`, under Reduce
// Transparency: the opaque text background) and a header band in `tint` (a plain band for
// clear), with the edge stroked at `edgeOpacity`.
void paintInsightTileSurface(QPainter& painter, const QRectF& bounds, model::SessionHeaderTint tint,
                             ui_kit::ColorScheme scheme, const QColor& ink, double edgeOpacity, bool solid = false);

class InsightPickerTile final : public QAbstractButton, public ui_kit::FocusOutlined {
    Q_OBJECT
public:
    using Style = InsightPickerTileStyle;

    // With `onDelete` the tile shows its options button.
    InsightPickerTile(model::InsightTemplate insightTemplate, model::SessionHeaderTint tint,
                      const QString& accessibilityHint, std::function<void()> onDelete, std::function<void()> onSelect,
                      QWidget* parent = nullptr);

    [[nodiscard]] const model::InsightTemplate& insightTemplate() const { return template_; }
    [[nodiscard]] model::SessionHeaderTint tint() const { return tint_; }
    // Where the title may run, in the tile's coordinates.
    [[nodiscard]] QRectF titleArea() const;
    [[nodiscard]] QToolButton* optionsButton() const { return options_; }
    [[nodiscard]] bool isHovered() const { return hovered_; }
    // The surface solid instead of glass.
    void setReduceTransparency(bool reduce);
    [[nodiscard]] bool reduceTransparency() const { return reduceTransparency_; }

    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    void followInk();

    model::InsightTemplate template_;
    model::SessionHeaderTint tint_;
    QToolButton* options_ = nullptr;
    bool hovered_ = false;
    bool reduceTransparency_ = false;
};

}  // namespace rizi::card_library
