#include "card_library/views/insight_empty_cells.hpp"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::card_library {
namespace {

constexpr double kEmptyCellRadius = 14;
constexpr double kPlusArm = 7;
constexpr double kPlusWidgetSize = 56;  // room for the plus at its largest bounce and hover
constexpr double kRevealRest = 0.08;    // after the pointer comes to rest
constexpr double kRevealDwell = 0.35;   // after it first moved there, however long it moves
constexpr double kRevealGrow = 0.55;
constexpr double kConcealShrink = 0.18;
constexpr double kBounceOut = 0.13;
constexpr double kBounceBack = 0.16;
constexpr double kPlusHidden = 0.65;
constexpr double kRevealBlur = 18;  // the soft edge of the circle that reveals the cells

ContinuousInstant secondsFromNow(const ui_kit::AnimationClock& clock, double seconds) {
    return clock.now() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

double pressedScale(bool isPlus) {
    return isPlus ? 0.9 : 0.975;
}

}  // namespace

struct InsightEmptyCells::PlusState {
    PlusState(ui_kit::AnimationClock& clock, std::function<void()> onFrame)
        : shown(clock, 0.0, onFrame), hoverScale(clock, 1.0, onFrame) {}
    ui_kit::AnimatedValue shown;
    ui_kit::AnimatedValue hoverScale;
    ui_kit::AnimationClock::FrameRequest delayed;  // a reveal reaches farther cells later
    bool target = false;
    InsightCellPlusButton* button = nullptr;
};

InsightCellPlusButton::InsightCellPlusButton(InsightEmptyCells& cells, int cell)
    : QAbstractButton(&cells), cells_(cells), cell_(cell) {
    setObjectName(QStringLiteral("free-cell-plus-%1").arg(cell));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Add insight card in row %1, column %2").arg(cell / 3 + 1).arg(cell % 3 + 1));
    setToolTip(QStringLiteral("Add Insight Card"));
    setCursor(Qt::PointingHandCursor);
    // Moves over the plus reach it, and it leaves them to the layer, whose hover they are.
    setMouseTracking(true);
    resize(static_cast<int>(kPlusWidgetSize), static_cast<int>(kPlusWidgetSize));
    connect(this, &QAbstractButton::pressed, this, [this] { cells_.setPressed(true, cell_, true); });
    connect(this, &QAbstractButton::released, this, [this] { cells_.setPressed(false, cell_, true); });
    connect(this, &QAbstractButton::clicked, this, [this] { cells_.select(cell_, true); });
}

bool InsightCellPlusButton::hitButton(const QPoint& position) const {
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= InsightEmptyCells::kPlusSize / 2;
}

void InsightCellPlusButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void InsightCellPlusButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    cells_.setFocusedCell(cell_);
}

void InsightCellPlusButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    if (cells_.focusedCell_ == cell_) cells_.setFocusedCell(std::nullopt);
}

void InsightCellPlusButton::paintEvent(QPaintEvent* /*event*/) {
    const double shown = cells_.plusShown(cell_);
    const double opacity = std::clamp(shown, 0.0, 1.0);
    if (opacity <= 0.0) return;
    const double appear = ui_kit::reduceMotion() ? 1.0 : kPlusHidden + (1.0 - kPlusHidden) * shown;
    const double scale = appear * cells_.cellScale(cell_, false) * cells_.plusScale(cell_);
    const auto scheme = cells_.colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    const double radius = InsightEmptyCells::kPlusSize / 2;
    const QRectF circle(-radius, -radius, 2 * radius, 2 * radius);
    painter.setPen(QPen(ui_kit::toQColor(ui_kit::glassEdge(scheme)), 1));
    painter.setBrush(ui_kit::toQColor(ui_kit::glassFill(scheme, isDown())));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(-2, -2, 2, 2));
    }
    painter.setPen(QPen(ui_kit::toQColor(ui_kit::primaryForeground(scheme)), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(-kPlusArm, 0), QPointF(kPlusArm, 0));
    painter.drawLine(QPointF(0, -kPlusArm), QPointF(0, kPlusArm));
}

