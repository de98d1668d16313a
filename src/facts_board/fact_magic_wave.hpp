#pragma once

// The sparkle wave that sweeps across the suggestion chips and the bulk buttons from one
// progress value: a soft glow whose head runs from a quarter width left of the shape to a quarter
// width beyond it, with nine sparks (dots and four-pointed stars) around it. Progress -1 and 2
// show nothing; the glow is strongest half way, at 0.5. Pure arithmetic in points; the views
// paint it.

#include <array>

namespace rizi::facts_board {

struct MagicWaveSpark {
    double x = 0;
    double y = 0;
    double alpha = 0;
    bool star = false;  // a four-pointed star with a white dot (else a small dot)
};

struct MagicWaveFrame {
    double intensity = 0;  // 0 to 1
    double headX = 0;
    double headY = 0;
    double radius = 0;  // the glow's
    std::array<MagicWaveSpark, 9> sparks{};
};

[[nodiscard]] MagicWaveFrame magicWave(double progress, double width, double height);

// The board's sweeps: from -1 to 2 over 3.8 s on an ease that starts slowly, held for 0.1 s,
// then at rest (-1) for 7 s; the first starts 0.016 s after the wave (re)starts.
struct SuggestionWaveTiming {
    static constexpr double kStartDelay = 0.016;
    static constexpr double kSweep = 3.8;
    static constexpr double kHold = 3.9;
    static constexpr double kPeriod = 10.9;
};
[[nodiscard]] double suggestionWaveProgress(double secondsSinceStart);

}  // namespace rizi::facts_board
