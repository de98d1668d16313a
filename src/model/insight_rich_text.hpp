#pragma once

// Card text with bold and underline runs, stored inside a card's content as plain JSON.
// Offsets and lengths count UTF-16 code units, the unit of the text views that edit it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace rizi::model {

// Placed between the clinician's edited text and a newly generated text when a card holds both.
inline constexpr std::string_view kNewGenerationSeparator = "\n\n---------New generation\n\n";

// UTF-16 code units of UTF-8 text: 2 for a scalar beyond the basic plane, else 1.
[[nodiscard]] std::int64_t utf16Length(std::string_view text);

struct InsightRichText {
    struct Run {
        std::int64_t location = 0;
        std::int64_t length = 0;
        bool bold = false;
        bool underline = false;

        friend bool operator==(const Run&, const Run&) = default;
    };

    std::string text;
    std::vector<Run> runs;  // in the order produced; adjacent runs are not merged

    // The first text, the separator and the second text; the second text's runs move by the
    // length of the first two. The separator carries no run.
    [[nodiscard]] static InsightRichText appending(const InsightRichText& first, std::string_view separator,
                                                   const InsightRichText& second);

    // Inline Markdown read as text: the markers of inline syntax disappear, block syntax and
    // white space stay, and every stretch of strong emphasis becomes a bold run.
    [[nodiscard]] static InsightRichText fromMarkdownText(std::string_view markdown);

    // What follows `prefix` when the text begins with it and is longer; nothing otherwise. The
    // text is cut right after the prefix's bytes and the runs move back by its UTF-16 length, so
    // both count the same characters (a run inside the prefix is dropped, one across its end
    // shrinks). A prefix that ends inside a UTF-8 sequence of the text is no beginning of it.
    [[nodiscard]] static std::optional<InsightRichText> droppingPrefix(const InsightRichText& richText,
                                                                       std::string_view prefix);

    friend bool operator==(const InsightRichText&, const InsightRichText&) = default;
};

}  // namespace rizi::model

namespace rizi::json {

// {"text","runs"} and {"location","length","bold","underline"}, every key required.
template <>
struct Codec<model::InsightRichText::Run> {
    static Json encode(const model::InsightRichText::Run& run);
    static model::InsightRichText::Run decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::InsightRichText> {
    static Json encode(const model::InsightRichText& richText);
    static model::InsightRichText decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
