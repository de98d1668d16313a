#pragma once

// The burst with which a chip leaves the board, from one progress value (0 whole, 1 gone): the
// chip shrinks to 0.14 of its size about its middle, fades out and softens, while seven dots
// fly out on a flat ellipse round its middle, drift up and shrink. No dots at 0 or 1.

#include <vector>

#include "base/geometry.hpp"

namespace rizi::facts_board {

struct FactDismissStep {
    double scale = 1;
    double opacity = 1;
    double blur = 0;  // how soft the chip is, as a blur radius in points
};

struct FactBurstDot {
    Point center;  // from the chip's middle
    double radius = 0;
    double opacity = 0;
};

inline constexpr double kFactDismissDuration = 0.26;  // ease-out
inline constexpr int kFactBurstDots = 7;
// How far the dots reach from the chip's middle at most, so a view leaves room for them.
inline constexpr double kFactBurstReach = 1.8 * 22 + 2;

[[nodiscard]] FactDismissStep factDismissStep(double progress);
[[nodiscard]] std::vector<FactBurstDot> factBurstDots(double progress);

}  // namespace rizi::facts_board
