/*
 * Runs each source's buffers through a converter of its own and on into one shared mixer.
 * acceptBuffer makes a converter when the source has none, and deliver is the one way converted
 * samples reach the mixer, so muting is applied there. Flushing empties both stages and leaves no
 * converter behind, so the next buffer begins anew.
 */
#include "audio/session_audio_pipeline.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace rizi::audio {

SessionAudioPipeline::SessionAudioPipeline(SamplesHandler onSamples) : onSamples_(std::move(onSamples)) {}

std::optional<SessionAudioConverter>& SessionAudioPipeline::converterOf(SessionAudioSource source) {
    return converters_[source == SessionAudioSource::microphone ? 0 : 1];
}

Result<void, ConversionError> SessionAudioPipeline::acceptBuffer(SessionAudioSource source,
                                                                 std::span<const float> interleaved,
                                                                 const PcmFormat& format, double startTime) {
    if (paused_ || !std::isfinite(startTime)) return {};
    auto& converter = converterOf(source);
    // Input that ended at 2.00 s keeps its converter for a buffer at 2.04 s but not for one at
    // 2.06 s; a jump backwards counts alike.
    if (converter &&
        (converter->sourceFormat() != format || std::abs(startTime - converter->inputEnd()) > kLargestKeptJump)) {
        auto drained = converter->drain();
        if (!drained) return fail(std::move(drained).error());
        deliver(source, std::move(drained).value());
        converter.reset();
    }
    if (!converter) {
        auto created = SessionAudioConverter::create(format, startTime);
        if (!created) return fail(std::move(created).error());
        converter.emplace(std::move(created).value());
    }
    auto converted = converter->convert(interleaved, format, startTime);
    if (!converted) return fail(std::move(converted).error());
    deliver(source, std::move(converted).value());
    return {};
}

void SessionAudioPipeline::deliver(SessionAudioSource source, ConvertedSamples converted) {
    // Silencing after the conversion keeps the sample count and start time, and covers what the
    // resampler had held back.
    if (source == SessionAudioSource::microphone && muted_) {
        std::fill(converted.samples.begin(), converted.samples.end(), 0.0F);
    }
    const std::vector<float> mixed = mixer_.add(converted.samples, converted.startTime);
    onSamples_(mixed);
}

void SessionAudioPipeline::flushPipeline() {
    // The converters go before the mixer, because their tails still need the timeline that
    // draining the mixer ends.
    for (const auto source : {SessionAudioSource::microphone, SessionAudioSource::system}) {
        auto& converter = converterOf(source);
        if (!converter) continue;
        // A flush never fails: what a converter cannot hand back is lost.
        if (auto drained = converter->drain()) deliver(source, std::move(drained).value());
        converter.reset();
    }
    const std::vector<float> rest = mixer_.drain();
    onSamples_(rest);
}

void SessionAudioPipeline::setPaused(bool paused) {
    if (paused == paused_) return;
    flushPipeline();
    paused_ = paused;
}

}  // namespace rizi::audio
