/*
 * Computes the look of the wave from numbers alone. suggestionWaveProgress turns elapsed seconds
 * into a progress between -1 and 2, and magicWave turns that progress and a shape's size into the
 * glow and its sparks. Neither keeps state between calls, so the same input gives the same frame.
 */
#include "facts_board/fact_magic_wave.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui_kit/animation.hpp"

namespace rizi::facts_board {

MagicWaveFrame magicWave(double progress, double width, double height) {
    MagicWaveFrame frame;
    // Progress -1 to 2 becomes u from 0 to 1 and theta from 0 to pi, so progress 0.5 gives
    // sin(theta) = 1.
    const double u = (progress + 1) / 3;
    const double theta = u * std::numbers::pi;
    frame.intensity = std::max(std::sin(theta), 0.0);
    frame.headX = 1.5 * u * width - 0.25 * width;
    frame.headY = height * (0.55 - 0.12 * std::sin(theta));
    frame.radius = std::max(0.32 * width, 35.0);
    for (int i = 0; i < 9; ++i) {
        auto& spark = frame.sparks[static_cast<std::size_t>(i)];
        spark.x = frame.headX - (2.0 * i + 11.0 * (i % 3)) + 8 * std::sin(2 * theta + 1.7 * i);
        spark.y = height * (((7 * i) % 11) / 18.0 + 0.22) - 4 * std::sin(theta + 0.6 * i);
        const double twinkle = std::max(std::sin(2.2 * theta + 1.4 * i), 0.0);
        spark.alpha = frame.intensity * (twinkle * twinkle * 0.48 + 0.12);
        spark.star = i % 3 == 0;
    }
    return frame;
}

double suggestionWaveProgress(double secondsSinceStart) {
    using Timing = SuggestionWaveTiming;
    const double since = secondsSinceStart - Timing::kStartDelay;
    if (since < 0) return -1;
    // At 12.016 s, since is 12 and phase 1.1, so the second sweep is under way.
    const double phase = std::fmod(since, Timing::kPeriod);
    if (phase < Timing::kSweep) {
        static const ui_kit::CubicBezier ease(0.3, 0.05, 0.25, 1.0);
        return -1 + 3 * ease.value(phase / Timing::kSweep);
    }
    return phase < Timing::kHold ? 2 : -1;
}

}  // namespace rizi::facts_board
