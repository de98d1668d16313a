#pragma once

// Who spoke when: speech activity, cepstral features, change detection and clustering, turned
// into the turns document.

#include <cstddef>
#include <string>
#include <vector>

#include "thresholds.hpp"

namespace tessaphon {

struct SpeakerTurn {
    std::size_t speaker = 0;  // numbered from 0 in the order of first appearance
    double start = 0;         // seconds from the first sample
    double end = 0;
};

// `samples`: 16 kHz mono. May throw std::bad_alloc.
[[nodiscard]] std::vector<SpeakerTurn> diarize(const float* samples, std::size_t count, const Thresholds& thresholds);

// {"turns":[{"speaker":0,"time":{"start":0.52,"end":3.1}}, ...]}, times in milliseconds' precision.
[[nodiscard]] std::string turnsDocument(const std::vector<SpeakerTurn>& turns);

}  // namespace tessaphon
