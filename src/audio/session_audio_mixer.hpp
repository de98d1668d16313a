#pragma once

// The two sources of a session (the microphone and the computer's own output), each already 16
// kHz mono, placed on one sample timeline and summed. The newest 0.3 s stay open, so a source
// whose buffers come a little later than the other's still lands in its place; only what is older
// leaves the window. Used on the capture's sample queue alone, so it takes no lock.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rizi::audio {

inline constexpr double kSessionSampleRate = 16'000;

// The timeline position of a time in seconds: round(seconds × 16000), halves away from zero.
[[nodiscard]] std::int64_t timelinePosition(double seconds);

class SessionAudioMixer final {
public:
    // Samples kept open for the later source: 0.3 s.
    static constexpr std::int64_t kLatency = 4'800;
    // A break in the timeline longer than 1 s is replaced by 0.25 s of silence.
    static constexpr std::int64_t kLongestGap = 16'000;
    static constexpr std::int64_t kGapSilence = 4'000;

    // Adds samples whose first one was made at `startTime` (seconds) and returns those that leave
    // the window, each within [-1, 1]. Non-finite times and empty runs change nothing; samples
    // before the window are dropped.
    [[nodiscard]] std::vector<float> add(std::span<const float> samples, double startTime);
    // Everything pending, each within [-1, 1]; the mixer then starts afresh.
    [[nodiscard]] std::vector<float> drain();

    [[nodiscard]] const std::optional<std::int64_t>& cursor() const { return cursor_; }

private:
    void emitFront(std::size_t count, std::vector<float>& out);

    std::optional<std::int64_t> cursor_;  // timeline position of pending_[0]
    std::vector<float> pending_;
    bool hasEmitted_ = false;  // something left the window since the last drain
};

}  // namespace rizi::audio
