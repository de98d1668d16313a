/*
 * Slow, precise, mainly vertical wheel events are held at given offsets here. Each event passes
 * through filters for axis, phase and speed, then either keeps the engaged hold, releases it, or
 * looks for the nearest offset the step would cross. The hold, the offset last released and the
 * last timestamp carry over between events, so events must arrive in time order.
 */
#include "sessions/scroll_resistance.hpp"

#include <algorithm>
#include <cmath>

namespace rizi::sessions {

void SessionScrollResistance::reset() {
    resistance_ = SessionCategoryResistance{};
    lastTimestamp_.reset();
}

void SessionScrollResistance::release() {
    // Remembering the released offset keeps the search below from catching the same day again at
    // once.
    if (resistance_.boundary) resistance_.passedBoundary = resistance_.boundary;
    resistance_.boundary.reset();
}

ScrollResistanceDecision SessionScrollResistance::handleScroll(const WheelSample& event,
                                                               const ScrollResistanceGeometry& geometry) {
    const double dx = event.dx;
    const double dy = event.dy;
    if (!event.precise || std::abs(dx) > std::abs(dy)) return {};

    if (event.phase == WheelPhase::began) {
        // Lifting the fingers and scrolling again gets past a held day.
        release();
        resistance_.direction = 0;
        lastTimestamp_.reset();
    }
    if (event.phase == WheelPhase::cancelled) {
        resistance_ = SessionCategoryResistance{};
        return {};
    }
    // Inertia after the fingers lift would otherwise carry the list off a held day.
    if (event.momentum) return {.consume = resistance_.boundary.has_value()};
    if (event.phase != WheelPhase::began && event.phase != WheelPhase::changed) return {};

    // The floor avoids dividing by zero when timestamps coincide. A first event counts as 1/60 s,
    // so it is fast from |dy| = 15, since 15 * 60 = 900.
    const double dt = lastTimestamp_ ? std::max(event.timestamp - *lastTimestamp_, kMinimumInterval) : kFirstInterval;
    lastTimestamp_ = event.timestamp;

    if (!geometry.maxOffset) return {};
    const double maxOffset = std::max(*geometry.maxOffset, 0.0);
    if (dy == 0) return {};

    const double y = geometry.offset;
    if (resistance_.passedBoundary && std::abs(y - *resistance_.passedBoundary) > kReleaseDistance) {
        resistance_.passedBoundary.reset();
    }

    const bool slow = std::abs(dy) < kSlowStepLimit && std::abs(dy) / dt < kSlowSpeedLimit;
    if (!slow) {
        release();
        return {};
    }

    const int d = dy < 0 ? 1 : -1;
    if (resistance_.boundary) {
        if (d == resistance_.direction && std::abs(y - *resistance_.boundary) <= kPinTolerance) {
            return {.consume = true, .scrollTo = resistance_.boundary};
        }
        release();
        return {};
    }

    // With y = 100 and dy = -10 the target is 110, so a day at 105 is held.
    const double target = y - dy;
    if (target < 0 || target > maxOffset) return {};
    std::optional<double> nearest;
    for (const double q : geometry.holdOffsets) {
        if (q < 0 || q > maxOffset) continue;
        if (resistance_.passedBoundary && q == *resistance_.passedBoundary) continue;
        const bool covered =
            dy < 0 ? (y - kCandidateTolerance <= q && q <= target) : (target <= q && q <= y + kCandidateTolerance);
        if (!covered) continue;
        // On equal distance the position met first wins.
        if (!nearest || std::abs(q - y) < std::abs(*nearest - y)) nearest = q;
    }
    if (!nearest) return {};
    resistance_.boundary = nearest;
    resistance_.direction = d;
    return {.consume = true, .scrollTo = nearest};
}

}  // namespace rizi::sessions
