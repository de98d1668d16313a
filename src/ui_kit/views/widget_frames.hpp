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

// Restacking a widget redraws all of it even when nothing moves in the order, which on a view
// restacked on every pointer move redraws the whole window each time. These change the order only
// when it is wrong: `widget` above its siblings, beneath every one of `above` (lowered to the
// bottom when it is not), or just beneath `above`.
void keepOnTop(QWidget& widget);
void keepBeneath(QWidget& widget, const QList<QWidget*>& above);
void keepJustUnder(QWidget& widget, QWidget& above);

}  // namespace rizi::ui_kit