InsightEmptyCells::InsightEmptyCells(ui_kit::AnimationClock& animations, Actions actions, QWidget* parent)
    : QWidget(parent),
      animations_(animations),
      actions_(std::move(actions)),
      radius_(animations, 0.0, [this] { update(); }),
      bounceScale_(animations, 1.0, [this] {
          update();
          for (auto& [cell, plus] : pluses_) plus->button->update();
      }) {
    setObjectName(QStringLiteral("free-cells"));
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

InsightEmptyCells::~InsightEmptyCells() {
    delete picker_.data();
}

void InsightEmptyCells::setInputs(Inputs inputs) {
    const bool sameCells = [&] {
        if (inputs.cells.size() != inputs_.cells.size()) return false;
        for (std::size_t i = 0; i < inputs.cells.size(); ++i)
            if (inputs.cells[i].index != inputs_.cells[i].index) return false;
        return true;
    }();
    inputs_ = std::move(inputs);
    if (hoveredCell_ && !findCell(*hoveredCell_)) hoveredCell_.reset();
    if (!sameCells) rebuildButtons();
    placeButtons();
    followShown();
    update();
}

void InsightEmptyCells::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    if (picker_) picker_->setColorScheme(scheme);
    update();
    for (auto& [cell, plus] : pluses_) plus->button->update();
}

void InsightEmptyCells::setReduceTransparency(bool reduce) {
    reduceTransparency_ = reduce;
    if (picker_) picker_->setReduceTransparency(reduce);
}

void InsightEmptyCells::rebuildButtons() {
    std::map<int, std::unique_ptr<PlusState>> kept;
    for (const auto& entry : inputs_.cells) {
        if (auto found = pluses_.find(entry.index); found != pluses_.end()) {
            kept.emplace(entry.index, std::move(found->second));
            pluses_.erase(found);
            continue;
        }
        auto* button = new InsightCellPlusButton(*this, entry.index);
        auto plus = std::make_unique<PlusState>(animations_, [button] { button->update(); });
        plus->button = button;
        button->show();
        kept.emplace(entry.index, std::move(plus));
    }
    for (auto& [cell, plus] : pluses_) {
        if (focusedCell_ == cell) focusedCell_.reset();
        plus->button->hide();
        plus->button->deleteLater();
    }
    pluses_ = std::move(kept);
    // The keyboard goes through the pluses in cell order.
    QWidget* previous = nullptr;
    for (auto& [cell, plus] : pluses_) {
        if (previous != nullptr) QWidget::setTabOrder(previous, plus->button);
        previous = plus->button;
    }
}

void InsightEmptyCells::placeButtons() {
    for (auto& [cell, plus] : pluses_) {
        const Cell* entry = findCell(cell);
        if (entry == nullptr) continue;
        const QPointF centre = entry->frame.center();
        plus->button->move(static_cast<int>(std::lround(centre.x() - kPlusWidgetSize / 2)),
                           static_cast<int>(std::lround(centre.y() - kPlusWidgetSize / 2)));
    }
}

InsightCellPlusButton* InsightEmptyCells::plusButton(int cell) const {
    const auto found = pluses_.find(cell);
    return found == pluses_.end() ? nullptr : found->second->button;
}

void InsightEmptyCells::openPicker(int cell) {
    if (!findCell(cell) || picker_) return;
    selectedCell_ = cell;
    picker_ = new InsightCardPicker(
        *window(), {inputs_.templates, inputs_.cardTints, inputs_.canRun},
        [this, cell](const model::InsightTemplate& picked) {
            closePicker();
            if (actions_.onAdd) actions_.onAdd(picked, cell);
        },
        [this, cell](const model::InsightTemplate& made, model::SessionHeaderTint tint) {
            closePicker();
            if (actions_.onCreate) actions_.onCreate(made, tint, cell);
        });
    picker_->setColorScheme(scheme_);
    picker_->setReduceTransparency(reduceTransparency_);
    // However it closes, it goes once the event that closed it is over, and its cell with it.
    connect(picker_, &InsightCardPicker::closed, this, [this] {
        if (picker_) picker_->deleteLater();
        picker_ = nullptr;
        selectedCell_.reset();
        followShown();
        update();
    });
    followShown();
    update();
    picker_->present();
}

void InsightEmptyCells::closePicker() {
    if (picker_) picker_->dismiss();
    selectedCell_.reset();
}

const InsightEmptyCells::Cell* InsightEmptyCells::findCell(int cell) const {
    for (const auto& entry : inputs_.cells) {
        if (entry.index == cell) return &entry;
    }
    return nullptr;
}

std::optional<int> InsightEmptyCells::cellAt(QPointF point) const {
    // Left and top edges belong to a cell, right and bottom ones do not.
    for (const auto& entry : inputs_.cells) {
        const auto& f = entry.frame;
        if (point.x() >= f.left() && point.x() < f.right() && point.y() >= f.top() && point.y() < f.bottom())
            return entry.index;
    }
    return std::nullopt;
}

bool InsightEmptyCells::isCellShown(int cell) const {
    return revealed_ || focusedCell_ == cell || selectedCell_ == cell ||
           (bouncingTarget_ && bouncingTarget_->cell == cell);
}

double InsightEmptyCells::cellScale(int cell, bool isPlus) const {
    if (ui_kit::reduceMotion()) return 1.0;
    const FeedbackTarget target{cell, isPlus};
    if (bouncingTarget_ == target) return bounceScale_.value();
    if (pressedTarget_ == target) return pressedScale(isPlus);
    return 1.0;
}

