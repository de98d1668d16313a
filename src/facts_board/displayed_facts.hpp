#pragma once

// What the facts board shows, in order: the client's saved facts, then the facts that pending
// suggestions propose to add. A saved fact that a pending update or removal names stays once, at
// its saved place, and carries that suggestion.

#include <optional>
#include <vector>

#include "model/client_fact.hpp"
#include "model/client_fact_review.hpp"

namespace rizi::facts_board {

struct DisplayedFact {
    model::ClientFact fact;
    // The first pending suggestion about this fact, if any.
    std::optional<model::ClientFactSuggestion> suggestion;
};

[[nodiscard]] std::vector<DisplayedFact> displayedFacts(const model::ClientFactReview& review);

}  // namespace rizi::facts_board
