/*
 * Checks curves and springs against reference numbers, then the clock that moves values frame by
 * frame. The first tests evaluate the motion as a plain function of time. The later ones share a
 * fixture whose fake clock is advanced by hand, so positions can be worked out exactly. Animated
 * values, single frame requests and timelines all draw on one AnimationClock, whose isTicking
 * tells whether anything still needs frames.
 */
#include "ui_kit/animation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rizi::ui_kit {
namespace {

// Reference values: the curves solved by bisection to 1e-15, the springs integrated with
// fourth-order Runge-Kutta in 200,000 steps, both outside this code.
TEST(CubicBezier, MatchesReferenceValues) {
    struct Case {
        CubicBezier curve;
        double x;
        double y;
    };
    // An x outside 0 to 1 gives the end values, as the last two rows show. The result itself may
    // leave that range: control points at -0.6 and 1.6 dip to about -0.098 and rise to about
    // 1.073, so y must not be clamped.
    const std::vector<Case> cases = {
        {CubicBezier::linear(), 0.3, 0.3},
        {CubicBezier(0.25, 0.1, 0.25, 1.0), 0.5, 0.802403387585},
        {CubicBezier(0.25, 0.1, 0.25, 1.0), 0.1, 0.094796305716},
        {CubicBezier::easeIn(), 0.25, 0.093464650719},
        {CubicBezier::easeIn(), 0.75, 0.621861869175},
        {CubicBezier::easeOut(), 0.1, 0.160572154238},
        {CubicBezier::easeOut(), 0.9, 0.982973390348},
        {CubicBezier::easeInOut(), 0.25, 0.129161931047},
        {CubicBezier::easeInOut(), 0.5, 0.5},
        {CubicBezier(0.68, -0.6, 0.32, 1.6), 0.25, -0.097707742123},
        {CubicBezier(0.68, -0.6, 0.32, 1.6), 0.9, 1.072823180797},
        {CubicBezier::easeInOut(), -1.0, 0.0},
        {CubicBezier::easeInOut(), 2.0, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.curve.value(c.x), c.y, 1e-8) << "x " << c.x;
    // By symmetry the curve parameter is 0.5 here. With control points (0.42, 0) and (0.58, 1), dy
    // is 1.5 and dx is 0.87 at that point, a slope of about 1.724.
    EXPECT_NEAR(CubicBezier::easeInOut().slope(0.5), 1.5 / 0.87, 1e-3);
}

TEST(Spring, MatchesIntegratedMotion) {
    struct Case {
        double response, damping, elapsed, velocity, value, speed;
    };
    // The response is the undamped period, so the angular frequency is 2π / response, and a
    // damping of 1 is critical. The rows cover motion below, at and above critical damping, which
    // follow different formulas. For 1.0 / 1.0 at 0.25, the angle is π/2 and the value is 1 - (1 +
    // π/2)·e^(-π/2), about 0.4656.
    const std::vector<Case> cases = {
        {0.32, 0.72, 0.1, 0.0, 0.702816640568, 6.733447241211},
        {0.32, 0.72, 0.2, 0.0, 1.029284168818, 0.677015395477},  // overshoot
        {0.32, 0.72, 0.5, 0.0, 0.998818836971, 0.012176079190},
        {1.0, 1.0, 0.25, 0.0, 0.465583948702, 2.051689181648},
        {1.0, 1.0, 0.5, 0.0, 0.821025553586, 0.853008555769},
        {0.5, 2.0, 0.3, 0.0, 0.607665402521, 1.321046379922},
        {1.0, 0.0, 0.5, 0.0, 2.0, 0.0},  // undamped: half a period away
        {0.5, 0.5, 0.2, 3.0, 1.091468715266, 2.503567519979},
    };
    for (const auto& c : cases) {
        const auto state = Spring{c.response, c.damping}.at(0.0, 1.0, c.velocity, c.elapsed);
        EXPECT_NEAR(state.value, c.value, 1e-8) << c.response << "/" << c.damping << " at " << c.elapsed;
        EXPECT_NEAR(state.velocity, c.speed, 1e-7) << c.response << "/" << c.damping << " at " << c.elapsed;
    }
    // At 0.2 the spring is just past its target and still moving, so being close to the target
    // does not make it settled.
    EXPECT_FALSE(Animation::spring(0.32, 0.72).sample(0.0, 1.0, 0.0, 0.2).settled);
    EXPECT_TRUE(Animation::spring(0.32, 0.72).sample(0.0, 1.0, 0.0, 2.0).settled);
    // A response of 0 would put a zero under 2π / response, so such a spring counts as instant.
    EXPECT_TRUE(Animation::spring(0.0, 0.72).isInstant());
}

class AnimationClockTest : public ::testing::Test {
protected:
    AnimationClockTest() { clock.drive(executor); }
    void advance(double s) { clock.advance(seconds(s)); }

    ManualExecutor executor;
    FakeClock clock;
    // Refers to the two members above, so it has to be declared after them; it is then also
    // destroyed before them.
    AnimationClock animations{clock, executor};
};

TEST_F(AnimationClockTest, ValuesMoveOnFramesAndTheClockIdlesWhenTheyRest) {
    int framesA = 0;
    int framesB = 0;
    AnimatedValue a(animations, 0.0, [&] { ++framesA; });
    AnimatedValue b(animations, 10.0, [&] { ++framesB; });
    EXPECT_FALSE(animations.isTicking());

    a.animate(1.0, Animation::easeInOut(0.4));
    b.animate(20.0, Animation::linear(0.2));
    EXPECT_TRUE(animations.isTicking());
    EXPECT_EQ(a.target(), 1.0);
    EXPECT_EQ(a.value(), 0.0);

    advance(0.1);
    // Halfway through 0.2 s, from 10 to 20. The other value is a quarter of the way through its
    // 0.4 s, so it stands at the curve's x = 0.25.
    EXPECT_NEAR(b.value(), 15.0, 1e-9);
    EXPECT_NEAR(a.value(), 0.129161931047, 1e-8);
    // The slope is per unit of progress; dividing it by the duration gives units per second, for a
    // distance of 1.
    EXPECT_NEAR(a.velocity(), CubicBezier::easeInOut().slope(0.25) / 0.4, 1e-6);
    advance(0.1);
    EXPECT_NEAR(a.value(), 0.5, 1e-9);
    // Compared exactly, because a finished move must rest on the target itself and not on a
    // rounded curve value.
    EXPECT_EQ(b.value(), 20.0);
    EXPECT_FALSE(b.isAnimating());
    advance(0.05);
    // Counted after another 0.05 s, so that a closing frame for this value is already included.
    const int bFrames = framesB;

    advance(0.2);
    EXPECT_EQ(a.value(), 1.0);
    EXPECT_FALSE(a.isAnimating());
    EXPECT_FALSE(animations.isTicking());  // nothing moves: no timer
    EXPECT_EQ(framesB, bFrames);           // a value at rest gets no more frames
    // 0.4 s at 60 frames a second makes 24.
    EXPECT_GE(framesA, 24);                // about 60 a second while it moved

    // Every setter can apply at once; a running move ends with it.
    a.animate(0.0, Animation::easeOut(1.0));
    // Ends the move without waiting for a frame, so the clock stops ticking with no advance in
    // between.
    a.set(0.25);
    EXPECT_EQ(a.value(), 0.25);
    EXPECT_FALSE(animations.isTicking());
    a.animate(3.0, Animation::none());
    EXPECT_EQ(a.value(), 3.0);
    EXPECT_FALSE(animations.isTicking());
}

TEST_F(AnimationClockTest, ARetargetedSpringKeepsItsPositionAndVelocity) {
    for (const double blend : {0.0, 0.15}) {
        AnimatedValue value(animations, 0.0);
        value.animate(1.0, Animation::spring(0.4, 0.6));
        advance(0.08);
        const double before = value.value();
        const double speed = value.velocity();
        // Makes sure there is real speed to carry over; near rest, the checks below would pass
        // even if the velocity were lost.
        ASSERT_GT(speed, 1.0);

        // The new target lies the other way, so a restart from rest would move down at once. With
        // the speed kept, the value still rises during the next 0.01 s.
        value.animate(-1.0, Animation::spring(0.3, 0.9, blend));
        EXPECT_NEAR(value.value(), before, 1e-12) << blend;
        EXPECT_NEAR(value.velocity(), speed, 1e-9) << blend;
        advance(0.01);
        EXPECT_GT(value.value(), before) << "still carried upwards, blend " << blend;

        advance(3.0);
        EXPECT_EQ(value.value(), -1.0);
        EXPECT_FALSE(animations.isTicking());
    }
}

TEST_F(AnimationClockTest, FrameRequestsCoalesceOnTheGridAndCanBeWithdrawn) {
    std::vector<ContinuousInstant> seen;
    auto first = animations.requestFrame(clock.continuousNow(), [&] { seen.push_back(clock.continuousNow()); });
    advance(0.004);
    // Asked for 4 ms after the first, within the same frame of about 16.7 ms, so one frame serves
    // both.
    auto second = animations.requestFrame(clock.continuousNow(), [&] { seen.push_back(clock.continuousNow()); });
    auto dropped = animations.requestFrame(clock.continuousNow(), [&] { ADD_FAILURE() << "withdrawn frame ran"; });
    dropped.reset();
    advance(0.02);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0], seen[1]);  // one frame for both
    // The handle is still held here, but a request that has run no longer counts as pending.
    EXPECT_FALSE(first.isPending());
    EXPECT_FALSE(animations.isTicking());
}