double InsightEmptyCells::plusScale(int cell) const {
    const FeedbackTarget target{cell, true};
    if (pressedTarget_ == target || bouncingTarget_ == target) return cellScale(cell, true);
    if (ui_kit::reduceMotion()) return 1.0;
    const auto found = pluses_.find(cell);
    return found == pluses_.end() ? 1.0 : found->second->hoverScale.value();
}

double InsightEmptyCells::plusShown(int cell) const {
    const auto found = pluses_.find(cell);
    return found == pluses_.end() ? 0.0 : found->second->shown.value();
}

void InsightEmptyCells::followShown() {
    const bool still = ui_kit::reduceMotion();
    for (auto& [cell, plus] : pluses_) {
        const double hover = hoveredCell_ == cell && !bouncingTarget_ ? 1.08 : 1.0;
        if (plus->hoverScale.target() != hover) plus->hoverScale.animate(hover, ui_kit::Animation::easeInOut(0.18));
        const bool shown = isCellShown(cell);
        if (shown == plus->target) continue;
        plus->target = shown;
        plus->delayed.reset();
        const double to = shown ? 1.0 : 0.0;
        if (still) {
            plus->shown.animate(to, ui_kit::Animation::easeInOut(0.15));
            continue;
        }
        const auto spring = ui_kit::Animation::spring(0.42, 0.68);
        double delay = 0;
        if (const Cell* entry = findCell(cell); shown && entry != nullptr) {
            const QPointF apart = entry->frame.center() - origin_;
            delay = std::min(std::hypot(apart.x(), apart.y()) / 2500.0, 0.22);
        }
        if (delay <= 0) {
            plus->shown.animate(to, spring);
            continue;
        }
        auto* state = plus.get();
        plus->delayed = animations_.requestFrame(secondsFromNow(animations_, delay),
                                                 [state, to, spring] { state->shown.animate(to, spring); });
    }
    for (auto& [cell, plus] : pluses_) plus->button->update();
}

void InsightEmptyCells::setFocusedCell(std::optional<int> cell) {
    focusedCell_ = cell;
    followShown();
    update();
}

void InsightEmptyCells::setPressed(bool pressed, int cell, bool isPlus) {
    if (selection_.isPending()) return;
    const FeedbackTarget target{cell, isPlus};
    if (pressed)
        pressedTarget_ = target;
    else if (pressedTarget_ == target)
        pressedTarget_.reset();
    update();
    if (auto* button = plusButton(cell)) button->update();
}

void InsightEmptyCells::select(int cell, bool isPlus) {
    if (selection_.isPending() || selectedCell_ || !findCell(cell)) return;
    pressedTarget_.reset();
    if (ui_kit::reduceMotion()) {
        openPicker(cell);
        return;
    }
    bouncingTarget_ = FeedbackTarget{cell, isPlus};
    bounceScale_.set(pressedScale(isPlus));
    bounceScale_.animate(isPlus ? 1.1 : 1.018, ui_kit::Animation::easeOut(kBounceOut));
    followShown();
    selection_ = animations_.requestFrame(secondsFromNow(animations_, kBounceOut), [this, cell] {
        bounceScale_.animate(1.0, ui_kit::Animation::easeInOut(kBounceBack));
        selection_ = animations_.requestFrame(secondsFromNow(animations_, kBounceBack), [this, cell] {
            hoveredCell_.reset();
            bouncingTarget_.reset();
            openPicker(cell);
            followShown();
            update();
        });
    });
    update();
}

void InsightEmptyCells::hoverAt(QPointF point) {
    if (!QRectF(rect()).contains(point)) {
        conceal();
        return;
    }
    const auto cell = cellAt(point);
    if (cell != hoveredCell_) {
        hoveredCell_ = cell;
        followShown();
    }
    if (revealed_) return;
    hoverPoint_ = point;
    if (!dwellTask_.isPending())
        dwellTask_ = animations_.requestFrame(secondsFromNow(animations_, kRevealDwell), [this] { reveal(); });
    revealTask_ = animations_.requestFrame(secondsFromNow(animations_, kRevealRest), [this] { reveal(); });
}

void InsightEmptyCells::reveal() {
    cancelHoverTasks();
    origin_ = hoverPoint_;
    radius_.set(0);
    revealed_ = true;
    const double full = std::hypot(width(), height()) + 40;
    if (ui_kit::reduceMotion())
        radius_.set(full);
    else
        radius_.animate(full, ui_kit::Animation::easeOut(kRevealGrow));
    followShown();
    update();
}

