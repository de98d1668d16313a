/*
 * Keeps an overlay ring around one target widget. follow() sets the target and place() does the
 * main work: it asks for the target's outline, picks the ancestor to lie over, samples what is
 * drawn there, chooses a colour and installs event filters on the target and the ancestors below
 * that parent. A change seen by eventFilter() queues another place(). paintEvent() draws from the
 * outline and colour that place() left behind, so a new input to the ring has to go through
 * place().
 */
#include "ui_kit/views/focus_ring.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>

#include <cmath>

#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::ui_kit {
namespace {

// The controls a person acts on; a plain widget that takes the focus is a container.
bool isControl(const QWidget& widget) {
    return qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
           qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSlider*>(&widget) != nullptr || qobject_cast<const QTabBar*>(&widget) != nullptr;
}

bool isScrollViewport(const QWidget& widget) {
    // A widget without a parent gives a null area here, and so the answer is false.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area != nullptr && area->viewport() == &widget;
}

Rgba toRgba(const QColor& color) {
    return {color.redF(), color.greenF(), color.blueF(), 1.0};
}

}  // namespace

std::optional<FocusOutline> focusOutlineOf(const QWidget& widget) {
    // FocusOutlined is no QObject, so this needs dynamic_cast. Its answer is final: an empty
    // outline means no ring, even for a button that isControl() would accept.
    if (const auto* outlined = dynamic_cast<const FocusOutlined*>(&widget)) return outlined->focusOutline();
    if (!isControl(widget)) return std::nullopt;
    return FocusOutline{QRectF(widget.rect()), FocusRingMetrics{}.cornerRadius};
}

FocusRing::FocusRing(QWidget& window, FocusRingMetrics metrics) : QWidget(&window), metrics_(metrics) {
    setObjectName(QStringLiteral("focusRing"));
    makeDecoration(*this);
    hide();
}

void FocusRing::follow(QWidget* target) {
    if (target_ != target) {
        // Filters and the destroyed connection belong to the old target and have to go before
        // target_ is replaced, or its later events would still reach this ring.
        unwatch();
        if (target_) disconnect(target_, nullptr, this, nullptr);
        target_ = target;
        // When the target dies, this ends in place() with no target, which drops the filters and
        // hides the ring, whether or not the QPointer has already cleared itself.
        if (target_) connect(target_, &QObject::destroyed, this, [this] { follow(nullptr); });
    }
    // Runs for an unchanged target too, so following the same widget again refreshes the ring.
    place();
}

std::optional<QRectF> FocusRing::ringRect() const {
    if (!outline_) return std::nullopt;
    // Half the line lies on either side of this path, so its inner edge keeps exactly the gap: a
    // gap of 2 and a line of 3 put the middle 3.5 out.
    const double out = metrics_.gap + metrics_.lineWidth / 2;
    return outline_->rect.adjusted(-out, -out, out, out);
}

void FocusRing::place() {
    outline_ = target_ ? focusOutlineOf(*target_) : std::nullopt;
    QWidget* parent = target_ ? target_->parentWidget() : nullptr;
    if (!outline_ || parent == nullptr || !target_->isVisible()) {
        unwatch();
        hide();
        return;
    }
    // Room for the whole ring, but never past a scrolling viewport's clip or out of the window.
    const double reach = metrics_.reach() + 1;  // a pixel for the antialiased edge
    const QRectF area = outline_->rect.adjusted(-reach, -reach, reach, reach);
    QRect placed;
    while (true) {
        // Recomputed for each candidate, as the rectangle is in that parent's coordinates.
        // toAlignedRect() rounds outwards, so fractions never trim the ring.
        placed = QRectF(area.translated(target_->mapTo(parent, QPointF(0, 0)))).toAlignedRect();
        // Climbs until the ring fits. A widget that is not a window has a parent, so stopping at
        // the window also keeps the pointer from becoming null.
        if (parent->rect().contains(placed) || parent->isWindow() || isScrollViewport(*parent)) break;
        parent = parent->parentWidget();
    }
    // The ring stands apart from what it is drawn over: a panel, glass or a room's picture, not
    // only the window's colour.
    const auto backdrop = backdropUnderLine(*parent, placed);
    color_ = toQColor(
        focusRingColor(toRgba(target_->palette().color(QPalette::Active, QPalette::Highlight)), backdrop, metrics_));
    // The new parent has to be set before the geometry, which is relative to it. setParent() also
    // hides the widget, which is why show() follows.
    if (parentWidget() != parent) setParent(parent);
    setGeometry(placed);
    watch(parent);
    raise();
    show();
    // The colour or outline may have changed while the geometry stayed the same, which alone would
    // cause no repaint.
    update();
}