TEST_F(AnimationClockTest, ATimelineGivesDatesAtItsIntervalAndStandsStillWhilePaused) {
    int frames = 0;
    const auto start = clock.continuousNow();
    FrameTimeline timeline(animations, seconds(0.5), [&] { ++frames; });
    EXPECT_EQ(timeline.date(), start);
    advance(1.2);
    EXPECT_EQ(frames, 2);
    // Updates fall near 0.5 and 1.0 s, so at 1.2 s the date is about 1.0. The tolerance leaves
    // room for one frame of 1/60 s.
    EXPECT_NEAR(secondsBetween(start, timeline.date()), 1.0, 0.02);

    timeline.setPaused(true);
    EXPECT_FALSE(animations.isTicking());
    const auto frozen = timeline.date();
    advance(5.0);
    EXPECT_EQ(timeline.date(), frozen);
    EXPECT_EQ(frames, 2);

    timeline.setPaused(false);  // resumes from the present
    // The date jumps straight to the present, over the 5 s spent paused.
    EXPECT_EQ(timeline.date(), clock.continuousNow());
    EXPECT_TRUE(animations.isTicking());
}

TEST(ReduceMotion, AnnouncesEachChangeOnce) {
    std::vector<bool> seen;
    // The setting is global. It has to be off at this point for the first call to count as a
    // change, and the test leaves it off again for those that follow.
    const auto connection = reduceMotionChanged().connect([&](bool on) { seen.push_back(on); });
    setReduceMotion(true);
    setReduceMotion(true);
    EXPECT_TRUE(reduceMotion());
    setReduceMotion(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace rizi::ui_kit
