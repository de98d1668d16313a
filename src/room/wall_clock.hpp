#pragma once

// The wall clock of the clients room, as numbers: where its hands point for a time of day and
// the outline of a hand. The face is a picture; the hands and the centre cap are shapes over it.

#include <array>

#include "base/geometry.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

using rizi::Point;

// A moment on the local wall clock.
struct ClockTime {
    int hour = 0;  // 0 to 23
    int minute = 0;
    int second = 0;
};

// Degrees clockwise from 12 o'clock. The second hand jumps a whole second at a time; the hour and
// minute hands move on with every second.
struct HandAngles {
    double hour = 0;
    double minute = 0;
    double second = 0;
};
[[nodiscard]] HandAngles handAngles(const ClockTime& time);

// One hand: its length from the pivot to the tip and half its greatest width, both shares of the
// face's side.
struct ClockHand {
    double length = 0;
    double halfWidth = 0;
};
inline constexpr ClockHand kHourHand{0.225, 0.023};
inline constexpr ClockHand kMinuteHand{0.315, 0.015};
inline constexpr ClockHand kSecondHand{0.343, 0.004};

// The dial's centre in the clock picture, as shares of its width and height.
inline constexpr Point kClockPivot{0.5, 0.491};
inline constexpr double kWallClockSide = 158;

// A hand's outline for a w × h rectangle, pointing to 12 o'clock: the tip, a shoulder, the widest
// point just above the pivot, the tail's right end, then (`tailControl` the quadratic curve's
// control point) the tail's left end and back up the other side.
struct ClockHandOutline {
    std::array<Point, 4> right;  // tip, shoulder, widest, tail end
    Point tailControl;
    std::array<Point, 3> left;  // tail end, widest, shoulder
};
[[nodiscard]] ClockHandOutline clockHandOutline(const ClockHand& hand, double width, double height,
                                                Point pivot = kClockPivot);

// The face's colours: the picture's multiply tint changes with the scheme; the hands and cap do not.
[[nodiscard]] ui_kit::Rgba clockPictureTint(ui_kit::ColorScheme scheme);
inline constexpr double kClockPictureSaturation = 0.8;
inline constexpr ui_kit::Rgba kClockHandColor{0.16, 0.14, 0.11, 1};
inline constexpr ui_kit::Rgba kClockSecondHandColor{0.39, 0.26, 0.12, 1};
inline constexpr ui_kit::Rgba kClockHandEdgeColor{0.62, 0.48, 0.29, 0.7};
inline constexpr ui_kit::Rgba kClockCapColor{0.20, 0.16, 0.11, 1};
inline constexpr ui_kit::Rgba kClockCapBorderColor{0.57, 0.43, 0.24, 1};

}  // namespace rizi::room
