#pragma once

// Which chip the facts board scrolls to when new suggestions arrive below what it shows: the
// suggestion chip whose bottom, placed at the bottom of the visible area, brings the most
// suggestion chips into view (ties go to the later one).

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/uuid.hpp"
#include "facts_board/fact_flow_layout.hpp"

namespace rizi::facts_board {

// `ids`: the chips in the order shown; `suggested`: the facts pending suggestions name;
// `frames`: the chips' frames in the scrolled content; `height`: the visible height. None
// without suggestion chips, without a visible height, or while a suggestion chip has no frame.
[[nodiscard]] std::optional<Uuid> revealTarget(const std::vector<Uuid>& ids, const std::set<Uuid>& suggested,
                                               const std::map<Uuid, FlowFrame>& frames, double height);

}  // namespace rizi::facts_board
