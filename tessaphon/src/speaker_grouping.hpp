#pragma once

// How many speakers there are, and which segments each one spoke: the first grouping's clusters,
// refined and merged while two of them are too alike to be two voices.

#include <cstddef>
#include <vector>

#include "segmentation.hpp"
#include "speaker_model.hpp"
#include "thresholds.hpp"

namespace tessaphon {

// `segments`: at least one voiced frame each, numbered as `models` numbers them; `first`: each
// segment's cluster in the first grouping. Returns each segment's speaker, numbered from 0
// without gaps.
[[nodiscard]] std::vector<std::size_t> groupSpeakers(const std::vector<Segment>& segments,
                                                     const std::vector<std::size_t>& first, const SpeakerModels& models,
                                                     const Thresholds& thresholds);

}  // namespace tessaphon
