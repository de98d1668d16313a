#pragma once

// Slow touchpad scrolling through the dated session list stops at each day: the list holds the
// top of the day's rows one pinned heading below the top of the visible area, so the heading
// rests at the top with the day's first row under it. Lifting the fingers and scrolling again,
// scrolling fast or reversing gets past it. Fast scrolling, notched wheels and mainly horizontal
// movement are never held.
//
// Offsets are the scroll position into a top-down document: a larger offset shows content
// further down the list.

#include <optional>
#include <vector>

#include "sessions/wheel_sample.hpp"

namespace rizi::sessions {

// The hold state.
struct SessionCategoryResistance {
    std::optional<double> boundary;        // the offset being held
    int direction = 0;                     // +1: the hold engaged while scrolling down the list; -1: up
    std::optional<double> passedBoundary;  // a hold just released; it cannot hold again until left far enough

    bool operator==(const SessionCategoryResistance&) const = default;
};

// Where the list stands when an event arrives.
struct ScrollResistanceGeometry {
    double offset = 0;                // the current scroll offset
    std::optional<double> maxOffset;  // document height minus viewport height, at least 0; none without a document
    // The offsets at which each day is held (that day's top of rows minus `kHoldDistance`), only
    // of anchors that are shown inside the list's document, in the registry's order.
    std::vector<double> holdOffsets;
};

struct ScrollResistanceDecision {
    bool consume = false;            // the event goes no further
    std::optional<double> scrollTo;  // move the list to this offset (while consuming)
};

class SessionScrollResistance {
public:
    static constexpr double kHoldDistance = 86;     // the pinned day heading's height
    static constexpr double kSlowStepLimit = 30;    // |dy| at or above: fast
    static constexpr double kSlowSpeedLimit = 900;  // |dy| per second at or above: fast
    static constexpr double kReleaseDistance = 36;  // a released hold re-arms beyond this distance
    static constexpr double kCandidateTolerance = 0.5;
    static constexpr double kPinTolerance = 1;
    static constexpr double kFirstInterval = 1.0 / 60;
    static constexpr double kMinimumInterval = 1.0 / 240;

    // The offset at which a day is held, from the scroll offset and the top of the day's rows in
    // viewport coordinates (0 at the top of the visible area).
    static double holdOffset(double scrollOffset, double viewportY) { return scrollOffset + viewportY - kHoldDistance; }

    // One wheel event over the list (the caller lets events outside the list or of another
    // window through). `geometry` is asked for only when the event gets that far.
    ScrollResistanceDecision handleScroll(const WheelSample& event, const ScrollResistanceGeometry& geometry);

    // The list left its window or is torn down.
    void reset();

    const SessionCategoryResistance& resistance() const { return resistance_; }
    std::optional<double> lastTimestamp() const { return lastTimestamp_; }

private:
    void release();

    SessionCategoryResistance resistance_;
    std::optional<double> lastTimestamp_;
};

}  // namespace rizi::sessions
