#include "sessions/transcript_search.hpp"

#include <algorithm>
#include <utility>

#include "model/insight_rich_text.hpp"

namespace rizi::sessions {

std::string trimmedSearchQuery(std::string_view query) {
    return unicode::trimmingWhitespaceAndNewlines(query);
}

std::vector<Utf16Range> utf16Ranges(std::string_view text, std::span<const unicode::TextRange> ranges) {
    std::vector<Utf16Range> converted;
    converted.reserve(ranges.size());
    // Ranges come left to right and never overlap, so one walk counts every offset.
    std::size_t countedBytes = 0;
    std::int64_t countedUnits = 0;
    for (const unicode::TextRange& range : ranges) {
        const std::size_t start = std::min(range.start, text.size());
        const std::size_t end = std::clamp(range.end, start, text.size());
        if (start >= countedBytes) {
            countedUnits += insights::utf16Length(text.substr(countedBytes, start - countedBytes));
        } else {
            countedUnits = insights::utf16Length(text.substr(0, start));
        }
        const std::int64_t length = insights::utf16Length(text.substr(start, end - start));
        converted.push_back({countedUnits, length});
        countedBytes = end;
        countedUnits += length;
    }
    return converted;
}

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
    const std::string trimmed = trimmedSearchQuery(query);
    if (trimmed.empty() || text.empty()) return {};
    return unicode::findAllInsensitive(text, trimmed);
}

std::vector<Utf16Range> TranscriptSearchState::highlightUtf16Ranges(std::string_view text, std::string_view query) {
    const std::vector<unicode::TextRange> ranges = highlightRanges(text, query);
    return utf16Ranges(text, ranges);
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
    const auto current = static_cast<std::int64_t>(position(results));
    // Normalised for any delta, so a step never indexes outside the results.
    const std::int64_t next = ((current + delta) % count + count) % count;
    setSelectedResult(results[static_cast<std::size_t>(next)]);
    ++navigationRequest_;
    navigationRequested();
}

void TranscriptSearchState::selectFirstResult(std::span<const model::TranscriptItem> items) {
    const std::vector<Uuid> results = matches(items, query_);
    setSelectedResult(results.empty() ? std::nullopt : std::optional<Uuid>(results.front()));
}

bool TranscriptSearchState::keepSelectionAmongResults(std::span<const model::TranscriptItem> items) {
    if (!hasQuery()) return false;
    const std::vector<Uuid> results = matches(items, query_);
    if (selectedResult_ && std::find(results.begin(), results.end(), *selectedResult_) != results.end()) {
        return false;
    }
    setSelectedResult(results.empty() ? std::nullopt : std::optional<Uuid>(results.front()));
    return true;
}

}  // namespace rizi::sessions
