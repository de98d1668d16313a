/*
 * Pins the formulas that place rain, snow and the drops on the glass. Each takes a particle's
 * index and the glass size, and for moving particles the seconds, and gives the same answer each
 * time. The first particle is checked against worked numbers, then a range of indexes and times
 * against the band it must stay in.
 */
#include "room/window_precipitation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rizi::room {
namespace {

TEST(WindowPrecipitationTest, ParticleCountFollowsTheIntensity) {
    struct Case {
        double intensity;
        std::size_t count;
    };
    // The counts fit 35 + 95 times the intensity, rounded down: 0.25 gives 58.75, so 58. Below 0
    // and above 1 the intensity is held at the ends, and NaN counts as 0.
    for (const Case& c : {Case{0, 35}, Case{0.25, 58}, Case{0.4, 73}, Case{0.55, 87}, Case{0.9, 120}, Case{1, 130},
                          // Only an edited cache holds these; never a negative count or a flood.
                          Case{-3, 35}, Case{12, 130}, Case{std::numeric_limits<double>::quiet_NaN(), 35}}) {
        SCOPED_TRACE(c.intensity);
        EXPECT_EQ(precipitationParticleCount(c.intensity), c.count);
    }
}

TEST(WindowPrecipitationTest, TheFirstRainStreakStartsAboveTheGlass) {
    // Streaks slant left by 0.065 points for each point fallen, so at y -25 the head is at -20 +
    // 1.625 = -18.375.
    const RainStreak first = rainStreak(0, Size{400, 300}, 0);
    EXPECT_NEAR(first.head.y, -25, 1e-9);
    EXPECT_NEAR(first.head.x, -18.375, 1e-9);
    EXPECT_NEAR(first.tail.x, -17.375, 1e-9);
    EXPECT_NEAR(first.tail.y, -25 - 10 - 12 * 0.21, 1e-9);
    EXPECT_NEAR(first.lineWidth, 0.5655, 1e-9);
    EXPECT_NEAR(first.opacity, 0.142, 1e-9);

    // 349.3 points a second; the fall wraps round after the glass's height and 50 points more.
    EXPECT_NEAR(rainStreak(0, Size{400, 300}, 0.5).head.y, -25 + 0.5 * 349.3, 1e-9);
    // 523.95 points fallen, less one wrap of 300 + 50, less 25: the head is at 148.95.
    EXPECT_NEAR(rainStreak(0, Size{400, 300}, 1.5).head.y, 1.5 * 349.3 - 350 - 25, 1e-9);
}

TEST(WindowPrecipitationTest, SnowSwaysAndFallsSlowly) {
    const Size glass{400, 300};
    // Flake 0: look 0.21, so 17.88 points a second, radius 1.157, opacity 0.405.
    const Snowflake still = snowflake(0, glass, 0);
    EXPECT_NEAR(still.corner.y, -25, 1e-9);
    EXPECT_NEAR(still.corner.x, -20, 1e-9);  // sin(0) sways nowhere
    EXPECT_NEAR(still.radius, 1.157, 1e-9);
    EXPECT_NEAR(still.opacity, 0.405, 1e-9);
    // By 2 s the flake has fallen 35.76 points to y 10.76 and swayed about 6.3 points right, to x
    // -13.7.
    const Snowflake later = snowflake(0, glass, 2);
    EXPECT_NEAR(later.corner.y, -25 + 2 * 17.88, 1e-9);
    EXPECT_NEAR(later.corner.x, -20 + std::sin(0.9) * 8.1, 1e-9);
}

TEST(WindowPrecipitationTest, EveryParticleStaysInItsBandAndRepeatsForTheSameTime) {
    const Size glass{344, 219};
    // The last time is a day and half a second, so wrapping is tested after a very long fall.
    for (const double seconds : {0.0, 1.25, 86'400.5}) {
        for (std::size_t i = 0; i < 130; ++i) {
            const RainStreak rain = rainStreak(i, glass, seconds);
            EXPECT_GE(rain.head.y, -25);
            EXPECT_LT(rain.head.y, glass.height + 25);
            // The leftmost head is one at the bottom of its fall: -20 - 0.065 * 244 = -35.86. The
            // tiny allowance is for rounding.
            EXPECT_GE(rain.head.x, -20 - 0.065 * (glass.height + 25) - 1e-9);
            EXPECT_LT(rain.head.x, glass.width + 40 + 0.065 * 25);
            EXPECT_EQ(rain.head, rainStreak(i, glass, seconds).head);
            const Snowflake flake = snowflake(i, glass, seconds);
            EXPECT_GE(flake.corner.y, -25);
            EXPECT_LT(flake.corner.y, glass.height + 25);
            EXPECT_EQ(flake.corner, snowflake(i, glass, seconds).corner);
        }
    }
}

TEST(WindowPrecipitationTest, DropsOnTheGlassSitInsideItAndStayPut) {
    const Size glass{344, 219};
    // The first drop sits a tenth across and a fifth down, at 34.4 and 43.8.
    EXPECT_EQ(glassRaindrop(0, glass), (Point{344 * 0.1, 219 * 0.2}));
    for (std::size_t i = 0; i < kGlassRaindropCount; ++i) {
        const Point drop = glassRaindrop(i, glass);
        EXPECT_GE(drop.x, 0);
        EXPECT_LT(drop.x, glass.width);
        EXPECT_GE(drop.y, 0);
        EXPECT_LT(drop.y, glass.height);
    }
}

}  // namespace
}  // namespace rizi::room
