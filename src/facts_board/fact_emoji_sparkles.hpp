#pragma once

// The short burst of dots around an emoji the service has just chosen: 3 to 5 particles seeded
// once, flying out from the centre on golden-angle spokes, drifting down and fading out within
// 0.6 s. Painting lives in views/fact_editor_sheet.cpp.

#include <functional>
#include <vector>

namespace rizi::facts_board {

struct SparkleParticle {
    double angle;     // radians
    double speed;     // points per second, before easing
    double diameter;  // points
};

struct SparkleDot {
    double x;
    double y;
    double diameter;
    double opacity;  // of the accent colour
};

struct SparkleTiming {
    static constexpr double kDuration = 0.6;
    static constexpr double kFadeInDuration = 0.04;
    static constexpr double kPeakOpacity = 0.75;
};

// `uniform(low, high)` draws a uniform value in [low, high]; the count's draw is rounded down.
[[nodiscard]] std::vector<SparkleParticle> seedSparkles(const std::function<double(double, double)>& uniform);
// The dots `elapsed` seconds after the start in a canvas of `width` by `height` (y grows
// downwards); none from 0.6 s on.
[[nodiscard]] std::vector<SparkleDot> sparkleDots(const std::vector<SparkleParticle>& particles, double elapsed,
                                                  double width, double height);

}  // namespace rizi::facts_board
