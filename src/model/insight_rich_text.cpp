/*
 * Joins, creates and cuts text that carries formatting runs, keeping the runs in line with the
 * characters. The text is UTF-8 but runs are counted in UTF-16 units, so offsets go through
 * utf16Length and byte sizes are used only on the string itself. Appending shifts runs forward,
 * dropping a prefix clips them and shifts them back, and the field tables store both types as
 * JSON.
 */
#include "model/insight_rich_text.hpp"

#include <algorithm>

#include "base/inline_markdown.hpp"
#include "base/json_fields.hpp"
#include "base/unicode.hpp"

namespace rizi::model {

std::int64_t utf16Length(std::string_view text) {
    std::int64_t length = 0;
    for (char32_t scalar : unicode::scalars(text)) {
        // Scalars above U+FFFF take a surrogate pair in UTF-16: "a" followed by one emoji scalar
        // is five bytes of UTF-8 but has length 3.
        length += scalar > 0xFFFF ? 2 : 1;
    }
    return length;
}

InsightRichText InsightRichText::appending(const InsightRichText& first, std::string_view separator,
                                           const InsightRichText& second) {
    InsightRichText joined;
    joined.text.reserve(first.text.size() + separator.size() + second.text.size());
    joined.text.append(first.text).append(separator).append(second.text);
    joined.runs = first.runs;
    const std::int64_t shift = utf16Length(first.text) + utf16Length(separator);
    // Each run is copied, so second stays unchanged. After "ab" and a one-unit separator the shift
    // is 3, and a run at 0 moves to 3.
    for (Run run : second.runs) {
        run.location += shift;
        joined.runs.push_back(run);
    }
    return joined;
}

InsightRichText InsightRichText::fromMarkdownText(std::string_view markdown) {
    InsightRichText result;
    std::int64_t location = 0;
    for (const auto& span : markdown::parseInline(markdown)) {
        const std::int64_t length = utf16Length(span.text);
        if (span.strong) {
            result.runs.push_back(Run{location, length, true, false});
        }
        // Advances for plain spans too, since later runs count from the start of the text. "a
        // **b**" gives "a b" with one bold run at 2, length 1.
        location += length;
        result.text += span.text;
    }
    return result;
}

std::optional<InsightRichText> InsightRichText::droppingPrefix(const InsightRichText& richText,
                                                               std::string_view prefix) {
    const std::string_view text = richText.text;
    // A prefix equal to the whole text also gives nothing, so the result is never empty and the
    // index in the next check stays in range.
    if (!text.starts_with(prefix) || text.size() == prefix.size()) return std::nullopt;
    // A UTF-8 continuation byte right after the cut would split a character of the text.
    if ((static_cast<unsigned char>(text[prefix.size()]) & 0xC0) == 0x80) return std::nullopt;

    const std::int64_t cut = utf16Length(prefix);
    InsightRichText rest;
    rest.text = std::string(text.substr(prefix.size()));
    for (const Run& run : richText.runs) {
        const std::int64_t end = run.location + run.length;
        if (end <= cut) continue;
        // A run across the cut keeps its remaining part: with cut 3, a run at 1 of length 5 ends
        // at 6 and becomes location 0, length 3.
        const std::int64_t start = std::max(run.location, cut);
        rest.runs.push_back(Run{start - cut, end - start, run.bold, run.underline});
    }
    return rest;
}

}  // namespace rizi::model

namespace rizi::json {

using model::InsightRichText;

namespace {

using Run = InsightRichText::Run;

constexpr auto kRichTextRunFields = fields<Run>(required("location", &Run::location), required("length", &Run::length),
                                                required("bold", &Run::bold), required("underline", &Run::underline));

constexpr auto kRichTextFields =
    fields<InsightRichText>(required("text", &InsightRichText::text), required("runs", &InsightRichText::runs));

}  // namespace

Json Codec<Run>::encode(const Run& run) {
    return kRichTextRunFields.encode(run);
}

Run Codec<Run>::decode(const Json& node, DecodeContext& context) {
    return kRichTextRunFields.decode(node, context);
}

Json Codec<InsightRichText>::encode(const InsightRichText& richText) {
    return kRichTextFields.encode(richText);
}

InsightRichText Codec<InsightRichText>::decode(const Json& node, DecodeContext& context) {
    return kRichTextFields.decode(node, context);
}

}  // namespace rizi::json
