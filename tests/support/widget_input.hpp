#pragma once

// Input as a person gives it, sent straight to a widget (views tests, offscreen).

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace rizi::testing {

// The part of `widget` that shows in `window`: its rectangle cut by each ancestor's and the window's.
inline QRect shownIn(const QWidget& widget, const QWidget& window) {
    QRect shown(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && parent != &window;
         parent = parent->parentWidget())
        shown &= QRect(parent->mapTo(&window, QPoint(0, 0)), parent->size());
    return shown & window.rect();
}

// A press and release of the left button at `point` of `widget`.
inline void clickAt(QWidget& widget, const QPointF& point) {
    QMouseEvent press(QEvent::MouseButtonPress, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QApplication::sendEvent(&widget, &release);
}

// The same in the middle of `widget`.
inline void click(QWidget& widget) {
    clickAt(widget, QRectF(widget.rect()).center());
}

inline void pressKey(QWidget& widget, Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
}

inline void type(QWidget& widget, const QString& text) {
    for (const QChar character : text) pressKey(widget, Qt::Key_unknown, QString(character));
}

// One wheel event: a touchpad sends pixel deltas with a gesture phase (momentum after the
// fingers lift); a notched wheel sends angle deltas, 120 per notch, without a phase. Positive y
// scrolls towards the top of a document.
struct Wheel {
    QPoint pixels;
    QPoint angle;
    Qt::ScrollPhase phase = Qt::NoScrollPhase;
    unsigned long timestampMs = 0;
};

inline Wheel touchpad(Qt::ScrollPhase phase, int dy, unsigned long timestampMs, int dx = 0) {
    return {.pixels = QPoint(dx, dy), .phase = phase, .timestampMs = timestampMs};
}

inline Wheel wheelNotches(int notches, unsigned long timestampMs) {
    return {.angle = QPoint(0, 120 * notches), .timestampMs = timestampMs};
}

// Sends `wheel` at `position` (the widget's coordinates; its centre by default) the way the
// desktop delivers it: to the widget's window, which hands it to the widget under the pointer,
// so that whatever watches the window sees it first. A widget without a window handle gets it
// directly.
inline void scroll(QWidget& widget, const Wheel& wheel, std::optional<QPointF> position = std::nullopt) {
    const QPointF local = position.value_or(QRectF(widget.rect()).center());
    QWidget* const top = widget.window();
    QWindow* const handle = top->windowHandle();
    const QPointF at = handle != nullptr ? QPointF(widget.mapTo(top, local.toPoint())) : local;
    QWheelEvent event(at, widget.mapToGlobal(local), wheel.pixels, wheel.angle, Qt::NoButton, Qt::NoModifier,
                      wheel.phase, false);
    event.setTimestamp(wheel.timestampMs);
    if (handle != nullptr) {
        QApplication::sendEvent(handle, &event);
    } else {
        QApplication::sendEvent(&widget, &event);
    }
}

}  // namespace rizi::testing
