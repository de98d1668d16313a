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
// Inside a chunk that is lifted, a 10 ms frame within about 10 dB of the room's quietest chunk is
// the room between words or turns and keeps gain 1: a lifted stretch of room noise at a turn's
// edge is heard by the recognizer as a stray word. The gain falls at once and rises by at most
// the whole lift in 5 ms, so the switch makes no click.
constexpr float kRoomFrameMargin = 3.0F;
constexpr std::size_t kFrameSamples = 160;
constexpr float kRisePerSample = (kMostLift - 1.0F) / 80.0F;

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
    const float roomFrameRms = roomKnown ? kRoomFrameMargin * quietestChunkRms_ : 0.0F;
    const float roomFrameGain = peak > 0 ? std::min(1.0F, kCeiling / peak) : 1.0F;

    std::vector<float> out(count);
    float applied = appliedGain_;
    for (std::size_t frame = 0; frame < count; frame += kFrameSamples) {
        const std::size_t end = std::min(count, frame + kFrameSamples);
        double frameSquares = 0;
        for (std::size_t index = frame; index < end; ++index) {
            frameSquares += static_cast<double>(samples[index]) * samples[index];
        }
        const bool roomFrame =
            frameSquares < static_cast<double>(roomFrameRms) * roomFrameRms * static_cast<double>(end - frame);
        for (std::size_t index = frame; index < end; ++index) {
            const float chunkGain = index < ramp ? start + static_cast<float>(index + 1) * step : target;
            applied = std::min(roomFrame ? roomFrameGain : chunkGain, applied + kRisePerSample);
            out[index] = std::clamp(samples[index] * applied, -kCeiling, kCeiling);
        }
    }
    appliedGain_ = applied;
    currentGain_ = target;
    return out;
}

}  // namespace rizi::audio
