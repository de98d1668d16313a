#pragma once

// One scroll-wheel event as the session views' gestures read it, free of the toolkit: the views
// turn the toolkit's wheel events into these and act on what the gestures answer.

namespace rizi::sessions {

// Where an event stands in a touchpad gesture. A wheel without phases (a classic mouse wheel)
// sends `none` throughout; `began` covers both the start of a gesture and a possible start.
enum class WheelPhase { none, began, changed, ended, cancelled };

struct WheelSample {
    WheelPhase phase = WheelPhase::none;
    bool momentum = false;  // an inertia event sent after the fingers left the touchpad
    double timestamp = 0;   // seconds, on the event source's own clock
    // Deltas as the content would move: a positive dy moves the content down, showing what lies
    // above (the offset into the document shrinks).
    double dx = 0;
    double dy = 0;
    bool precise = false;  // deltas in logical pixels; otherwise in lines of a notched wheel
};

}  // namespace rizi::sessions
