#pragma once

// Markdown text read into a column of blocks (headings, paragraphs, list items at their depth,
// quotes, code blocks), each with its inline runs. md4c does the reading with raw HTML off, so
// a tag in model output is shown as the text it is. Images show as their alt text, and a link
// keeps its address only when it is an http or https one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rizi::markdown {

// A stretch of a block's text with one set of inline styles.
struct MarkdownRun {
    std::string text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;
    std::string link;  // an http or https address, empty when the text is not a link

    friend bool operator==(const MarkdownRun&, const MarkdownRun&) = default;
};

struct MarkdownBlock {
    // The innermost block element the text belongs to (paragraph, heading, list paragraph, code
    // block, table cell), numbered in document order within one parse; 0 for text outside any.
    std::int64_t id = 0;
    std::vector<MarkdownRun> text;  // neighbouring runs always differ in some style
    std::optional<std::int64_t> headingLevel;
    // "•" or "3." before the first block of a list item; absent on its later blocks.
    std::optional<std::string> marker;
    std::int64_t listDepth = 0;
    bool isQuote = false;
    bool isCode = false;

    [[nodiscard]] std::string plainText() const;

    friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

// One view's memory of its last parse, so redrawing the same text does not parse again.
class MarkdownCache final {
public:
    // The blocks of `source`, parsed again only when it differs from the last source.
    const std::vector<MarkdownBlock>& blocks(std::string_view source);

    [[nodiscard]] const std::optional<std::string>& source() const { return source_; }
    [[nodiscard]] const std::vector<MarkdownBlock>& parsed() const { return parsed_; }
    [[nodiscard]] std::int64_t parseCount() const { return parseCount_; }

    // Never fails: should the reader give up, the whole text is one plain block.
    [[nodiscard]] static std::vector<MarkdownBlock> parse(std::string_view source);
    // A text wholly wrapped in a ```markdown (or ```md) fence is unwrapped; anything else is
    // returned as it is.
    [[nodiscard]] static std::string stripMarkdownFence(std::string_view source);

private:
    std::optional<std::string> source_;
    std::vector<MarkdownBlock> parsed_;
    std::int64_t parseCount_ = 0;
};

// Whether a link address may be opened: http and https addresses with a host, nothing else.
[[nodiscard]] bool isOpenableLinkAddress(std::string_view address);

}  // namespace rizi::markdown
