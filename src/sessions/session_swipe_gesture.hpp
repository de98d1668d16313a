#pragma once

// Moving to the neighbouring session with a vertical swipe: the per-gesture step arithmetic and
// the surface's decision for each wheel event, without the toolkit.

#include <optional>

#include "sessions/wheel_sample.hpp"

namespace rizi::sessions {

// The distance one gesture travels. It answers a step once the distance reaches
// `kStepDistance`, and only one per gesture.
struct SessionSwipeGesture {
    static constexpr double kStepDistance = 48;  // logical pixels

    double distance = 0;
    bool consumed = false;

    // `delta` carries the sign for which a positive total means the next, older session. Answers
    // +1 or -1 when this delta completes the gesture's step.
    std::optional<int> accumulate(double delta);
};

// What the surface does with one wheel event.
struct SessionSwipeDecision {
    bool swallow = false;         // the event goes no further (the content under it does not scroll)
    std::optional<int> navigate;  // a step to take, before the event is swallowed
};

// The surface's gesture bookkeeping across events: resets, momentum, exclusion and the step.
// The caller has already let through events outside the surface, in another window, while the
// surface is hidden, or while text is being edited.
class SessionSwipeTracker {
public:
    static constexpr double kWheelPause = 0.25;   // seconds between phaseless events that start a new gesture
    static constexpr double kPointsPerLine = 12;  // a notched wheel reports lines

    // `overExclusion`: the event lies over an enabled exclusion region of the surface's window.
    SessionSwipeDecision handleScroll(const WheelSample& event, bool overExclusion);
    void reset();

    const SessionSwipeGesture& gesture() const { return gesture_; }
    bool blocked() const { return blocked_; }

private:
    SessionSwipeGesture gesture_;
    bool blocked_ = false;
    double lastEvent_ = 0;
};

}  // namespace rizi::sessions
