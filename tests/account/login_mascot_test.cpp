#include "account/login_mascot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace rizi::account {
namespace {

TEST(LoginFrameLoopTest, FramesForTheMotionsLength) {
    EXPECT_EQ(LoginFrameLoop::frameCountFor(2.5), 60);
    EXPECT_EQ(LoginFrameLoop::frameCountFor(1.0 / 24), 1);
    EXPECT_EQ(LoginFrameLoop::frameCountFor(0.05), 2) << "a partial last frame counts";
    for (const double length : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(LoginFrameLoop::frameCountFor(length), 0) << length;
    }
}

TEST(LoginFrameLoopTest, PlaysForwardsThenBackwardsWithoutEnd) {
    const LoginFrameLoop loop(2.5);
    struct Case {
        double time;
        int frame;
    };
    // Times in the middle of a frame, so no rounding decides.
    const Case cases[] = {
        {0.02, 0},    {1.02, 24}, {2.48, 59},  // forwards
        {2.52, 59},   {3.52, 35}, {4.98, 0},   // backwards: the last frame holds across the turn
        {5.02, 0},    {6.02, 24}, {7.48, 59},  // and forwards again
        {252.52, 59},
    };
    for (const auto& c : cases) EXPECT_EQ(loop.frameAt(c.time), c.frame) << c.time;
}

TEST(LoginFrameLoopTest, PausingHoldsTheFrameAndPlayingContinuesFromIt) {
    LoginFrameLoop loop(2.5);
    const ContinuousInstant start{std::chrono::hours(2)};
    EXPECT_EQ(loop.frameIndex(start + seconds(5)), 0) << "it stands still until it plays";

    loop.setPlaying(true, start);
    EXPECT_EQ(loop.frameIndex(start + seconds(1.02)), 24);
    loop.setPlaying(false, start + seconds(1.02));
    EXPECT_EQ(loop.frameIndex(start + seconds(30)), 24);

    loop.setPlaying(true, start + seconds(30));
    loop.setPlaying(true, start + seconds(30.25));  // already playing: no restart
    EXPECT_EQ(loop.frameIndex(start + seconds(30.5)), 36);
    EXPECT_NEAR(loop.loopTime(start + seconds(32)), 3.02, 1e-9);
    EXPECT_EQ(loop.frameIndex(start + seconds(32)), 47);  // 0.52 s back from the end
}

TEST(LoginCurvedTextTest, ASingleCharacterSitsAtTheTopOfTheCircle) {
    const auto layout = layoutCurvedText({12}, 1, false, true, 260);
    ASSERT_EQ(layout.glyphs.size(), 1u);
    EXPECT_NEAR(layout.glyphs[0].center.x, 130, 1e-9);
    EXPECT_NEAR(layout.glyphs[0].center.y, 16, 1e-9);
    EXPECT_NEAR(layout.glyphs[0].rotation, 0, 1e-12);
    EXPECT_FALSE(layout.dash);
}

TEST(LoginCurvedTextTest, ARunIsCentredAndLeansWithTheCircle) {
    // Two characters of 10 with 0.6 between: the run spans arc lengths -10.3 to +10.3.
    const auto above = layoutCurvedText({10, 10}, 2, false, true, 260);
    const double angle = -5.3 / 98;
    EXPECT_NEAR(above.glyphs[0].center.x, 130 + 98 * std::sin(angle), 1e-9);
    EXPECT_NEAR(above.glyphs[0].center.y, 114 - 98 * std::cos(angle), 1e-9);
    EXPECT_NEAR(above.glyphs[0].rotation, angle, 1e-12);
    EXPECT_NEAR(above.glyphs[1].center.x, 130 - 98 * std::sin(angle), 1e-9);

    // Along the bottom, still read left to right: the left character leans the other way.
    const auto below = layoutCurvedText({10, 10}, 2, false, false, 260);
    EXPECT_NEAR(below.glyphs[0].center.x, 130 + 98 * std::sin(angle), 1e-9);
    EXPECT_NEAR(below.glyphs[0].center.y, 114 + 98 * std::cos(angle), 1e-9);
    EXPECT_NEAR(below.glyphs[0].rotation, -angle, 1e-12);
}

TEST(LoginCurvedTextTest, TrailingTextLeavesAGapAtTheBottomWithTheDashInIt) {
    // Text of two characters (10 and 8) and trailing text of two (6 and 9).
    const auto layout = layoutCurvedText({10, 8, 6, 9}, 2, true, false, 260);
    ASSERT_EQ(layout.glyphs.size(), 4u);
    const auto arcOf = [&](std::size_t index) { return std::asin((layout.glyphs[index].center.x - 130) / 98) * 98; };
    // The text's last character ends 16 left of the bottom point; the trailing text starts 16 right.
    EXPECT_NEAR(arcOf(1) + 8.0 / 2, -16, 1e-9);
    EXPECT_NEAR(arcOf(0), -16 - 8 - 0.6 - 5, 1e-9);
    EXPECT_NEAR(arcOf(2) - 6.0 / 2, 16, 1e-9);
    EXPECT_NEAR(arcOf(3), 16 + 6 + 0.6 + 4.5, 1e-9);

    ASSERT_TRUE(layout.dash);
    EXPECT_NEAR(layout.dash->center.x, 130, 1e-12);
    EXPECT_NEAR(layout.dash->center.y, 114, 1e-12);
    EXPECT_NEAR((layout.dash->endAngle - layout.dash->startAngle) * 98, 12, 1e-9);
    EXPECT_NEAR((layout.dash->startAngle + layout.dash->endAngle) / 2, std::numbers::pi / 2, 1e-12);
}

}  // namespace
}  // namespace rizi::account
