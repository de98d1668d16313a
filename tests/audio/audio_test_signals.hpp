#pragma once

// Signals for the conversion tests and the measures read from what comes out.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

#include "audio/pcm_format.hpp"

namespace rizi::audio::testing {

// Interleaved frames of `format` whose first channel carries a sine (its phase follows the
// clock, so a jump in time is a jump in phase) and whose other channels are silent.
inline std::vector<float> toneFrames(const PcmFormat& format, double frequency, float amplitude, double startTime,
                                     std::size_t frames) {
    std::vector<float> interleaved(frames * format.channels, 0.0F);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const double time = startTime + static_cast<double>(frame) / format.rate;
        interleaved[frame * format.channels] =
            amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * time));
    }
    return interleaved;
}

// The amplitude of one frequency in the samples (Goertzel); exact for a whole number of cycles.
inline double toneAmplitude(std::span<const float> samples, double frequency, double rate = 16'000) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double previous = 0;
    double beforePrevious = 0;
    for (const float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

inline std::size_t longestRunOfZeros(std::span<const float> samples) {
    std::size_t longest = 0;
    std::size_t current = 0;
    for (const float sample : samples) {
        current = sample == 0.0F ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

}  // namespace rizi::audio::testing
