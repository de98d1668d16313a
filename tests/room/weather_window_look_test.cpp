/*
 * Checks the numbers behind the weather window's look: where the glass sits, how sky, sun glow,
 * tree and haze answer to the conditions, and when the precipitation stands still. The functions
 * are called with plain values, so no widget or clock is needed.
 */
#include "room/weather_window_look.hpp"

#include <gtest/gtest.h>

namespace rizi::room {
namespace {

// Precipitation and intensity stay at their defaults; the look is tested on cloud, haze and
// daylight alone.
WindowConditions sky(double cloud, double haze, bool daylight) {
    WindowConditions conditions;
    conditions.cloud = cloud;
    conditions.haze = haze;
    conditions.daylight = daylight;
    return conditions;
}

TEST(WeatherWindowLookTest, TheGlassIsCentredAndLiftedInTheWindow) {
    // 28 points remain on each side. Above there are 37.5 and below 300 - 37.5 - 219 = 43.5, so
    // the glass sits 3 points above the middle.
    EXPECT_EQ(weatherWindowGlass(400, 300), (Rect{28, 37.5, 344, 219}));
}

TEST(WeatherWindowLookTest, SunGlowTreeAndHazeFollowCloudHazeAndDaylight) {
    EXPECT_DOUBLE_EQ(weatherWindowLook(sky(0, 0, true)).sunGlowOpacity, 1);
    EXPECT_DOUBLE_EQ(weatherWindowLook(sky(1, 0, true)).sunGlowOpacity, 0);
    EXPECT_DOUBLE_EQ(weatherWindowLook(sky(0, 0, false)).sunGlowOpacity, 0);

    // At night the tree's brightness ignores the cloud. By day it darkens with it: at cloud 0.5
    // the brightness is -0.08 and the saturation 0.62.
    for (const double cloud : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(cloud);
        const WeatherWindowLook night = weatherWindowLook(sky(cloud, 0.5, false));
        EXPECT_DOUBLE_EQ(night.treeBrightness, -0.48);
        EXPECT_DOUBLE_EQ(night.hazeOpacity, 0.1);
        EXPECT_EQ(night.skyTop, (ui_kit::Rgba{0.07, 0.12, 0.21, 1}));
        const WeatherWindowLook day = weatherWindowLook(sky(cloud, 0.5, true));
        EXPECT_DOUBLE_EQ(day.treeBrightness, -0.16 * cloud);
        EXPECT_DOUBLE_EQ(day.hazeOpacity, 0.32);
        EXPECT_DOUBLE_EQ(day.treeSaturation, 0.72 - 0.2 * cloud);
        EXPECT_DOUBLE_EQ(day.treeBlurRadius, 3.2);
    }
    const WeatherWindowLook overcast = weatherWindowLook(sky(1, 0, true));
    EXPECT_NEAR(overcast.skyTop.red, 0.59, 1e-12);
    EXPECT_NEAR(overcast.skyBottom.blue, 0.79, 1e-12);
}

TEST(WeatherWindowLookTest, PrecipitationMovesOnlyWhenEverythingAllowsIt) {
    // The one setting that moves. The next four each change one of its flags, and the second flag
    // is the one that has to be false. The default setting is paused too.
    const WeatherWindowSetting moving{true, false, true, true};
    EXPECT_FALSE(weatherWindowPaused(moving));
    for (const auto& setting :
         {WeatherWindowSetting{false, false, true, true}, WeatherWindowSetting{true, true, true, true},
          WeatherWindowSetting{true, false, false, true}, WeatherWindowSetting{true, false, true, false},
          WeatherWindowSetting{}}) {
        EXPECT_TRUE(weatherWindowPaused(setting));
    }
}

}  // namespace
}  // namespace rizi::room
