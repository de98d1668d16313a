#pragma once

// The free-cell layer of a board: over each grid cell that no tile covers, a faint rounded
// outline and a round plus button that open the card picker (InsightCardPicker) over the window.
// Outlines and pluses stay hidden until the pointer lingers over the empty part of the board
// (0.08 s after it comes to rest, 0.35 s after it first moved there at the latest); a circle
// then grows from the pointer and shows them. A plus that has the keyboard, or whose cell's
// picker is open, shows on its own. Pressing a cell or its plus bounces it and then opens the
// picker (at once under Reduce Motion). All timing runs on the interface's animation clock.
// The layer stores nothing: it calls `onAdd` with a picked template and the cell, or `onCreate`
// with a new template, its chosen tint and the cell, and closes the picker. Cells are numbered
// row × 3 + column; the board gives their frames in this widget's coordinates.

#include <QAbstractButton>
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
#include "ui_kit/animation.hpp"

namespace rizi::card_library {

class InsightEmptyCells;

// One free cell's round plus: takes the keyboard (Space or Return opens the picker) and names
// its cell for assistive technology.
class InsightCellPlusButton final : public QAbstractButton {
    Q_OBJECT
public:
    InsightCellPlusButton(InsightEmptyCells& cells, int cell);
    [[nodiscard]] int cell() const { return cell_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;

private:
    InsightEmptyCells& cells_;
    int cell_;
};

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
    // A pressed or bouncing control: the plus, or the rest of the cell.
    struct FeedbackTarget {
        int cell = 0;
        bool isPlus = false;
        bool operator==(const FeedbackTarget&) const = default;
    };

    static constexpr double kPlusSize = 44;

    InsightEmptyCells(ui_kit::AnimationClock& animations, Actions actions, QWidget* parent = nullptr);
    ~InsightEmptyCells() override;

    void setInputs(Inputs inputs);
    [[nodiscard]] const Inputs& inputs() const { return inputs_; }
    void setColorScheme(ui_kit::ColorScheme scheme);
    // Passed on to the card picker's surface.
    void setReduceTransparency(bool reduce);
    [[nodiscard]] bool reduceTransparency() const { return reduceTransparency_; }

    // Shows the picker for a free cell, filled from the inputs as they are now.
    void openPicker(int cell);
    // The open picker, if any.
    [[nodiscard]] InsightCardPicker* picker() const { return picker_.data(); }

    // A cell or its plus activated: the bounce, then the picker for that cell. Nothing while a
    // bounce runs or a picker is open.
    void select(int cell, bool isPlus);
    // A cell's or plus's pressed state changed (no feedback while a bounce runs).
    void setPressed(bool pressed, int cell, bool isPlus);
    // What the layer shows now.
    [[nodiscard]] bool isRevealed() const { return revealed_; }
    [[nodiscard]] double revealRadius() const { return radius_.value(); }
    [[nodiscard]] QPointF revealOrigin() const { return origin_; }
    [[nodiscard]] bool isCellShown(int cell) const;
    [[nodiscard]] double cellScale(int cell, bool isPlus) const;
    [[nodiscard]] double plusScale(int cell) const;
    // How far the cell's plus has appeared: 0 hidden, 1 shown.
    [[nodiscard]] double plusShown(int cell) const;
    [[nodiscard]] std::optional<int> selectedCell() const { return selectedCell_; }
    [[nodiscard]] std::optional<int> hoveredCell() const { return hoveredCell_; }
    [[nodiscard]] bool isSelecting() const { return selection_.isPending(); }
    // The plus of a free cell, if the cell is free.
    [[nodiscard]] InsightCellPlusButton* plusButton(int cell) const;
    [[nodiscard]] ui_kit::ColorScheme colorScheme() const { return scheme_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class InsightCellPlusButton;
    struct PlusState;

    [[nodiscard]] std::optional<int> cellAt(QPointF point) const;
    [[nodiscard]] const Cell* findCell(int cell) const;
    void hoverAt(QPointF point);
    void reveal();
    void conceal();
    void cancelHoverTasks();
    void resetFeedback();
    void setFocusedCell(std::optional<int> cell);
    // Moves each plus towards its shown state when that changed.
    void followShown();
    void rebuildButtons();
    void placeButtons();
    void closePicker();

    ui_kit::AnimationClock& animations_;
    Actions actions_;
    Inputs inputs_;
    QPointF origin_;
    bool revealed_ = false;
    ui_kit::AnimatedValue radius_;
    std::optional<int> selectedCell_;
    std::optional<int> hoveredCell_;
    std::optional<FeedbackTarget> pressedTarget_;
    std::optional<FeedbackTarget> bouncingTarget_;
    ui_kit::AnimatedValue bounceScale_;
    ui_kit::AnimationClock::FrameRequest selection_;
    ui_kit::AnimationClock::FrameRequest revealTask_;
    ui_kit::AnimationClock::FrameRequest dwellTask_;
    QPointF hoverPoint_;
    std::optional<int> focusedCell_;
    std::optional<int> pressedCell_;  // where a press on the layer began
    std::map<int, std::unique_ptr<PlusState>> pluses_;
    QPointer<InsightCardPicker> picker_;  // over the window while open
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
};

}  // namespace rizi::card_library
