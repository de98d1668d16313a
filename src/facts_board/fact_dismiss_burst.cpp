/*
 * Derives the chip's look and the dots round it from one progress value. Both functions clamp it
 * to 0..1 and keep no state, so frames can be computed in any order.
 */
#include "facts_board/fact_dismiss_burst.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rizi::facts_board {
namespace {

double clampedProgress(double progress) {
    return std::clamp(progress, 0.0, 1.0);
}

}  // namespace

FactDismissStep factDismissStep(double progress) {
    const double e = clampedProgress(progress);
    return {1 - 0.86 * e, 1 - e, 2 * e};
}

std::vector<FactBurstDot> factBurstDots(double progress) {
    const double e = clampedProgress(progress);
    if (e <= 0 || e >= 1) return {};
    // Runs from 4 to 22. At e = 0.5 it is 13, which puts the first dot 23.4 to the right and 2.5
    // up.
    const double spread = 18 * e + 4;
    const double rise = 5 * e;
    // Half a sine wave, so the dots fade in from nothing, peak at 0.55 halfway and fade out again.
    const double alpha = std::sin(std::numbers::pi * e) * 0.55;
    std::vector<FactBurstDot> dots;
    dots.reserve(kFactBurstDots);
    for (int k = 0; k < kFactBurstDots; ++k) {
        const double angle = 2 * std::numbers::pi * k / kFactBurstDots;
        const double radius = (1 - 0.5 * e) * (k % 2 == 0 ? 1.7 : 1.1);
        dots.push_back({{1.8 * spread * std::cos(angle), 0.6 * spread * std::sin(angle) - rise}, radius, alpha});
    }
    return dots;
}

}  // namespace rizi::facts_board
