#pragma once

// Decoration: a widget that only adds to the look. Clicks pass through it to whatever lies
// below, it never takes focus, and assistive technologies skip it.

#include <QWidget>

namespace rizi::ui_kit {

void makeDecoration(QWidget& widget);

}  // namespace rizi::ui_kit
