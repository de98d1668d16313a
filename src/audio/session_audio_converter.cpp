#include "audio/session_audio_converter.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "audio/session_audio_mixer.hpp"
#include "base/log.hpp"

namespace rizi::audio {
namespace {

constexpr std::string_view kConverterPurpose = "session";

float converterFiniteOrSilent(float sample) {
    return std::isfinite(sample) ? sample : 0.0F;
}

// The plain average of every frame's channels. A sample that is not a finite number is zeroed
// before it reaches the resampler, whose filter would spread it over its whole length.
void converterDownMix(std::span<const float> interleaved, std::size_t channels, std::vector<float>& mono) {
    const std::size_t frames = interleaved.size() / channels;
    mono.resize(frames);
    if (channels == 1) {
        std::transform(interleaved.begin(), interleaved.end(), mono.begin(), converterFiniteOrSilent);
        return;
    }
    const float scale = 1.0F / static_cast<float>(channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float* first = interleaved.data() + frame * channels;
        float sum = 0;
        for (std::size_t channel = 0; channel < channels; ++channel) sum += converterFiniteOrSilent(first[channel]);
        mono[frame] = sum * scale;
    }
}

}  // namespace

void SessionAudioConverter::ResamplerDelete::operator()(soxr* resampler) const {
    soxr_delete(resampler);
}

SessionAudioConverter::SessionAudioConverter(PcmFormat format, std::unique_ptr<soxr, ResamplerDelete> resampler,
                                             double startTime)
    : format_(std::move(format)), resampler_(std::move(resampler)), nextOutputTime_(startTime), inputEnd_(startTime) {}

Result<SessionAudioConverter, ConversionError> SessionAudioConverter::create(PcmFormat format, double startTime) {
    if (!std::isfinite(startTime)) return fail(AudioCaptureError::invalidInputFormat());
    if (auto accepted = validatePCM(format); !accepted) return fail(std::move(accepted).error());
    log::info("SessionAudio", "Configuring PCM converter",
              {log::field("rate", format.rate), log::field("channels", format.channels), log::field("bits", 32),
               log::field("bytes_per_frame", format.channels * sizeof(float))});

    // One channel: the down-mix comes first, so the resampler filters a single signal.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    std::unique_ptr<soxr, ResamplerDelete> resampler(
        soxr_create(format.rate, kSessionSampleRate, 1, &error, &io, &quality, &runtime));
    if (!resampler || error != nullptr) {
        return fail(AudioCaptureError::couldNotCreateConverter(std::string(kConverterPurpose)));
    }
    return SessionAudioConverter(std::move(format), std::move(resampler), startTime);
}

Result<ConvertedSamples, ConversionError> SessionAudioConverter::convert(std::span<const float> interleaved,
                                                                         const PcmFormat& format, double time) {
    if (format != format_ || !std::isfinite(time) || interleaved.size() % format_.channels != 0) {
        return fail(AudioCaptureError::invalidInputFormat());
    }
    const std::size_t frames = interleaved.size() / format_.channels;
    inputEnd_ = time + static_cast<double>(frames) / format_.rate;
    converterDownMix(interleaved, format_.channels, mono_);
    return step(&mono_);
}

Result<ConvertedSamples, ConversionError> SessionAudioConverter::drain() {
    return step(nullptr);
}

Result<ConvertedSamples, ConversionError> SessionAudioConverter::step(const std::vector<float>* mono) {
    const double startTime = nextOutputTime_;
    const std::int64_t frames = std::llround((inputEnd_ - nextOutputTime_) * kSessionSampleRate);
    // Too little time to hand out a sample: this input is passed over, though its time counts.
    if (frames < 1) return ConvertedSamples{{}, startTime};

    // The resampler cannot hand out more than it holds plus what this input adds, so a span
    // stretched by a far-off time never asks for more room than that.
    const double inputShare =
        mono != nullptr ? static_cast<double>(mono->size()) * kSessionSampleRate / format_.rate : 0;
    const double available = std::ceil(soxr_delay(resampler_.get()) + inputShare) + 1;
    const auto capacity = static_cast<std::size_t>(std::min(static_cast<double>(frames), available));
    std::vector<float> out;
    try {
        out.resize(capacity);
    } catch (const std::bad_alloc&) {
        return fail(AudioCaptureError::couldNotCreateFormat(std::string(kConverterPurpose)));
    } catch (const std::length_error&) {
        return fail(AudioCaptureError::couldNotCreateFormat(std::string(kConverterPurpose)));
    }

    // No count of used input is asked for, so the resampler takes all of it in the first call;
    // later calls only collect output. A null input marks the end of the input (the drain), so
    // an empty one must still point somewhere.
    static constexpr float kNothingNew = 0;
    const float* input = mono == nullptr ? nullptr : (mono->empty() ? &kNothingNew : mono->data());
    std::size_t inputLength = mono == nullptr ? 0 : mono->size();
    std::size_t produced = 0;
    while (produced < capacity) {
        std::size_t done = 0;
        if (const soxr_error_t error = soxr_process(resampler_.get(), input, inputLength, nullptr,
                                                    out.data() + produced, capacity - produced, &done)) {
            return fail(AudioPlatformError{error});
        }
        produced += done;
        if (done == 0) break;
        inputLength = 0;
        if (input != nullptr) input = &kNothingNew;
    }
    out.resize(produced);
    nextOutputTime_ += static_cast<double>(produced) / kSessionSampleRate;
    return ConvertedSamples{std::move(out), startTime};
}

}  // namespace rizi::audio
