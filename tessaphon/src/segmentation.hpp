#pragma once

// Cuts stretches of speech into segments that each hold one voice.

#include <cstddef>
#include <vector>

#include "features.hpp"
#include "full_gaussian.hpp"
#include "speech_activity.hpp"
#include "thresholds.hpp"

namespace tessaphon {

// Frames [first, end) of one voice, with the statistics of its voiced frames: entries
// [voicedFirst, voicedEnd) of all stretches' voiced frames laid end to end.
struct Segment {
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t voicedFirst = 0;
    std::size_t voicedEnd = 0;
    ScatterStatistics statistics;
};

[[nodiscard]] std::vector<Segment> segmentSpeech(const std::vector<SpeechStretch>& stretches,
                                                 const FrameFeatures& features, const Thresholds& thresholds);

}  // namespace tessaphon
