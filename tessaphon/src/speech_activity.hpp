#pragma once

// Where someone speaks: frame levels against a noise floor that follows the room.

#include <cstddef>
#include <vector>

#include "thresholds.hpp"

namespace tessaphon {

// One stretch of speech, frames [first, end). `voiced` lists its frames that were loud enough
// themselves (the rest are short pauses and hangover), which alone describe the voice.
struct SpeechStretch {
    std::size_t first = 0;
    std::size_t end = 0;
    std::vector<std::size_t> voiced;
};

[[nodiscard]] std::vector<SpeechStretch> findSpeech(const std::vector<float>& levels, const Thresholds& thresholds);

}  // namespace tessaphon
