#pragma once

// How assistive technologies see the kit's plain widgets. A decoration only adds to the look:
// clicks pass through it to whatever lies below, it never takes focus, and assistive technologies
// skip it. A plain widget that stands for something (a sheet is a dialog) can say so with a role.

#include <QAccessible>
#include <QWidget>

namespace rizi::ui_kit {

void makeDecoration(QWidget& widget);

// `widget` is announced with `role` and its accessible name: a plain widget (a sheet is a
// dialog), or a button that stands for a choice among others (a tab, a sidebar destination),
// which still presses on the default action and reads as selected while it is checked. Set it
// first, before the widget is named: naming it may already make the interface that is then kept.
void setAccessibleRole(QWidget& widget, QAccessible::Role role);
// A widget given a role that assistive technologies should pass over for now (it still shows and
// takes what it takes): it reads as invisible until `hidden` is false again.
void setHiddenFromAccessibility(QWidget& widget, bool hidden);
// What a widget given a role reads as its value (a state in words, "Reviewing facts"); empty
// for none. Assistive technologies are told when it changes.
void setAccessibleValue(QWidget& widget, const QString& value);

}  // namespace rizi::ui_kit
