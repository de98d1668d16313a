#pragma once

// How recorded audio travels on: 16 kHz mono samples cut into chunks of 5120 (0.32 s), each with
// its loudness evened out for speech recognition. Both values belong to the recording's
// processing queue alone.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/date.hpp"

namespace rizi::audio {

struct AudioChunk {
    std::vector<float> samples;  // 5120, except a recording's last chunk
    double filePosition = 0;     // seconds recorded up to the END of this chunk, pauses left out
    Date timestamp;              // when the chunk was made
};

class AudioInferenceChunker final {
public:
    static constexpr std::size_t kChunkSampleCount = 5'120;

    AudioInferenceChunker() { pending_.reserve(2 * kChunkSampleCount); }

    // The whole chunks the new samples complete, in order.
    [[nodiscard]] std::vector<std::vector<float>> append(std::span<const float> samples);
    // What is left over, or nothing when nothing is.
    [[nodiscard]] std::optional<std::vector<float>> flush();

private:
    std::vector<float> pending_;
};

// Lifts speech towards an even loudness (an RMS of 0.063, at most six times) and never lets a
// sample past ±0.98. The gain falls at once for a louder chunk and rises over its first 0.1 s for
// a quieter one; near-silence brings it back to 1. A pause that holds only the room's own steady
// noise counts as near-silence too: lifted six times in every pause, that noise would sound to the
// recognizer like speech that never stops, and every turn would run into the next. For the same
// reason the room's level between words inside a lifted chunk is left as it is.
class TranscriptionAudioEnhancer final {
public:
    [[nodiscard]] std::vector<float> process(std::span<const float> samples);
    [[nodiscard]] float currentGain() const { return currentGain_; }

private:
    float currentGain_ = 1.0F;       // the chunk's gain
    float appliedGain_ = 1.0F;       // the gain given to the last sample, the room's frames kept at 1
    float quietestChunkRms_ = 0.0F;  // the recording's quietest chunk above near-silence; 0 before one
    float loudestChunkRms_ = 0.0F;
};

}  // namespace rizi::audio
