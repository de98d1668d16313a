#pragma once

// The sample side of one capture: a converter for each source, the mixer that puts both on one
// time line, and the capture's pause and mute. It calls no sound server; the capture hands it
// each source's buffers with their times and gets 16 kHz mono samples back through `onSamples`.
// Used on the capture's sample queue alone, so it takes no lock.

#include <array>
#include <functional>
#include <optional>
#include <span>

#include "audio/capture_errors.hpp"
#include "audio/pcm_format.hpp"
#include "audio/session_audio_converter.hpp"
#include "audio/session_audio_mixer.hpp"
#include "base/result.hpp"

namespace rizi::audio {

class SessionAudioPipeline final {
public:
    // Receives the mixed samples after every delivery, also when there are none.
    using SamplesHandler = std::function<void(std::span<const float> samples)>;

    // A source's converter is kept only while buffers follow its input within this much.
    static constexpr double kLargestKeptJump = 0.05;

    explicit SessionAudioPipeline(SamplesHandler onSamples);

    // One buffer of `source`: interleaved frames in `format`, the first one at `startTime`
    // (seconds on the continuous clock). A format change or a jump of more than 0.05 s from where
    // the source's input ended drains that converter into the mix and starts a fresh one at
    // `startTime`. While paused the buffer is passed over; a non-finite time is ignored. An error
    // ends the capture, which then flushes.
    [[nodiscard]] Result<void, ConversionError> acceptBuffer(SessionAudioSource source,
                                                             std::span<const float> interleaved,
                                                             const PcmFormat& format, double startTime);
    // Drains every converter into the mix, then the mix, to `onSamples`; a converter that fails
    // to drain loses what it held. The next buffers start a fresh time line.
    void flushPipeline();

    // A change flushes first, so the paused time is left out of the stream, not filled.
    void setPaused(bool paused);
    // While muted the microphone adds silence of its own length, so the time line runs on.
    void setMuted(bool muted) { muted_ = muted; }

    [[nodiscard]] bool paused() const { return paused_; }
    [[nodiscard]] bool muted() const { return muted_; }

private:
    void deliver(SessionAudioSource source, ConvertedSamples converted);
    std::optional<SessionAudioConverter>& converterOf(SessionAudioSource source);

    SamplesHandler onSamples_;
    SessionAudioMixer mixer_;
    std::array<std::optional<SessionAudioConverter>, 2> converters_;  // by source
    bool paused_ = false;
    bool muted_ = false;
};

}  // namespace rizi::audio
