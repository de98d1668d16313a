/*
 * Blends directly on the stored sRGB channels, while luminance and contrast first convert the
 * channels to linear light and ignore alpha.
 */
#include "ui_kit/color.hpp"

#include <algorithm>
#include <cmath>

namespace rizi::ui_kit {
namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

Rgba composited(const Rgba& top, const Rgba& bottom) {
    const double a = std::clamp(top.alpha, 0.0, 1.0);
    return {top.red * a + bottom.red * (1 - a), top.green * a + bottom.green * (1 - a),
            top.blue * a + bottom.blue * (1 - a), 1.0};
}

double relativeLuminance(const Rgba& color) {
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

double contrastRatio(const Rgba& first, const Rgba& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // Sorting by luminance makes the argument order irrelevant, and 0.05 keeps the divisor above
    // zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace rizi::ui_kit
