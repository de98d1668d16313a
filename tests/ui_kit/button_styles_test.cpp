#include "ui_kit/button_styles.hpp"

#include <gtest/gtest.h>

namespace rizi::ui_kit {
namespace {

class PressedScaleTest : public ::testing::Test {
protected:
    PressedScaleTest() { clock.drive(executor); }
    ~PressedScaleTest() override { setReduceMotion(false); }

    void advance(double s) { clock.advance(seconds(s)); }

    ManualExecutor executor;
    FakeClock clock;
    AnimationClock animations{clock, executor};
    int frames = 0;
    PressedScale press{animations, [this] { ++frames; }};
};

// Reference: the ease-out curve (0, 0, 0.58, 1) solved by bisection outside this code gives
// 0.684643187427 halfway through.
TEST_F(PressedScaleTest, ShrinksAndGrowsBackOverAShortEaseOut) {
    EXPECT_EQ(press.value(), 1.0);
    press.setPressed(true);
    advance(0.075);
    EXPECT_NEAR(press.value(), 1.0 - 0.03 * 0.684643187427, 1e-6);
    advance(0.075);
    EXPECT_DOUBLE_EQ(press.value(), 0.97);
    advance(0.02);  // the frame that lays it to rest falls on the next 1/60 s
    EXPECT_FALSE(animations.isTicking());
    EXPECT_GT(frames, 4);

    press.setPressed(false);
    advance(0.075);
    EXPECT_NEAR(press.value(), 0.97 + 0.03 * 0.684643187427, 1e-6);
    advance(0.075);
    EXPECT_DOUBLE_EQ(press.value(), 1.0);
    advance(0.02);
    EXPECT_FALSE(animations.isTicking());
}

TEST_F(PressedScaleTest, WithReducedMotionAPressNeitherShrinksNorAnimates) {
    setReduceMotion(true);
    press.setPressed(true);
    EXPECT_TRUE(press.isPressed());
    EXPECT_EQ(press.value(), 1.0);
    EXPECT_FALSE(animations.isTicking());
    press.setPressed(false);
    EXPECT_EQ(press.value(), 1.0);

    // Switched on halfway through a shrink, it applies at the next reading.
    setReduceMotion(false);
    press.setPressed(true);
    advance(0.075);
    ASSERT_LT(press.value(), 1.0);
    setReduceMotion(true);
    EXPECT_EQ(press.value(), 1.0);
}

}  // namespace
}  // namespace rizi::ui_kit