void InsightEmptyCells::conceal() {
    cancelHoverTasks();
    hoveredCell_.reset();
    revealed_ = false;
    if (ui_kit::reduceMotion())
        radius_.set(0);
    else
        radius_.animate(0, ui_kit::Animation::easeOut(kConcealShrink));
    followShown();
    update();
}

void InsightEmptyCells::cancelHoverTasks() {
    revealTask_.reset();
    dwellTask_.reset();
}

void InsightEmptyCells::resetFeedback() {
    selection_.reset();
    pressedTarget_.reset();
    bouncingTarget_.reset();
    pressedCell_.reset();
    bounceScale_.set(1);
    conceal();
}

void InsightEmptyCells::paintEvent(QPaintEvent*) {
    QColor edge = ui_kit::toQColor(ui_kit::secondaryForeground(scheme_));
    edge.setAlphaF(0.28f);
    const QColor fill(255, 255, 255, static_cast<int>(std::lround(0.035 * 255)));
    const auto drawCell = [&](QPainter& painter, const Cell& entry) {
        painter.save();
        const QPointF centre = entry.frame.center();
        const double scale = cellScale(entry.index, false);
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        QPainterPath path;
        // The line lies inside the cell's edge.
        path.addRoundedRect(entry.frame.adjusted(0.5, 0.5, -0.5, -0.5), kEmptyCellRadius - 0.5, kEmptyCellRadius - 0.5);
        painter.fillPath(path, fill);
        painter.strokePath(path, QPen(edge, 1));
        painter.restore();
    };
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool still = ui_kit::reduceMotion();
    const double radius = radius_.value();
    // The cells that show through the growing circle are drawn on a layer of their own, which
    // the circle's soft-edged shape then cuts out.
    QImage layer;
    for (const auto& entry : inputs_.cells) {
        if (entry.frame.width() <= 0 || entry.frame.height() <= 0) continue;
        const int n = entry.index;
        if (still || focusedCell_ == n || selectedCell_ == n) {
            // Shown whole or not at all.
            if (isCellShown(n)) drawCell(painter, entry);
            continue;
        }
        if (radius <= 0) continue;
        if (layer.isNull()) layer = ui_kit::transparentLayer(QSizeF(size()), devicePixelRatioF());
        QPainter onLayer(&layer);
        onLayer.setRenderHint(QPainter::Antialiasing);
        drawCell(onLayer, entry);
    }
    if (layer.isNull()) return;
    {
        // Every cell shows through the one circle growing from where the pointer rested, its
        // edge blurred: opaque up to the blur inside the circle, half at its edge, gone beyond.
        QPainter mask(&layer);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        const double outer = radius + kRevealBlur;
        const double peak = std::min(1.0, radius / kRevealBlur);
        QRadialGradient circle(origin_, outer);
        QColor opaque(0, 0, 0);
        circle.setColorAt(0, QColor(0, 0, 0, static_cast<int>(std::lround(255 * peak))));
        if (radius > kRevealBlur) circle.setColorAt((radius - kRevealBlur) / outer, opaque);
        circle.setColorAt(radius / outer, QColor(0, 0, 0, static_cast<int>(std::lround(127.5 * peak))));
        circle.setColorAt(1, QColor(0, 0, 0, 0));
        mask.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), circle);
    }
    painter.drawImage(QRectF(rect()), layer);
}

void InsightEmptyCells::mouseMoveEvent(QMouseEvent* event) {
    hoverAt(event->position());
    QWidget::mouseMoveEvent(event);
}

void InsightEmptyCells::mousePressEvent(QMouseEvent* event) {
    const auto cell = event->button() == Qt::LeftButton ? cellAt(event->position()) : std::nullopt;
    if (!cell) {
        event->ignore();
        return;
    }
    pressedCell_ = cell;
    setPressed(true, *cell, false);
}

void InsightEmptyCells::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedCell_) {
        event->ignore();
        return;
    }
    const int cell = *pressedCell_;
    pressedCell_.reset();
    setPressed(false, cell, false);
    // A click: released in the cell it was pressed in.
    if (cellAt(event->position()) == cell) select(cell, false);
}

void InsightEmptyCells::leaveEvent(QEvent* event) {
    // Widgets shown, hidden or restacked around the board send a leave while the pointer stays
    // where it was; only a pointer now over something else ends the hover.
    const QPoint global = QCursor::pos();
    QWidget* under = window()->childAt(window()->mapFromGlobal(global));
    if (!rect().contains(mapFromGlobal(global)) || (under != this && !isAncestorOf(under))) conceal();
    QWidget::leaveEvent(event);
}

void InsightEmptyCells::hideEvent(QHideEvent* event) {
    resetFeedback();
    QWidget::hideEvent(event);
}

}  // namespace rizi::card_library
