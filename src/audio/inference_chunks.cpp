#include "audio/inference_chunks.hpp"

#include <algorithm>
#include <cmath>

namespace rizi::audio {
namespace {

constexpr float kCeiling = 0.98F;
constexpr float kTargetRms = 0.063F;
constexpr float kQuietRms = 0.001F;
// A chunk within 6 dB of the recording's quietest one (above near-silence) holds the room's own
// noise rather than speech, once that quietest one is known for a room: the recording has heard
// something 12 dB louder, or it is as quiet as a quiet room (-54 dBFS), which no speech is.
constexpr float kRoomNoiseMargin = 2.0F;
constexpr float kHeardAboveRoom = 4.0F;
constexpr float kQuietRoomRms = 0.002F;
constexpr float kMostLift = 6.0F;
constexpr std::size_t kRampSamples = 1'600;

}  // namespace

std::vector<std::vector<float>> AudioInferenceChunker::append(std::span<const float> samples) {
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    std::vector<std::vector<float>> chunks;
    std::size_t taken = 0;
    while (pending_.size() - taken >= kChunkSampleCount) {
        const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(taken);
        chunks.emplace_back(first, first + static_cast<std::ptrdiff_t>(kChunkSampleCount));
        taken += kChunkSampleCount;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    return chunks;
}

std::optional<std::vector<float>> AudioInferenceChunker::flush() {
    if (pending_.empty()) return std::nullopt;
    std::vector<float> rest(pending_.begin(), pending_.end());
    pending_.clear();  // keeps its storage
    return rest;
}

std::vector<float> TranscriptionAudioEnhancer::process(std::span<const float> samples) {
    const std::size_t count = samples.size();
    if (count == 0) return {};
    float peak = 0;
    double squares = 0;
    for (const float sample : samples) {
        peak = std::max(peak, std::fabs(sample));
        squares += static_cast<double>(sample) * sample;
    }
    const auto rms = static_cast<float>(std::sqrt(squares / static_cast<double>(count)));
    if (rms >= kQuietRms && (quietestChunkRms_ == 0 || rms < quietestChunkRms_)) quietestChunkRms_ = rms;
    loudestChunkRms_ = std::max(loudestChunkRms_, rms);
    const bool roomKnown =
        quietestChunkRms_ <= kQuietRoomRms || loudestChunkRms_ >= kHeardAboveRoom * quietestChunkRms_;
    const bool roomNoise = roomKnown && rms < kRoomNoiseMargin * quietestChunkRms_;
    const float target = rms < kQuietRms || peak == 0 || roomNoise
                             ? 1.0F
                             : std::min(kCeiling / peak, std::clamp(kTargetRms / rms, 1.0F, kMostLift));
    const float start = peak > 0 ? std::min({target, kCeiling / peak, currentGain_}) : 1.0F;
    const std::size_t ramp = std::min(count, kRampSamples);
    const float step = (target - start) / static_cast<float>(ramp);

    std::vector<float> out(count);
    for (std::size_t index = 0; index < count; ++index) {
        const float gain = index < ramp ? start + static_cast<float>(index + 1) * step : target;
        out[index] = std::clamp(samples[index] * gain, -kCeiling, kCeiling);
    }
    currentGain_ = target;
    return out;
}

}  // namespace rizi::audio
