/*
 * Finds a query in a text as byte ranges and converts them to UTF-16 ranges for drawing.
 * transcriptHighlightUtf16Ranges chains the two steps.
 */
#include "tile_board/transcript_highlight.hpp"

#include <algorithm>

#include "model/insight_rich_text.hpp"

namespace rizi::tile_board {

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
        // Offsets past the end are cut to the text, because substr throws on a start beyond it.
        const std::size_t start = std::min(range.start, text.size());
        const std::size_t end = std::clamp(range.end, start, text.size());
        if (start >= countedBytes) {
            // Only the gap since the last range is counted. In UTF-8 "é ab" the bytes 3 to 5
            // follow two units, so the result is start 2, length 2.
            countedUnits += model::utf16Length(text.substr(countedBytes, start - countedBytes));
        } else {
            // A range that starts before the last end is counted from the beginning of the text
            // instead.
            countedUnits = model::utf16Length(text.substr(0, start));
        }
        const std::int64_t length = model::utf16Length(text.substr(start, end - start));
        converted.push_back({countedUnits, length});
        countedBytes = end;
        countedUnits += length;
    }
    return converted;
}

std::vector<unicode::TextRange> transcriptHighlightRanges(std::string_view text, std::string_view query) {
    const std::string trimmed = trimmedSearchQuery(query);
    if (trimmed.empty() || text.empty()) return {};
    return unicode::findAllInsensitive(text, trimmed);
}

std::vector<Utf16Range> transcriptHighlightUtf16Ranges(std::string_view text, std::string_view query) {
    return utf16Ranges(text, transcriptHighlightRanges(text, query));
}

}  // namespace rizi::tile_board
