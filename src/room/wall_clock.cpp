/*
 * Turns a time of day into hand angles, and a hand's proportions into outline points scaled to the
 * drawn face.
 */
#include "room/wall_clock.hpp"

#include <algorithm>

namespace rizi::room {

HandAngles handAngles(const ClockTime& time) {
    const double minutes = time.minute + time.second / 60.0;
    // At 15:30:00 the hour hand stands at (3 + 0.5) * 30 = 105 degrees and the minute hand at 180.
    return {((time.hour % 12) + minutes / 60) * 30, minutes * 6, time.second * 6.0};
}

ClockHandOutline clockHandOutline(const ClockHand& hand, double width, double height, Point pivot) {
    // The shorter side scales the hand, so a 200 by 100 face gives a length of 0.225 as 22.5.
    const double side = std::min(width, height);
    const double cx = pivot.x * width;
    const double cy = pivot.y * height;
    const double hw = hand.halfWidth * side;
    const double tip = cy - hand.length * side;
    const double shoulderY = tip + 0.055 * side;
    const double widestY = cy - 0.04 * side;
    const double tailY = cy + 0.055 * side;
    return {{Point{cx, tip}, Point{cx + 0.6 * hw, shoulderY}, Point{cx + hw, widestY}, Point{cx + 0.55 * hw, tailY}},
            Point{cx, cy + 0.065 * side},
            {Point{cx - 0.55 * hw, tailY}, Point{cx - hw, widestY}, Point{cx - 0.6 * hw, shoulderY}}};
}

ui_kit::Rgba clockPictureTint(ui_kit::ColorScheme scheme) {
    return scheme == ui_kit::ColorScheme::dark ? ui_kit::Rgba{0.80, 0.78, 0.73, 1} : ui_kit::Rgba{0.94, 0.92, 0.89, 1};
}

}  // namespace rizi::room