std::vector<Rgba> FocusRing::backdropUnderLine(QWidget& frameParent, const QRect& placed) {
    const Rgba window = toRgba(target_->window()->palette().color(QPalette::Window));
    // Read from the window: a scrolling viewport's own picture leaves out the panels behind it.
    QWidget* top = frameParent.window();
    const bool covers = isVisible();
    // The ring must not be in the picture, or it would pick its colour against itself. It is not
    // among the watched widgets, so hiding and showing it queues no placement.
    if (covers) hide();
    const QImage drawn = top->grab(QRect(frameParent.mapTo(top, placed.topLeft()), placed.size())).toImage();
    if (covers) show();
    const auto line = ringRect();
    if (drawn.isNull() || !line) return {window};
    const double ratio = drawn.devicePixelRatio();
    // Moves the ring's path from the target's coordinates to the frame parent's, then to those of
    // the grabbed picture, whose origin is the corner of `placed`.
    const QRectF path = line->translated(target_->mapTo(&frameParent, QPointF(0, 0)) - QPointF(placed.topLeft()));
    std::vector<Rgba> colours;
    const auto sample = [&](QPointF at) {
        // The path is in logical units and the picture in device pixels: at a ratio of 2, the
        // point (3, 5) reads pixel (6, 10).
        const QPoint pixel = (at * ratio).toPoint();
        if (!drawn.rect().contains(pixel)) return;
        const QColor seen = drawn.pixelColor(pixel);
        // What the grab leaves clear is the window showing through.
        const double alpha = seen.alphaF();
        colours.push_back({seen.redF() * alpha + window.red * (1 - alpha),
                           seen.greenF() * alpha + window.green * (1 - alpha),
                           seen.blueF() * alpha + window.blue * (1 - alpha), 1.0});
    };
    // Samples run along the straight sides of the path's rectangle, ignoring rounded corners. A
    // side of 100 gives 26 steps, from 0 to 100.
    constexpr double kStep = 4;
    for (double x = path.left(); x <= path.right(); x += kStep) {
        sample({x, path.top()});
        sample({x, path.bottom()});
    }
    for (double y = path.top(); y <= path.bottom(); y += kStep) {
        sample({path.left(), y});
        sample({path.right(), y});
    }
    // The caller gets at least one colour, even if each sample fell outside the picture.
    if (colours.empty()) colours.push_back(window);
    return colours;
}

void FocusRing::watch(QWidget* frameParent) {
    unwatch();
    // Stops below the frame parent: the ring is its child and moves along with it, whereas a move
    // of anything between the two shifts the target under the ring.
    for (QWidget* widget = target_; widget != nullptr && widget != frameParent; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_.emplace_back(widget);
    }
}

void FocusRing::unwatch() {
    for (const auto& widget : watched_) {
        // A watched ancestor may have been destroyed since; its QPointer is then null.
        if (widget) widget->removeEventFilter(this);
    }
    watched_.clear();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::PaletteChange:
            // Placed once the change has settled (a layout moves many children at once).
            if (!placing_) {
                // Further events before the queued call runs add no second one, so a burst of
                // moves costs one placement.
                placing_ = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        // Cleared before place(), so that a change arriving while it runs can
                        // queue another.
                        placing_ = false;
                        place();
                    },
                    Qt::QueuedConnection);
            }
            break;
        default:
            break;
    }
    // The base class returns false, so the watched widget still receives its event.
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent* /*event*/) {
    const auto ring = ringRect();
    if (!ring || !target_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shifts the origin to the target's corner, because ringRect() is in the target's coordinates.
    painter.translate(QPointF(target_->mapTo(parentWidget(), QPointF(0, 0))) - QPointF(pos()));
    const double out = metrics_.gap + metrics_.lineWidth / 2;
    // Growing the radius with the distance keeps the curves concentric: a corner of 8 drawn 3.5
    // further out gets 11.5.
    const double radius = outline_->cornerRadius > 0 ? outline_->cornerRadius + out : out;
    painter.setPen(QPen(color_, metrics_.lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(*ring, radius, radius);
}

}  // namespace rizi::ui_kit
