/*
 * Turns a window's size and conditions into the numbers the view paints with. Daylight picks the
 * set of sky and tree values; cloud and haze then shift them. The functions hold no state and do
 * not call one another, so their order does not matter.
 */
#include "room/weather_window_look.hpp"

#include <algorithm>

namespace rizi::room {
namespace {

constexpr double kGlassWidthShare = 0.86;
constexpr double kGlassHeightShare = 0.73;
constexpr double kGlassLift = 0.01;

constexpr ui_kit::Rgba kNightSkyTop{0.07, 0.12, 0.21, 1};
constexpr ui_kit::Rgba kNightSkyBottom{0.24, 0.31, 0.39, 1};

constexpr double kDayHazeOpacity = 0.64;
constexpr double kNightHazeOpacity = 0.2;
constexpr double kNightTreeBrightness = -0.48;

}  // namespace

Rect weatherWindowGlass(double width, double height) {
    const double glassWidth = width * kGlassWidthShare;
    const double glassHeight = height * kGlassHeightShare;
    // A window of 100 by 100 gets its glass at x 7 and y 13.5 - 1 = 12.5.
    return Rect{(width - glassWidth) / 2, (height - glassHeight) / 2 - height * kGlassLift, glassWidth, glassHeight};
}

WeatherWindowLook weatherWindowLook(const WindowConditions& conditions) {
    // A report's cloud cover arrives here as given, so this clamp keeps the mixes below within
    // their ranges.
    const double c = std::clamp(conditions.cloud, 0.0, 1.0);
    const double h = std::clamp(conditions.haze, 0.0, 1.0);
    WeatherWindowLook look;
    if (conditions.daylight) {
        look.skyTop = {0.43 + 0.16 * c, 0.69 + 0.01 * c, 0.86 - 0.13 * c, 1};
        look.skyBottom = {0.83 - 0.1 * c, 0.89 - 0.12 * c, 0.91 - 0.12 * c, 1};
        look.treeBrightness = -0.16 * c;
        look.hazeOpacity = kDayHazeOpacity * h;
        look.sunGlowOpacity = 1 - c;
    } else {
        look.skyTop = kNightSkyTop;
        look.skyBottom = kNightSkyBottom;
        look.treeBrightness = kNightTreeBrightness;
        look.hazeOpacity = kNightHazeOpacity * h;
        look.sunGlowOpacity = 0;
    }
    // Clouds dull the tree by day and by night: full cover gives 0.52.
    look.treeSaturation = 0.72 - 0.2 * c;
    look.treeBlurRadius = 5 * h + 0.7;
    return look;
}

bool weatherWindowPaused(const WeatherWindowSetting& setting) {
    return !setting.animates || setting.reduceMotion || !setting.applicationActive || !setting.windowVisible;
}

}  // namespace rizi::room
