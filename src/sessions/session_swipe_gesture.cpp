#include "sessions/session_swipe_gesture.hpp"

#include <cmath>

namespace rizi::sessions {

std::optional<int> SessionSwipeGesture::accumulate(double delta) {
    if (consumed) return std::nullopt;
    // A reversal starts counting again from zero in the new direction.
    if (delta * distance < 0) distance = 0;
    distance += delta;
    if (std::abs(distance) >= kStepDistance) {
        consumed = true;
        return distance > 0 ? 1 : -1;
    }
    return std::nullopt;
}

void SessionSwipeTracker::reset() {
    gesture_ = SessionSwipeGesture{};
    blocked_ = false;
}

SessionSwipeDecision SessionSwipeTracker::handleScroll(const WheelSample& event, bool overExclusion) {
    if (event.phase == WheelPhase::began) {
        lastEvent_ = event.timestamp;
        reset();
    } else if (event.phase != WheelPhase::none || event.momentum) {
        lastEvent_ = event.timestamp;
    } else {
        // A wheel without phases has no gesture boundaries: a pause stands in for them.
        if (event.timestamp - lastEvent_ > kWheelPause) reset();
        lastEvent_ = event.timestamp;
    }

    if (event.momentum) return {.swallow = gesture_.consumed};
    if (event.phase == WheelPhase::cancelled) {
        reset();
        return {};
    }
    // The rest of a gesture that already stepped goes nowhere.
    if (gesture_.consumed) return {.swallow = true};
    if (overExclusion) blocked_ = true;
    if (blocked_) return {};
    if (std::abs(event.dx) >= std::abs(event.dy)) return {};

    const double factor = event.precise ? 1 : kPointsPerLine;
    return {.swallow = true, .navigate = gesture_.accumulate(-event.dy * factor)};
}

}  // namespace rizi::sessions
