#pragma once

// Where each speaker's turns begin and end, frame by frame: every speaker gets a model (one
// full-covariance Gaussian over its frames), and a Viterbi pass gives every voiced frame to the
// speaker whose model explains it and its neighbours best. Repeated until the assignment settles.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "features.hpp"
#include "thresholds.hpp"

namespace tessaphon {

// The voiced frames of all stretches of speech in time order, and where a pause lies before one.
struct SpeechFrames {
    std::vector<std::size_t> frames;
    std::vector<std::uint8_t> afterPause;  // 1 where the frame opens a stretch
};

// `speakers`: one speaker per voiced frame, numbered from 0 (at most 255 speakers). Returns the
// speakers after resegmentation; a speaker left with less than the smallest speaker's speech is
// dropped and its frames go to the others, so some numbers may no longer occur.
[[nodiscard]] std::vector<std::uint32_t> resegment(const FrameFeatures& features, const SpeechFrames& speech,
                                                   std::vector<std::uint32_t> speakers, const Thresholds& thresholds);

}  // namespace tessaphon
