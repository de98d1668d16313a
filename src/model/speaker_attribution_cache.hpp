#pragma once

// A session's transcript with speaker labels applied, with what it was computed from.

#include <optional>
#include <vector>

#include "model/transcript_values.hpp"

namespace rizi::model {

struct SpeakerAttributedTranscriptCache {
    std::vector<model::TranscriptItem> source;
    std::optional<model::Bytes> speakerData;
    std::vector<model::TranscriptItem> items;
};

}  // namespace rizi::model
