#pragma once

// Where a search query shows in a transcript line: every occurrence of the query (trimmed of
// white space and line breaks at both ends), left to right and without overlap, ignoring case and
// diacritics but not character width, covering the characters as written. The session page's
// search and the board's transcript rows share these rules.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.hpp"

namespace rizi::tile_board {

// The query as it is searched: trimmed of white space and line breaks at both ends. An empty
// result means there is no query.
[[nodiscard]] std::string trimmedSearchQuery(std::string_view query);

// A run of text in UTF-16 code units, the unit of the text widgets that draw it.
struct Utf16Range {
    std::int64_t start = 0;
    std::int64_t length = 0;

    friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

// The same runs counted in UTF-16 code units instead of bytes of `text`.
[[nodiscard]] std::vector<Utf16Range> utf16Ranges(std::string_view text, std::span<const unicode::TextRange> ranges);

// Byte ranges of `text` to highlight for `query`; none for a blank query or an empty text.
[[nodiscard]] std::vector<unicode::TextRange> transcriptHighlightRanges(std::string_view text, std::string_view query);
[[nodiscard]] std::vector<Utf16Range> transcriptHighlightUtf16Ranges(std::string_view text, std::string_view query);

}  // namespace rizi::tile_board
