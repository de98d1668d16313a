#pragma once

// Find-in-transcript for one session page: the query the person typed, the selected line and the
// rules every view of the search shares. A result is a whole transcript line, named by its id;
// several occurrences in one line make one result. Matching ignores case and diacritics (so
// "resume" finds "Résumé" and "RESUME") but not character width. The state lives on the main
// thread; each setter notifies only when the value really changes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/signal.hpp"
#include "base/unicode.hpp"
#include "base/uuid.hpp"
#include "model/transcript_values.hpp"
#include "tile_board/transcript_highlight.hpp"

namespace rizi::sessions {

// The text rules live with the board's transcript rows, which draw the same highlights.
using tile_board::trimmedSearchQuery;
using tile_board::Utf16Range;
using tile_board::utf16Ranges;

class TranscriptSearchState final {
public:
    TranscriptSearchState() = default;
    TranscriptSearchState(const TranscriptSearchState&) = delete;
    TranscriptSearchState& operator=(const TranscriptSearchState&) = delete;

    // Ids of the lines that contain the trimmed query, in the lines' order, once per line. Empty
    // for an empty or blank query.
    [[nodiscard]] static std::vector<Uuid> matches(std::span<const model::TranscriptItem> items,
                                                   std::string_view query);
    // Byte ranges of `text` to highlight: every occurrence of the trimmed query, left to right,
    // without overlap, covering the characters as written (a trailing accent included).
    [[nodiscard]] static std::vector<unicode::TextRange> highlightRanges(std::string_view text, std::string_view query);
    [[nodiscard]] static std::vector<Utf16Range> highlightUtf16Ranges(std::string_view text, std::string_view query);

    // What the person typed, untrimmed.
    [[nodiscard]] const std::string& query() const { return query_; }
    void setQuery(std::string query);
    [[nodiscard]] bool hasQuery() const { return !trimmedSearchQuery(query_).empty(); }

    [[nodiscard]] const std::optional<Uuid>& selectedResult() const { return selectedResult_; }
    void setSelectedResult(std::optional<Uuid> id);

    // True while the transcript is shown for reading; the search bar exists only then. Putting the
    // transcript away also empties the query and the selection, so the next reading starts fresh.
    [[nodiscard]] bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded);

    // Raised by one on every step to a result, also when the selection stays, so views scroll to
    // the selected line again. The value itself means nothing.
    [[nodiscard]] std::int64_t navigationRequest() const { return navigationRequest_; }

    // The board turned to another transcript: the query and the selection do not carry over.
    void resetForAnotherTranscript();

    // Index of the selected line among `results`; 0 when nothing or a line outside them is
    // selected.
    [[nodiscard]] std::size_t position(std::span<const Uuid> results) const;

    // Moves the selection by `delta` (-1 previous, +1 next) through the results of `items`,
    // wrapping at both ends. Nothing happens when there are no results.
    void step(std::span<const model::TranscriptItem> items, int delta);

    // The query changed: select its first result, or nothing when there is none.
    void selectFirstResult(std::span<const model::TranscriptItem> items);
    // The lines changed under a non-blank query: keep the selection while it is still a result,
    // else select the first result (or nothing) and return true, as the view then scrolls.
    bool keepSelectionAmongResults(std::span<const model::TranscriptItem> items);

    Signal<> queryChanged;
    Signal<> selectedResultChanged;
    Signal<> expandedChanged;
    Signal<> navigationRequested;

private:
    std::string query_;
    std::optional<Uuid> selectedResult_;
    bool isExpanded_ = false;
    std::int64_t navigationRequest_ = 0;
};

}  // namespace rizi::sessions
