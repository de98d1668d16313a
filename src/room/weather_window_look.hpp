#pragma once

// How the room's weather window looks for a set of conditions: where its glass lies in the
// window, the sky's colours, how the tree outside, the haze and the sun's glow are drawn, and
// when the falling rain or snow stands still. The view paints these numbers, back to front: sky,
// tree, haze, precipitation, sun glow, glass sheen, shade, then the frame over the glass.

#include "base/geometry.hpp"
#include "room/window_conditions.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

// The glass in a window of `width` by `height`: 86 % wide and 73 % high, centred, moved up by 1 %
// of the height.
[[nodiscard]] Rect weatherWindowGlass(double width, double height);

struct WeatherWindowLook {
    ui_kit::Rgba skyTop;
    ui_kit::Rgba skyBottom;
    double treeSaturation = 1;
    double treeBrightness = 0;  // added to each channel
    double treeBlurRadius = 0;  // points
    double hazeOpacity = 0;     // of the haze colour
    double sunGlowOpacity = 0;  // of the glow at the top-trailing corner
};

[[nodiscard]] WeatherWindowLook weatherWindowLook(const WindowConditions& conditions);

// The haze's colour, drawn at the look's opacity.
inline constexpr ui_kit::Rgba kWeatherWindowHaze{0.72, 0.79, 0.82, 1};

// What the window is told about where it stands.
struct WeatherWindowSetting {
    bool animates = true;       // the caller wants the precipitation to move
    bool reduceMotion = false;  // the desktop's setting
    bool applicationActive = true;
    bool windowVisible = false;  // until the window reports that it is on screen
};

// The precipitation stands still unless it may animate, motion is not reduced, the program is
// the active one and its window is on screen.
[[nodiscard]] bool weatherWindowPaused(const WeatherWindowSetting& setting);

}  // namespace rizi::room
