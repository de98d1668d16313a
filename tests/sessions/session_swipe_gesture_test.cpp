/*
 * Feeds scroll events to the swipe gesture and its tracker and checks when a vertical swipe steps
 * to another session. The first table covers the arithmetic: deltas add up in one direction and
 * give one step at 48 points. The second replays whole gestures through a tracker, which also
 * weighs direction, phases, exclusions and pauses, and tells for each event whether it is
 * swallowed and where it leads. Every case starts with a fresh object, while events inside a case
 * build on the earlier ones.
 */
#include "sessions/session_swipe_gesture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace rizi::sessions {
namespace {

// One answer is expected per delta, so both lists need the same length. An empty answer means no
// step.
struct AccumulateCase {
    const char* name;
    std::vector<double> deltas;
    std::vector<std::optional<int>> answers;
    double distance;
};

// A step latches the gesture: after 60 has stepped, neither the next 60 nor the -200 changes the
// distance. Before a step, a change of sign drops the sum, so 30 and then -20 leave -20, not 10.
TEST(SessionSwipeGestureTest, StepsOncePerGestureAtFortyEightPoints) {
    const std::vector<AccumulateCase> cases = {
        {"47 points take no step", {20, 20, 7}, {{}, {}, {}}, 47},
        {"crossing 48 steps on that delta", {30, 20}, {{}, 1}, 50},
        {"exactly 48 steps", {48}, {1}, 48},
        {"upwards steps back", {-25, -25}, {{}, -1}, -50},
        {"one step however far it goes", {60, 60, -200}, {1, {}, {}}, 60},
        {"a reversal counts again from zero", {30, -20}, {{}, {}}, -20},
        {"40 one way, then 48 the other", {40, -47, -1}, {{}, {}, -1}, -48},
        {"zero deltas change nothing", {0, 30, 0}, {{}, {}, {}}, 30},
    };
    for (const AccumulateCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionSwipeGesture gesture;
        std::vector<std::optional<int>> answers;
        for (const double delta : c.deltas) answers.push_back(gesture.accumulate(delta));
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(gesture.distance, c.distance);
    }
}

WheelSample pad(WheelPhase phase, double dy, double at, double dx = 0) {
    return {.phase = phase, .timestamp = at, .dx = dx, .dy = dy, .precise = true};
}
// Momentum is marked by its flag and not by a phase, so whether it is swallowed depends on the
// gesture before it.
WheelSample momentum(double dy, double at) {
    return {.momentum = true, .timestamp = at, .dy = dy, .precise = true};
}
// A notch leaves precise at its default and gives dy in lines. A line counts as 12 points, so one
// event of 4 lines already reaches 48.
WheelSample notch(double lines, double at) {
    return {.timestamp = at, .dy = lines};
}

// The sign of navigate is opposite to that of dy: -30 and then -20 make 50 points and give 1,
// while 50 gives -1.
struct TrackerStep {
    WheelSample event;
    bool overExclusion;
    bool swallow;
    std::optional<int> navigate;
};

struct TrackerCase {
    const char* name;
    std::vector<TrackerStep> steps;
};

// Events that pass for being horizontal add nothing: after two passed deltas of -40, the third is
// swallowed but takes no step, as it stands at 40 points. Pauses are measured between neighbouring
// notches, not from the first: 1.0 to 1.6 spans 0.6 s in gaps of 0.2 s and adds up, whereas 1.2 to
// 1.46 is 0.26 s and starts again at 12.
TEST(SessionSwipeTrackerTest, DecidesEachEventOfAGesture) {
    const std::vector<TrackerCase> cases = {
        {"touchpad: steps on the event crossing 48, then swallows the rest and its momentum",
         {{pad(WheelPhase::began, 0, 1.00), false, false, {}},
          {pad(WheelPhase::changed, -30, 1.01), false, true, {}},
          {pad(WheelPhase::changed, -20, 1.02), false, true, 1},
          {pad(WheelPhase::changed, -40, 1.03), false, true, {}},
          {pad(WheelPhase::ended, 0, 1.04), false, true, {}},
          {momentum(-30, 1.05), false, true, {}},
          {pad(WheelPhase::began, 0, 2.00), false, false, {}},
          {pad(WheelPhase::changed, 50, 2.01), false, true, -1}}},
        {"below the threshold the event is still swallowed; momentum passes",
         {{pad(WheelPhase::began, -5, 1.00), false, true, {}},
          {pad(WheelPhase::changed, -20, 1.01), false, true, {}},
          {momentum(-30, 1.05), false, false, {}},
          {momentum(-30, 1.06), false, false, {}}}},
        {"mainly horizontal passes and never steps; equal deltas pass too",
         {{pad(WheelPhase::began, 0, 1.00), false, false, {}},
          {pad(WheelPhase::changed, -40, 1.01, 41), false, false, {}},
          {pad(WheelPhase::changed, -40, 1.02, -40), false, false, {}},
          {pad(WheelPhase::changed, -40, 1.03, 10), false, true, {}}}},
        {"a gesture that began over an exclusion passes entirely after leaving it",
         {{pad(WheelPhase::began, -10, 1.00), true, false, {}},
          {pad(WheelPhase::changed, -60, 1.01), false, false, {}},
          {pad(WheelPhase::began, -60, 2.00), false, true, 1}}},
        {"passing over an exclusion mid-gesture blocks the rest of it",
         {{pad(WheelPhase::began, -10, 1.00), false, true, {}},
          {pad(WheelPhase::changed, -10, 1.01), true, false, {}},
          {pad(WheelPhase::changed, -60, 1.02), false, false, {}}}},
        {"a stepped gesture stays swallowed even over an exclusion",
         {{pad(WheelPhase::changed, -50, 1.00), false, true, 1},
          {pad(WheelPhase::changed, -50, 1.01), true, true, {}}}},
        {"a cancelled gesture resets and passes",
         {{pad(WheelPhase::began, -40, 1.00), false, true, {}},
          {pad(WheelPhase::cancelled, 0, 1.01), false, false, {}},
          {pad(WheelPhase::changed, -40, 1.02), false, true, {}}}},
        {"wheel: the fourth notch within 0.25 s steps (4 x 12 = 48)",
         {{notch(-1, 1.0), false, true, {}},
          {notch(-1, 1.2), false, true, {}},
          {notch(-1, 1.4), false, true, {}},
          {notch(-1, 1.6), false, true, 1},
          {notch(-1, 1.8), false, true, {}}}},
        {"wheel: a pause longer than 0.25 s starts over",
         {{notch(1, 1.0), false, true, {}},
          {notch(1, 1.1), false, true, {}},
          {notch(1, 1.2), false, true, {}},
          {notch(1, 1.46), false, true, {}},
          {notch(1, 1.6), false, true, {}},
          {notch(1, 1.7), false, true, {}},
          {notch(1, 1.8), false, true, -1}}},
        {"wheel: after a step, a pause lets the next one through",
         {{notch(-4, 1.0), false, true, 1}, {notch(-4, 1.1), false, true, {}}, {notch(-4, 1.4), false, true, 1}}},
    };
    for (const TrackerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One tracker serves the whole case, since a case may hold several gestures and what it
        // remembers between them is part of the test.
        SessionSwipeTracker tracker;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const TrackerStep& step = c.steps[i];
            const SessionSwipeDecision decision = tracker.handleScroll(step.event, step.overExclusion);
            EXPECT_EQ(decision.swallow, step.swallow);
            EXPECT_EQ(decision.navigate, step.navigate);
        }
    }
}

}  // namespace
}  // namespace rizi::sessions
