#pragma once

// The free-cell layer of a board: over each grid cell that no tile covers, a quiet rounded
// cell with a plus that opens the card picker. The picker lists the templates the board can
// still take, each with the tint its tile would get, and "Create Card…", which opens the sheet
// that makes a new template. The layer stores nothing: it calls `onAdd` with a picked template
// and the cell, or `onCreate` with a new template, its chosen tint and the cell. Cells are
// numbered row × 3 + column; the board gives their frames in this widget's coordinates.

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card_library/views/insight_card_creator.hpp"
#include "model/insight_template.hpp"
#include "ui_kit/color.hpp"

class QMenu;

namespace rizi::card_library {

class InsightEmptyCells final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kNeedsTranscriptNote = "A completed transcript is needed to run an insight card.";
    static constexpr const char* kNothingLeftNote =
        "All available cards have already been added. Create a card to add another.";

    struct Cell {
        int index = 0;
        QRectF frame;
    };
    struct Inputs {
        std::vector<Cell> cells;
        std::vector<model::InsightTemplate> templates;  // offered, in this order
        std::map<std::string, ui_kit::Rgba> cardTints;  // by tile id; none: no tint shown
        bool canRun = true;
    };
    struct Actions {
        std::function<void(const model::InsightTemplate&, int cell)> onAdd;
        std::function<void(const model::InsightTemplate&, const std::string& tint, int cell)> onCreate;
    };

    // `tints` are the colours a new card may take, `defaultTint` the stored name chosen at first.
    InsightEmptyCells(std::vector<CardTintChoice> tints, std::string defaultTint, Actions actions,
                      QWidget* parent = nullptr);
    ~InsightEmptyCells() override;

    void setInputs(Inputs inputs);
    [[nodiscard]] const Inputs& inputs() const { return inputs_; }

    // The picker's notes, in the order it shows them.
    [[nodiscard]] static std::vector<QString> pickerNotes(bool canRun, bool hasTemplates);

    // The picker of a cell, filled afresh: the notes (disabled), the templates, "Create Card…".
    // Nothing for a cell that is not free.
    [[nodiscard]] QMenu* picker(int cell);
    // Shows the picker under the cell's plus.
    void openPicker(int cell);
    // Opens the create sheet for the cell.
    void createCard(int cell);
    [[nodiscard]] InsightCardCreator* creator() const { return creator_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] std::optional<int> cellAt(QPointF point) const;
    [[nodiscard]] const Cell* findCell(int cell) const;

    std::vector<CardTintChoice> tints_;
    std::string defaultTint_;
    Actions actions_;
    Inputs inputs_;
    std::optional<int> hovered_;
    std::optional<int> creatingCell_;
    QMenu* picker_ = nullptr;               // a child
    QPointer<InsightCardCreator> creator_;  // made on first use over the window, a child of it
};

}  // namespace rizi::card_library
