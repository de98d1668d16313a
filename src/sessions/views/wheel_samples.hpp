#pragma once

// The toolkit's wheel events as the session gestures read them.

#include <QWheelEvent>

#include "sessions/wheel_sample.hpp"

namespace rizi::sessions {

// Touchpads send pixel deltas and gesture phases; a notched wheel sends angle deltas only, one
// line per 15-degree notch. A phased event without pixel deltas still comes from a touchpad, so
// its angle delta is turned into points, a line to `SessionSwipeTracker::kPointsPerLine`.
WheelSample wheelSample(const QWheelEvent& event);

}  // namespace rizi::sessions
