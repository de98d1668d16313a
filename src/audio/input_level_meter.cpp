#include "audio/input_level_meter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/log.hpp"

namespace rizi::audio {
namespace {

constexpr std::string_view kLevelLogCategory = "AudioCapture";
constexpr double kSilentRms = 0.00001;  // -100 dBFS: the logarithm's floor
constexpr double kFloorDecibels = -35.0;
constexpr double kDecibelsToLevel = 0.03125;  // 32 dB from the floor to full scale
constexpr float kReadingWeight = 0.9F;

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

float InputLevelMeter::smoothedLevel(double rms, float previous) {
    const double decibels = 20.0 * std::log10(std::max(rms, kSilentRms));
    const auto reading = static_cast<float>(std::clamp((decibels - kFloorDecibels) * kDecibelsToLevel, 0.0, 1.0));
    // The earlier reading's weight is the single-precision difference, as the meter always had it.
    return reading * kReadingWeight + previous * (1.0F - kReadingWeight);
}

void InputLevelMeter::add(std::span<const float> interleaved, std::size_t channels) {
    if (channels == 0) return;
    for (std::size_t at = 0; at + channels <= interleaved.size(); at += channels) {
        const double sample = interleaved[at];
        sumOfSquares_ += sample * sample;
        if (++frames_ == kFramesPerReading) read();
    }
}

void InputLevelMeter::read() {
    const double rms = std::sqrt(sumOfSquares_ / static_cast<double>(frames_));
    sumOfSquares_ = 0.0;
    frames_ = 0;
    smoothed_ = smoothedLevel(std::isfinite(rms) ? rms : 0.0, smoothed_);
    level_.store(smoothed_, std::memory_order_relaxed);
    // The first readings and a few more show in the log that the meter hears.
    ++readings_;
    if (readings_ < 4 || (readings_ <= 100 && readings_ % 20 == 0)) {
        log::info(kLevelLogCategory, "📊 Audio level",
                  {log::field("source", source_), log::field("format", "Float32"), log::field("rms", fixed(rms, 4)),
                   log::field("dB", fixed(20.0 * std::log10(std::max(rms, kSilentRms)), 1))});
    }
}

void InputLevelMeter::silence() {
    sumOfSquares_ = 0.0;
    frames_ = 0;
    smoothed_ = 0.0F;
    level_.store(0.0F, std::memory_order_relaxed);
}

}  // namespace rizi::audio
