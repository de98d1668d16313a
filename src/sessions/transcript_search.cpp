/*
 * Finds the transcript lines that contain a query and moves a selection through them, computing
 * the results afresh for each operation. The lines are not stored here: callers pass them in, so
 * after a change of query or lines the caller has to call `selectFirstResult` or
 * `keepSelectionAmongResults` itself. Setters store the new value before firing their signal, so
 * listeners read the new state.
 */
#include "sessions/transcript_search.hpp"

#include <algorithm>
#include <utility>

namespace rizi::sessions {

std::vector<Uuid> TranscriptSearchState::matches(std::span<const model::TranscriptItem> items, std::string_view query) {
    const std::string trimmed = trimmedSearchQuery(query);
    std::vector<Uuid> results;
    if (trimmed.empty()) return results;
    for (const model::TranscriptItem& item : items) {
        if (unicode::containsInsensitive(item.text, trimmed)) results.push_back(item.id);
    }
    return results;
}

std::vector<unicode::TextRange> TranscriptSearchState::highlightRanges(std::string_view text, std::string_view query) {
    return tile_board::transcriptHighlightRanges(text, query);
}

std::vector<Utf16Range> TranscriptSearchState::highlightUtf16Ranges(std::string_view text, std::string_view query) {
    return tile_board::transcriptHighlightUtf16Ranges(text, query);
}

void TranscriptSearchState::setQuery(std::string query) {
    if (query == query_) return;
    query_ = std::move(query);
    queryChanged();
}

void TranscriptSearchState::setSelectedResult(std::optional<Uuid> id) {
    if (id == selectedResult_) return;
    selectedResult_ = std::move(id);
    selectedResultChanged();
}

void TranscriptSearchState::setExpanded(bool expanded) {
    if (expanded != isExpanded_) {
        isExpanded_ = expanded;
        expandedChanged();
    }
    // Runs even when the state was already collapsed, so a leftover query is cleared too.
    // Listeners hear of the collapse first, then of the emptied query and selection.
    if (!expanded) resetForAnotherTranscript();
}

void TranscriptSearchState::resetForAnotherTranscript() {
    setQuery({});
    setSelectedResult(std::nullopt);
}

std::size_t TranscriptSearchState::position(std::span<const Uuid> results) const {
    if (!selectedResult_) return 0;
    const auto found = std::find(results.begin(), results.end(), *selectedResult_);
    return found == results.end() ? 0 : static_cast<std::size_t>(found - results.begin());
}

void TranscriptSearchState::step(std::span<const model::TranscriptItem> items, int delta) {
    const std::vector<Uuid> results = matches(items, query_);
    if (results.empty()) return;
    const auto count = static_cast<std::int64_t>(results.size());
    // Index 0 also stands for no selection. With three results, -1 from index 0 gives (-1 % 3 + 3)
    // % 3 = 2, the last one, and +1 from index 2 gives 0.
    const auto current = static_cast<std::int64_t>(position(results));
    // Normalised for any delta, so a step never indexes outside the results.
    const std::int64_t next = ((current + delta) % count + count) % count;
    setSelectedResult(results[static_cast<std::size_t>(next)]);
    // Counted and signalled after the selection is set, so a view that scrolls on this signal
    // finds the new line. With a single result already selected, this is the only signal.
    ++navigationRequest_;
    navigationRequested();
}

void TranscriptSearchState::selectFirstResult(std::span<const model::TranscriptItem> items) {
    const std::vector<Uuid> results = matches(items, query_);
    setSelectedResult(results.empty() ? std::nullopt : std::optional<Uuid>(results.front()));
}

bool TranscriptSearchState::keepSelectionAmongResults(std::span<const model::TranscriptItem> items) {
    // A blank query has no results to compare with, so the selection is left as it is.
    if (!hasQuery()) return false;
    const std::vector<Uuid> results = matches(items, query_);
    if (selectedResult_ && std::find(results.begin(), results.end(), *selectedResult_) != results.end()) {
        return false;
    }
    setSelectedResult(results.empty() ? std::nullopt : std::optional<Uuid>(results.front()));
    return true;
}

}  // namespace rizi::sessions
