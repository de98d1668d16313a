#pragma once

// The input level a recording's meter shows, for one source: the root mean square of channel 0
// over each 4096 frames at the source's own rate (about twelve readings a second), on a decibel
// scale where -35 dBFS and below read 0 and -3 dBFS and above read 1, smoothed so that a reading
// weighs nine tenths against the one before.
//
// One thread feeds it (the capture's sample queue); any thread reads `level()`, an atomic, as the
// interface's animation tick does.

#include <atomic>
#include <cstddef>
#include <span>
#include <string_view>

namespace rizi::audio {

class InputLevelMeter final {
public:
    static constexpr std::size_t kFramesPerReading = 4096;

    // `source` names the meter in its first log lines.
    explicit InputLevelMeter(std::string_view source) : source_(source) {}

    // Interleaved float frames of `channels` channels; a reading is made each time 4096 frames
    // have gathered.
    void add(std::span<const float> interleaved, std::size_t channels);
    // A muted input: the level and its smoothing drop to 0 at once, and the frames gathered so far
    // are forgotten.
    void silence();

    // The newest smoothed reading, 0 to 1.
    [[nodiscard]] float level() const { return level_.load(std::memory_order_relaxed); }

    // One reading from an RMS and the reading before it.
    [[nodiscard]] static float smoothedLevel(double rms, float previous);

private:
    void read();

    std::string_view source_;
    double sumOfSquares_ = 0.0;
    std::size_t frames_ = 0;
    float smoothed_ = 0.0F;
    int readings_ = 0;
    std::atomic<float> level_{0.0F};
};

}  // namespace rizi::audio
