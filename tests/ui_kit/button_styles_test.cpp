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

TEST(FocusRingColorTest, KeepsAnAccentThatStandsApartAndOtherwiseTakesItTowardTheFarEnd) {
    const Rgba white{1, 1, 1, 1};
    const Rgba black{0, 0, 0, 1};
    EXPECT_DOUBLE_EQ(contrastRatio(white, black), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(white, white), 1.0);
    // The guidelines' own figure: #777777 on white is 4.48:1.
    EXPECT_NEAR(contrastRatio(Rgba::fromBytes(0x77, 0x77, 0x77), white), 4.48, 0.01);

    struct Case {
        const char* what;
        Rgba accent;
        Rgba background;
        bool kept;
    };
    const Case cases[] = {
        {"deep blue on the warm wall", Rgba::fromBytes(0x1f, 0x5f, 0xa0), Rgba::fromBytes(0xf0, 0xea, 0xe0), true},
        {"light blue on dark grey", Rgba::fromBytes(0x5a, 0xa0, 0xe6), Rgba::fromBytes(0x1e, 0x1e, 0x1e), true},
        {"a middle blue on the warm wall", Rgba::fromBytes(0x30, 0x8c, 0xc6), Rgba::fromBytes(0xf0, 0xea, 0xe0), false},
        {"pale yellow on white", Rgba::fromBytes(0xff, 0xe0, 0x80), white, false},
        {"navy on near-black", Rgba::fromBytes(0x10, 0x20, 0x60), Rgba::fromBytes(0x10, 0x10, 0x10), false},
        {"grey on the grey it stands on", Rgba::fromBytes(0x80, 0x80, 0x80), Rgba::fromBytes(0x80, 0x80, 0x80), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rgba ring = focusRingColor(c.accent.withOpacity(0.5), c.background);
        EXPECT_GE(contrastRatio(ring, c.background), FocusRingMetrics{}.minimumContrast);
        EXPECT_EQ(ring.alpha, 1.0) << "drawn opaque";
        EXPECT_EQ(ring == (Rgba{c.accent.red, c.accent.green, c.accent.blue, 1.0}), c.kept);
    }
}

// Over a picture (a room's wallpaper under a frosted column) the ring stands apart from every
// colour under its line, not only from their average.
TEST(FocusRingColorTest, OverAPictureTheRingStandsApartFromEveryColourUnderIt) {
    const Rgba accent = Rgba::fromBytes(0x30, 0x8c, 0xc6);
    const Rgba wallpaper[] = {Rgba::fromBytes(0xe8, 0xea, 0xe1), Rgba::fromBytes(0xcd, 0xd2, 0xbd),
                              Rgba::fromBytes(0xa8, 0xb0, 0x98)};
    const Rgba ring = focusRingColor(accent, wallpaper);
    for (const Rgba& behind : wallpaper) EXPECT_GE(contrastRatio(ring, behind), FocusRingMetrics{}.minimumContrast);
    // Its lightest colour alone would have let a paler ring through.
    EXPECT_LT(contrastRatio(focusRingColor(accent, wallpaper[0]), wallpaper[2]), FocusRingMetrics{}.minimumContrast);

    // Where nothing reaches the contrast against both ends, the end that stands further apart.
    const Rgba split[] = {Rgba{1, 1, 1, 1}, Rgba::fromBytes(0x40, 0x40, 0x40)};
    const Rgba far = focusRingColor(accent, split);
    EXPECT_TRUE(far == (Rgba{0, 0, 0, 1}) || far == (Rgba{1, 1, 1, 1}));
    EXPECT_GE(std::min(contrastRatio(far, split[0]), contrastRatio(far, split[1])), 1.9);
}

}  // namespace
}  // namespace rizi::ui_kit
