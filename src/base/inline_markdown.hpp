#pragma once

// Inline Markdown (CommonMark inlines plus strikethrough) read into styled text. Block syntax
// is not interpreted: headings, list markers and line breaks stay in the text as written.

#include <string>
#include <string_view>
#include <vector>

#include "base/markdown.hpp"

namespace rizi::markdown {

// A maximal stretch of text whose inline styles are all the same. Two neighbouring spans
// differ in some style (emphasis, code, link, ...), not necessarily in strong emphasis.
struct StyledSpan {
    std::string text;
    bool strong = false;

    friend bool operator==(const StyledSpan&, const StyledSpan&) = default;
};

[[nodiscard]] std::vector<StyledSpan> parseInline(std::string_view source);

// The same reading with every inline style kept. A link keeps its address only when it may be
// opened (http or https with a host); an image reads as its alt text.
[[nodiscard]] std::vector<MarkdownRun> parseInlineRuns(std::string_view source);

}  // namespace rizi::markdown
