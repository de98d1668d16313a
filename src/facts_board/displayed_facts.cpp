/*
 * Joins saved facts and pending suggestions into one list, pairing each entry with a suggestion
 * through a linear search by fact id.
 */
#include "facts_board/displayed_facts.hpp"

#include <algorithm>

namespace rizi::facts_board {

std::vector<DisplayedFact> displayedFacts(const model::ClientFactReview& review) {
    const auto firstSuggestionFor = [&](const Uuid& id) -> std::optional<model::ClientFactSuggestion> {
        const auto found = std::find_if(review.suggestions.begin(), review.suggestions.end(),
                                        [&](const auto& suggestion) { return suggestion.fact.id == id; });
        if (found == review.suggestions.end()) return std::nullopt;
        return *found;
    };

    std::vector<DisplayedFact> shown;
    shown.reserve(review.facts.size() + review.suggestions.size());
    for (const auto& fact : review.facts) shown.push_back({fact, firstSuggestionFor(fact.id)});
    for (const auto& suggestion : review.suggestions) {
        // Updates and removals get no entry of their own; they show only through an entry that has
        // the same fact id.
        if (suggestion.kind != model::ClientFactSuggestion::Kind::add) continue;
        // Looked up by id again rather than attached directly, so two additions sharing an id both
        // carry the earlier suggestion.
        shown.push_back({suggestion.fact, firstSuggestionFor(suggestion.fact.id)});
    }
    return shown;
}

}  // namespace rizi::facts_board
