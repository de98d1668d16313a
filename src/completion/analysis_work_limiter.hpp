#pragma once

// The one limiter of heavy analysis work in the process: preparing a session's transcript for
// analysis and decoding the large stored data of sessions and clients. At most two such jobs run
// at once; the rest wait in arrival order. (Card generation keeps a limiter of its own.)

#include "base/work_limiter.hpp"

namespace rizi::completion {

inline constexpr std::size_t kAnalysisWorkSlots = 2;

// Made on first use, from any thread; never destroyed, so a permit may outlive static teardown.
[[nodiscard]] WorkLimiter& analysisWorkLimiter();

}  // namespace rizi::completion
