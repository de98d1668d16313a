/*
 * Rich text is plain UTF-8 text plus style runs whose location and length count UTF-16 units, and
 * these tests guard that the two stay in step. They cover turning Markdown into text and runs,
 * joining two texts around a separator, cutting a prefix off, and the JSON form. Emoji and
 * combining marks appear throughout because bytes, units and visible characters differ there.
 */
#include "model/insight_rich_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace rizi::model {
namespace {

using TextRun = InsightRichText::Run;

TextRun bold(std::int64_t location, std::int64_t length) {
    return TextRun{location, length, true, false};
}

TEST(InsightRichTextTest, MarkdownBecomesPlainTextWithBoldRuns) {
    // Locations refer to the text after the markers are gone: in "Plan **now** please" the word
    // starts at unit 5, not 7. Inline syntax is removed, while block syntax, escaped or unclosed
    // markers and white space stay. Neighbouring bold stretches are not merged, so a nested
    // emphasis or the end of a link starts a new run.
    const struct {
        const char* markdown;
        const char* text;
        std::vector<TextRun> runs;
    } cases[] = {
        {"Plan **now** please", "Plan now please", {bold(5, 3)}},
        {"a **\U0001F600**", "a \U0001F600", {bold(2, 2)}},  // UTF-16 units
        {"__both__ ways", "both ways", {bold(0, 4)}},
        {"# Heading\n- item\n\u2022 bullet", "# Heading\n- item\n\u2022 bullet", {}},  // block syntax stays
        {"*word* and _word_", "word and word", {}},
        {"**a *b* c**", "a b c", {bold(0, 2), bold(2, 1), bold(3, 2)}},  // emphasis splits the bold stretch
        {"***x***", "x", {bold(0, 1)}},
        {"**[site](https://example.org) now**", "site now", {bold(0, 4), bold(4, 4)}},
        {"`**code**` **b**", "**code** b", {bold(9, 1)}},
        {"\\*\\*not bold\\*\\*", "**not bold**", {}},
        {"**unclosed and *odd", "**unclosed and *odd", {}},
        {"snake_case_name", "snake_case_name", {}},
        {"~~gone~~ **kept**", "gone kept", {bold(5, 4)}},
        {"[ref][x] and [text]", "[ref][x] and [text]", {}},
        {"AT&amp;T &#x1F600; &bogus;", "AT&T \U0001F600 &bogus;", {}},
        {"<https://example.org> **b**", "https://example.org b", {bold(20, 1)}},
        {"  two  spaces\n\nkept  ", "  two  spaces\n\nkept  ", {}},
        {"**a**\n\n\u2022 **b**", "a\n\n\u2022 b", {bold(0, 1), bold(5, 1)}},
    };
    for (const auto& c : cases) {
        const auto rich = InsightRichText::fromMarkdownText(c.markdown);
        EXPECT_EQ(rich.text, c.text) << c.markdown;
        EXPECT_EQ(rich.runs, c.runs) << c.markdown;
    }
}

// Runs of the second text move by the first text plus the separator: 2 + 27 = 29, and two more
// letters make a total of 31 units.
TEST(InsightRichTextTest, AppendingShiftsTheSecondRunsPastTheSeparator) {
    const InsightRichText first{"ab", {bold(0, 2)}};
    const InsightRichText second{"cd", {bold(0, 1)}};
    const auto joined = InsightRichText::appending(first, kNewGenerationSeparator, second);
    EXPECT_EQ(utf16Length(joined.text), 31);
    EXPECT_EQ(joined.text, std::string("ab") + std::string(kNewGenerationSeparator) + "cd");
    EXPECT_EQ(joined.runs, (std::vector<TextRun>{bold(0, 2), bold(29, 1)}));

    // One emoji is four bytes and a single code point but two UTF-16 units, so a shift of 2 shows
    // which of them is counted.
    const InsightRichText emoji{"\U0001F600", {}};
    EXPECT_EQ(InsightRichText::appending(emoji, "", second).runs, (std::vector<TextRun>{bold(2, 1)}));
}

TextRun underlineRun(std::int64_t location, std::int64_t length) {
    return TextRun{location, length, false, true};
}

TEST(InsightRichTextTest, DroppingAPrefixCutsTheTextAndMovesTheRunsAlike) {
    // Each run loses what lies inside the prefix and moves left by the prefix's length in units.
    // Cutting "abc" turns bold(0, 5) into bold(0, 2), and a run left with no length disappears.
    // There is no result at all when the text does not start with the prefix, when nothing would
    // remain, or when the cut falls inside an encoded character.
    const struct {
        const char* name;
        InsightRichText rich;
        const char* prefix;
        std::optional<InsightRichText> rest;
    } cases[] = {
        {"runs across the cut shrink", {"abcdefgh", {bold(0, 5)}}, "abc", InsightRichText{"defgh", {bold(0, 2)}}},
        {"runs inside the prefix go, order and flags stay",
         {"abcdefgh", {underlineRun(6, 2), bold(0, 3), TextRun{3, 1, true, true}}},
         "abc",
         InsightRichText{"defgh", {underlineRun(3, 2), TextRun{0, 1, true, true}}}},
        {"the whole text", {"abc", {bold(0, 3)}}, "abc", std::nullopt},
        {"not its beginning", {"abcdefgh", {bold(0, 5)}}, "abd", std::nullopt},
        {"longer than the text", {"ab", {}}, "abc", std::nullopt},
        {"empty prefix", {"ab", {bold(1, 1)}}, "", InsightRichText{"ab", {bold(1, 1)}}},
        // An emoji outside the basic plane is two units, a combining mark its own unit: the
        // prefix is 4 units but 2 characters, and the runs must land on the same letters.
        {"surrogate pair and combining mark in the prefix",
         {"e\u0301\U0001F600abc", {bold(4, 2), underlineRun(2, 3), bold(0, 2)}},
         "e\u0301\U0001F600",
         InsightRichText{"abc", {bold(0, 2), underlineRun(0, 1)}}},
        {"emoji after the cut", {"ab\U0001F600c", {bold(2, 3)}}, "ab", InsightRichText{"\U0001F600c", {bold(0, 3)}}},
        // Cut by bytes: a prefix ending before a combining mark leaves the mark, and its unit.
        {"prefix ends before a combining mark",
         {"xe\u0301y", {bold(2, 2)}},
         "xe",
         InsightRichText{"\u0301y", {bold(0, 2)}}},
        {"prefix ends inside a character", {"a\U0001F600", {}}, "a\xF0\x9F", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InsightRichText::droppingPrefix(c.rich, c.prefix), c.rest) << c.name;
    }
}

TEST(InsightRichTextTest, JsonNeedsTextAndRuns) {
    // The second run starts before the first, so an exact round trip also shows that runs are not
    // sorted on the way.
    constexpr const char* kRich =
        R"({"text":"Plan now","runs":[{"location":5,"length":3,"bold":true,"underline":false},)"
        R"({"location":0,"length":4,"bold":false,"underline":true}]})";
    const auto rich = json::decodeText<InsightRichText>(kRich);
    ASSERT_TRUE(rich) << rich.error().description();
    EXPECT_EQ(*json::encodeText(*rich), kRich);
    EXPECT_FALSE(json::decodeText<InsightRichText>(R"({"text":"x"})"));
    // A run has to name both flags; a missing underline is an error, not false.
    EXPECT_FALSE(json::decodeText<InsightRichText>(R"({"text":"x","runs":[{"location":0,"length":1,"bold":true}]})"));
}

}  // namespace
}  // namespace rizi::model
