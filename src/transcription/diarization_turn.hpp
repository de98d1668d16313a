#pragma once

// One stretch of speech by one speaker, in seconds of the run's chunk stream from its first
// sample (paused time left out): the time base of the chunks' positions and of the recognizer's
// result and word times. Stored inside a session's speaker data.

#include <cstdint>

#include "base/json.hpp"

namespace rizi::transcription {

struct DiarizationTurn {
    double start = 0;
    double end = 0;
    std::int64_t speaker = 0;  // zero-based; the label is "Speaker " and speaker + 1
    friend bool operator==(const DiarizationTurn&, const DiarizationTurn&) = default;
};

}  // namespace rizi::transcription

namespace rizi::json {

// {"start","end","speaker"}, all three required.
template <>
struct Codec<transcription::DiarizationTurn> {
    static Json encode(const transcription::DiarizationTurn& turn);
    static transcription::DiarizationTurn decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
