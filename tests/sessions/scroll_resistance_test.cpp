/*
 * Feeds scripted wheel events to SessionScrollResistance and checks, event by event, whether it
 * swallows the event and where it asks the list to scroll. Small helpers build the events and the
 * list geometry, a table strings them into named gestures, and one loop plays each case on its own
 * instance. The steps of a case share that instance's hold, released day and last timestamp, so
 * their order and times matter. A last test reads that state directly and checks that a reset
 * empties it.
 */
#include "sessions/scroll_resistance.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace rizi::sessions {
namespace {

// Negative `dy` moves the list down: -12 at offset 190 aims at 202 and so crosses a day at 200.
// Positive `dy` moves it up.
WheelSample slide(WheelPhase phase, double dy, double at, double dx = 0) {
    return {.phase = phase, .timestamp = at, .dx = dx, .dy = dy, .precise = true};
}
WheelSample glide(double dy, double at) {
    return {.momentum = true, .timestamp = at, .dy = dy, .precise = true};
}

constexpr auto kBegan = WheelPhase::began;
constexpr auto kChanged = WheelPhase::changed;

// A list 1,000 points longer than its viewport with one day held at offset 200.
ScrollResistanceGeometry at(double offset, std::vector<double> holds = {200}, std::optional<double> maxOffset = 1000) {
    // With `maxOffset` empty, zero or negative there is no room to scroll, and no day may hold.
    return {.offset = offset, .maxOffset = maxOffset, .holdOffsets = std::move(holds)};
}

// `geometry` is the list before the event acts. `consume` and `scrollTo` are checked apart,
// because momentum during a hold is swallowed without asking for a scroll, while a held slide is
// swallowed and sent to the day's offset.
struct ResistanceStep {
    WheelSample event;
    ScrollResistanceGeometry geometry;
    bool consume;
    std::optional<double> scrollTo;
};

struct ResistanceCase {
    const char* name;
    std::vector<ResistanceStep> steps;
};

TEST(SessionScrollResistanceTest, HoldsSlowScrollingAtEachDay) {
    // The speed limit shows in the pairs around it: 14 points over 1/60 s are 840 points per
    // second and hold, 15 are 900 and pass; 3 points over 1/240 s are 720 and hold, 4 are 960 and
    // pass. The 15-point event comes a second after the one before, so a new gesture is not
    // measured over the pause. Its day lies at 201 because that gesture releases 200, which would
    // let the event through at any speed.
    const std::vector<ResistanceCase> cases = {
        {"a slow scroll down stops at the day, stays there, and the next gesture moves on",
         {{slide(kBegan, -12, 1.00), at(190), true, 200},
          {slide(kChanged, -5, 1.05), at(200), true, 200},
          {slide(kChanged, -5, 1.10), at(200.8), true, 200},
          {slide(WheelPhase::ended, 0, 1.15), at(200), false, {}},
          {slide(kBegan, -5, 2.00), at(200), false, {}},
          {slide(kChanged, -20, 2.10), at(205), false, {}}}},
        {"a released day holds again only after the offset was more than 36 points away",
         {{slide(kBegan, -12, 1.00), at(190), true, 200},
          {slide(kBegan, -5, 2.00), at(200), false, {}},
          {slide(kChanged, 25, 2.10), at(220), false, {}},
          {slide(kChanged, -20, 2.20), at(237), false, {}},
          {slide(kChanged, 25, 2.30), at(210), true, 200}}},
        {"reversing while held releases at once and the reversing event scrolls",
         {{slide(kBegan, -12, 1.00), at(190), true, 200},
          {slide(kChanged, 5, 1.05), at(200), false, {}},
          {slide(kChanged, -5, 1.10), at(195), false, {}}}},
        {"a held day lets go when the offset moved more than a point away",
         {{slide(kBegan, -12, 1.00), at(190), true, 200}, {slide(kChanged, -5, 1.05), at(201.5), false, {}}}},
        {"a flick releases; momentum is swallowed only while held",
         {{slide(kBegan, -12, 1.00), at(190), true, 200},
          {glide(-20, 1.02), at(200), true, {}},
          {slide(kChanged, -40, 1.05), at(200), false, {}},
          {glide(-20, 1.10), at(240), false, {}}}},
        {"scrolling up holds the day from below",
         {{slide(kBegan, 12, 1.00), at(210), true, 200}, {slide(kChanged, 5, 1.05), at(200), true, 200}}},
        {"notched wheels and mainly horizontal movement pass; equal deltas count as vertical",
         {{{.phase = kBegan, .timestamp = 1.00, .dy = -1}, at(199.5), false, {}},
          {slide(kBegan, -12, 1.10, 13), at(190), false, {}},
          {slide(kBegan, -12, 1.20, -12), at(190), true, 200}}},
        {"no hold beyond either end or without room to scroll",
         {{slide(kBegan, -12, 1.00), at(995, {1000}), false, {}},
          {slide(kBegan, 12, 2.00), at(5, {0}), false, {}},
          {slide(kBegan, -12, 3.00), at(0, {0, 5}, 0), false, {}},
          {slide(kBegan, -12, 4.00), at(0, {5}, -40), false, {}},
          {slide(kBegan, -12, 5.00), at(190, {200}, std::nullopt), false, {}},
          {slide(kBegan, -5, 6.00), at(0.2, {-0.2}), false, {}}}},
        {"the first event is measured over 1/60 s: 14 points are slow, 15 fast",
         {{slide(kBegan, -14, 1.00), at(190), true, 200}, {slide(kBegan, -15, 2.00), at(190, {201}), false, {}}}},
        {"events 1 ms apart are measured over 1/240 s: 3 points are slow, 4 fast",
         {{slide(kBegan, -1, 1.000), at(195, {}), false, {}},
          {slide(kChanged, -4, 1.001), at(196), false, {}},
          {slide(kChanged, -3, 1.002), at(198), true, 200}}},
        {"30 points are fast whatever the interval",
         {{slide(kBegan, -1, 1.0), at(170, {}), false, {}}, {slide(kChanged, -30, 3.0), at(171), false, {}}}},
        {"the nearest day in the stretch holds; a day half a point behind still counts",
         {{slide(kBegan, -12, 1.00), at(190, {199, 195, 201}), true, 195},
          {slide(kBegan, 12, 2.00), at(300, {289, 295, 301}), true, 295},
          {slide(kBegan, -5, 3.00), at(400.5, {400}), true, 400},
          {slide(kBegan, -10, 4.00), at(500, {500.5, 499.5}), true, 500.5}}},
        {"a cancelled gesture clears the hold and the released day",
         {{slide(kBegan, -12, 1.00), at(190), true, 200},
          {slide(kBegan, -3, 2.00), at(200), false, {}},
          {slide(WheelPhase::cancelled, 0, 2.05), at(200), false, {}},
          {slide(kBegan, 5, 3.00), at(200.2), true, 200}}},
        {"an event without vertical movement passes", {{slide(kBegan, 0, 1.00), at(200), false, {}}}},
    };
    for (const ResistanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh instance for each case keeps one case's hold, released day or timestamp from
        // deciding the next.
        SessionScrollResistance resistance;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const ResistanceStep& step = c.steps[i];
            const ScrollResistanceDecision decision = resistance.handleScroll(step.event, step.geometry);
            EXPECT_EQ(decision.consume, step.consume);
            EXPECT_EQ(decision.scrollTo, step.scrollTo);
        }
    }
}

TEST(SessionScrollResistanceTest, HoldOffsetRestsTheDayUnderItsHeadingAndResetClearsEverything) {
    EXPECT_EQ(SessionScrollResistance::holdOffset(400, 300), 614);

    SessionScrollResistance resistance;
    // Asserted, since the state read below exists only if this event took hold.
    ASSERT_TRUE(resistance.handleScroll(slide(kBegan, -12, 1.0), at(190)).consume);
    EXPECT_EQ(resistance.resistance(), (SessionCategoryResistance{.boundary = 200, .direction = 1}));
    // The new gesture turns the held 200 into the passed day and drops the direction. The event
    // itself scrolls on, yet its time is still recorded.
    resistance.handleScroll(slide(kBegan, -3, 2.0), at(200));
    EXPECT_EQ(resistance.resistance(), (SessionCategoryResistance{.passedBoundary = 200}));
    EXPECT_EQ(resistance.lastTimestamp(), 2.0);
    resistance.reset();
    EXPECT_EQ(resistance.resistance(), SessionCategoryResistance{});
    EXPECT_EQ(resistance.lastTimestamp(), std::nullopt);
}

}  // namespace
}  // namespace rizi::sessions
