#pragma once

// One source's samples turned into the session's format, 16 kHz mono floats, each run with the
// time of its first sample. One converter serves one source for as long as its format and its
// time line run on; the capture's sample queue alone uses it.
//
// Time is kept from the input, not from what the resampler has handed out: every step asks for
// as many samples as the input given so far spans beyond the last one produced. What the
// resampler still holds (its filter's delay) is asked for again next time, and drained at the end.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "audio/capture_errors.hpp"
#include "audio/pcm_format.hpp"
#include "base/result.hpp"

struct soxr;

namespace rizi::audio {

struct ConvertedSamples {
    std::vector<float> samples;  // 16 kHz mono
    double startTime = 0;        // seconds on the continuous clock, of samples[0]
};

class SessionAudioConverter final {
public:
    // A converter for buffers of `format` whose first one starts at `startTime` (seconds).
    // A non-finite time or a format the rule refuses is `invalidInputFormat`; a resampler that
    // cannot be made is `couldNotCreateConverter("session")`.
    [[nodiscard]] static Result<SessionAudioConverter, ConversionError> create(PcmFormat format, double startTime);

    SessionAudioConverter(SessionAudioConverter&&) noexcept = default;
    SessionAudioConverter& operator=(SessionAudioConverter&&) noexcept = default;
    ~SessionAudioConverter() = default;

    // Converts one buffer of interleaved frames in `format`, its first frame at `time`. The
    // channels are averaged to mono (a sample that is not a finite number counts as 0). A format
    // other than the converter's, a non-finite time or a partial frame is `invalidInputFormat`;
    // the resampler's own failure is a platform error with its message.
    [[nodiscard]] Result<ConvertedSamples, ConversionError> convert(std::span<const float> interleaved,
                                                                    const PcmFormat& format, double time);
    // What the resampler still holds, at the end of the input.
    [[nodiscard]] Result<ConvertedSamples, ConversionError> drain();

    [[nodiscard]] const PcmFormat& sourceFormat() const { return format_; }
    // The time of the next sample this converter will hand out.
    [[nodiscard]] double nextOutputTime() const { return nextOutputTime_; }
    // Where the input given so far ends.
    [[nodiscard]] double inputEnd() const { return inputEnd_; }

private:
    struct ResamplerDelete {
        void operator()(soxr* resampler) const;
    };

    SessionAudioConverter(PcmFormat format, std::unique_ptr<soxr, ResamplerDelete> resampler, double startTime);

    // The conversion step: `mono` is the new input, or absent at the end of the input.
    [[nodiscard]] Result<ConvertedSamples, ConversionError> step(const std::vector<float>* mono);

    PcmFormat format_;
    std::unique_ptr<soxr, ResamplerDelete> resampler_;
    std::vector<float> mono_;  // the down-mix of the current buffer, kept to reuse its storage
    double nextOutputTime_;
    double inputEnd_;
};

}  // namespace rizi::audio
