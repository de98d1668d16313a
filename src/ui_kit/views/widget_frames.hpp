#pragma once

// Widgets and the animation clock: a widget's animated values and timelines repaint it through
// repaintOnFrame, so it is repainted on the clock's frames only while something of it moves.

#include <QWidget>

#include <functional>

namespace rizi::ui_kit {

// The frame callback for `widget`'s animations: schedules a repaint, and does nothing once the
// widget is gone.
[[nodiscard]] std::function<void()> repaintOnFrame(QWidget& widget);

// Whether the window `widget` is in is the active one; looping decorations stand still in a
// window the person is not using.
[[nodiscard]] bool isInActiveWindow(const QWidget& widget);

}  // namespace rizi::ui_kit
