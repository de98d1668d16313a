#pragma once

// The free-cell layer of a board: over each grid cell that no tile covers, a quiet rounded
// cell with a plus that opens the card picker (InsightCardPicker) over the window. The layer
// stores nothing: it calls `onAdd` with a picked template and the cell, or `onCreate` with a
// new template, its chosen tint and the cell, and closes the picker. Cells are numbered
// row × 3 + column; the board gives their frames in this widget's coordinates.

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card_library/views/insight_card_picker.hpp"
#include "model/insight_template.hpp"
#include "model/session_header_tint.hpp"

namespace rizi::card_library {

class InsightEmptyCells final : public QWidget {
    Q_OBJECT
public:
    struct Cell {
        int index = 0;
        QRectF frame;
    };
    struct Inputs {
        std::vector<Cell> cells;
        std::vector<model::InsightTemplate> templates;              // offered, in this order
        std::map<std::string, model::SessionHeaderTint> cardTints;  // by tile id; none: purple
        bool canRun = true;
    };
    struct Actions {
        std::function<void(const model::InsightTemplate&, int cell)> onAdd;
        std::function<void(const model::InsightTemplate&, model::SessionHeaderTint, int cell)> onCreate;
    };

    explicit InsightEmptyCells(Actions actions, QWidget* parent = nullptr);
    ~InsightEmptyCells() override;

    void setInputs(Inputs inputs);
    [[nodiscard]] const Inputs& inputs() const { return inputs_; }
    void setColorScheme(ui_kit::ColorScheme scheme);

    // Shows the picker for a free cell, filled from the inputs as they are now.
    void openPicker(int cell);
    // The open picker, if any.
    [[nodiscard]] InsightCardPicker* picker() const { return picker_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] std::optional<int> cellAt(QPointF point) const;
    [[nodiscard]] const Cell* findCell(int cell) const;

    void closePicker();

    Actions actions_;
    Inputs inputs_;
    std::optional<int> hovered_;
    QPointer<InsightCardPicker> picker_;  // over the window while open
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

}  // namespace rizi::card_library
