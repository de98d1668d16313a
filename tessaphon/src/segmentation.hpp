#pragma once

// Cuts stretches of speech into segments that each hold one voice.

#include <cstddef>
#include <vector>

#include "features.hpp"
#include "gaussian_statistics.hpp"
#include "speech_activity.hpp"
#include "thresholds.hpp"

namespace tessaphon {

// Frames [first, end) of one voice, with the statistics of its voiced frames.
struct Segment {
    std::size_t first = 0;
    std::size_t end = 0;
    GaussianStatistics statistics;
};

[[nodiscard]] std::vector<Segment> segmentSpeech(const std::vector<SpeechStretch>& stretches,
                                                 const FrameFeatures& features, const Thresholds& thresholds);

}  // namespace tessaphon
