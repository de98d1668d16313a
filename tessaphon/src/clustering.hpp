#pragma once

// Groups segments by voice.

#include <cstddef>
#include <vector>

#include "segmentation.hpp"
#include "thresholds.hpp"

namespace tessaphon {

// The cluster of each segment; clusters are numbered from 0 by their first segment.
[[nodiscard]] std::vector<std::size_t> clusterSegments(const std::vector<Segment>& segments,
                                                       const Thresholds& thresholds);

}  // namespace tessaphon
