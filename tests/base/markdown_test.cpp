/*
 * Checks how Markdown text becomes a flat list of blocks whose text is split into styled runs.
 * Most tests call the static parse and reduce the result with describe() or ids(), so that layout
 * and identity are compared separately; styles and links are read from the runs themselves.
 * Removal of an outer Markdown fence is tested alone and then through parse. The last test keeps
 * one MarkdownCache and counts its parses, so there the order of the calls matters.
 */
#include "base/markdown.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace rizi::markdown {
namespace {

// One line per block: its place in the document and its plain text.
std::string describe(const MarkdownBlock& block) {
    // Parts appear in a fixed order and only when set, so a quoted list item reads as bullet, d1,
    // quote, bar, text. Styles and links are lost in plainText(), so a mistake in those does not
    // show here.
    std::string line;
    if (block.headingLevel) line += "h" + std::to_string(*block.headingLevel) + " ";
    if (block.marker) line += *block.marker + " ";
    if (block.listDepth > 0) line += "d" + std::to_string(block.listDepth) + " ";
    if (block.isQuote) line += "quote ";
    if (block.isCode) line += "code ";
    return line + "| " + block.plainText();
}

std::vector<std::string> describe(const std::vector<MarkdownBlock>& blocks) {
    std::vector<std::string> lines;
    for (const auto& block : blocks) lines.push_back(describe(block));
    return lines;
}

// Keeps document order, so comparing two results also compares which block has which id.
std::vector<std::int64_t> ids(const std::vector<MarkdownBlock>& blocks) {
    std::vector<std::int64_t> result;
    for (const auto& block : blocks) result.push_back(block.id);
    return result;
}

// Blank lines and indents carry meaning here. The two spaces before "second paragraph" keep it
// inside the item above, and the four before the inner fence place that code in the nested item.
constexpr const char* kNotes =
    "# Session notes\n"
    "\n"
    "Plain <img src=\"x.png\" onerror=\"alert(1)\"> and ![a chart](chart.png).\n"
    "\n"
    "- first\n"
    "  - nested\n"
    "- second\n"
    "\n"
    "  second paragraph\n"
    "\n"
    "1. one\n"
    "2. two\n"
    "   - inner bullet\n"
    "\n"
    "> quoted\n"
    "> - quoted item\n"
    "\n"
    "```python\n"
    "print(1)\n"
    "\n"
    "print(2)\n"
    "```\n"
    "\n"
    "- outer\n"
    "  - inner\n"
    "    ```\n"
    "    code in item\n"
    "    ```\n"
    "    after the code\n"
    "\n"
    "#### Small heading\n";

TEST(MarkdownBlocksTest, DocumentBecomesBlocksWithRawHtmlAsText) {
    const auto blocks = MarkdownCache::parse(kNotes);
    // The img tag stays as literal text, while the image is replaced by its alt text. The fenced
    // code keeps its inner blank line but loses the fences and the last newline.
    EXPECT_EQ(describe(blocks), (std::vector<std::string>{
                                    "h1 | Session notes",
                                    "| Plain <img src=\"x.png\" onerror=\"alert(1)\"> and a chart.",
                                    "\u2022 d1 | first",
                                    "\u2022 d2 | nested",
                                    "\u2022 d1 | second",
                                    "d1 | second paragraph",  // a later block of the item: no marker
                                    "1. d1 | one",
                                    "2. d1 | two",
                                    "\u2022 d2 | inner bullet",  // the innermost list decides
                                    "quote | quoted",
                                    "\u2022 d1 quote | quoted item",
                                    "code | print(1)\n\nprint(2)",
                                    "\u2022 d1 | outer",
                                    "\u2022 d2 | inner",
                                    "d2 code | code in item",
                                    "d2 | after the code",
                                    "h4 | Small heading",
                                }));
    // A set drops duplicates, so equal sizes mean that no two blocks share an id.
    const auto identities = ids(blocks);
    EXPECT_EQ(std::set<std::int64_t>(identities.begin(), identities.end()).size(), identities.size());
    EXPECT_GT(*std::min_element(identities.begin(), identities.end()), 0);
}

TEST(MarkdownBlocksTest, IdentitiesStayWhenTheTextIsReadAgainOrGrowsAtTheEnd) {
    const auto first = MarkdownCache::parse(kNotes);
    EXPECT_EQ(ids(MarkdownCache::parse(kNotes)), ids(first));

    // The sample already ends with a newline, so the one added here makes a blank line and the
    // paragraph becomes a block of its own.
    const auto grown = MarkdownCache::parse(std::string(kNotes) + "\nA new closing paragraph.\n");
    auto grownIds = ids(grown);
    ASSERT_EQ(grownIds.size(), first.size() + 1);
    // With the new block's id removed, the rest must equal the old list, which shows that text
    // added at the end does not renumber earlier blocks.
    grownIds.pop_back();
    EXPECT_EQ(grownIds, ids(first));

    // Rewording a block keeps every identity; only its text changes.
    const auto reworded = MarkdownCache::parse("# Other title\n\nOther words\n\n- x\n");
    // Both texts have the same shape, a heading, a paragraph and a one-item list, so ids derived
    // from the words would differ here.
    EXPECT_EQ(ids(reworded), ids(MarkdownCache::parse("# Title\n\nWords\n\n- y\n")));
}

TEST(MarkdownBlocksTest, InlineStylesStayOnTheRunsOfOneBlock) {
    // The first line ends without trailing spaces, a soft break; the second ends with two, a hard
    // break that must survive as a newline.
    const auto blocks = MarkdownCache::parse(
        "Say **bold**, *it*, `a*b`, ~~gone~~, AT&amp;T &bogus; [**web**](https://example.org/?a=1&amp;b=2)\n"
        "and [script](javascript:alert(1))  \nbroken");
    ASSERT_EQ(blocks.size(), 1U);
    // Neighbouring pieces of equal style form one run: the decoded ampersand and the unknown
    // entity, left as written, share a run with the text around them. The last run likewise joins
    // the soft break, the label of the refused link and the hard break. Entities are decoded in
    // the link address too.
    EXPECT_EQ(blocks[0].text, (std::vector<MarkdownRun>{
                                  {.text = "Say "},
                                  {.text = "bold", .strong = true},
                                  {.text = ", "},
                                  {.text = "it", .emphasis = true},
                                  {.text = ", "},
                                  {.text = "a*b", .code = true},
                                  {.text = ", "},
                                  {.text = "gone", .strikethrough = true},
                                  {.text = ", AT&T &bogus; "},
                                  {.text = "web", .strong = true, .link = "https://example.org/?a=1&b=2"},
                                  {.text = " and script\nbroken"},  // soft break reads as a space
                              }));
}

TEST(MarkdownBlocksTest, OnlyWebAddressesStayLinks) {
    const struct {
        const char* source;
        const char* link;  // empty: plain text
    } cases[] = {
        {"[a](https://example.org)", "https://example.org"},
        {"[a](http://example.org/path?q=1#part)", "http://example.org/path?q=1#part"},
        {"[a](HTTPS://EXAMPLE.ORG)", "HTTPS://EXAMPLE.ORG"},
        {"<https://example.org/auto>", "https://example.org/auto"},
        {"[a](javascript:alert(1))", ""},
        {"[a](file:///etc/passwd)", ""},
        {"[a](mailto:someone@example.org)", ""},
        {"<someone@example.org>", ""},
        {"[a](ftp://example.org)", ""},
        {"[a](data:text/html,hi)", ""},
        {"[a](/relative/page)", ""},
        {"[a](www.example.org)", ""},
        {"[a](https://)", ""},
        {"[a](ssh://example.org)", ""},
    };
    for (const auto& c : cases) {
        const auto blocks = MarkdownCache::parse(c.source);
        ASSERT_EQ(blocks.size(), 1U) << c.source;
        // A refused link still leaves its label as one plain run, so the text does not vanish with
        // the address.
        ASSERT_EQ(blocks[0].text.size(), 1U) << c.source;
        EXPECT_EQ(blocks[0].text[0].link, c.link) << c.source;
    }
}

TEST(MarkdownBlocksTest, AMarkdownFenceAroundTheWholeTextIsRemoved) {
    // The opening fence must name md or markdown in any letter case, and the closing one must have
    // exactly three backticks. Space around the fences is ignored, but the content keeps its
    // indent. In the CR LF case the lines between the fences are empty, x and empty, which joined
    // by newlines give a newline, x and a newline. A fence with no line inside, or with text
    // before it, is left alone.
    const struct {
        const char* source;
        const char* stripped;
    } cases[] = {
        {"```md\n# H\n- item\n```", "# H\n- item"},
        {"\n  ```MarkDown\n  kept  \n```  \n", "  kept  "},
        {"```md\r\nx\r\n```", "\nx\n"},  // CR LF is two separators
        {"```md\u2028x\u2029```", "x"},
        {"```md\n```", "```md\n```"},
        {"```python\nx\n```", "```python\nx\n```"},
        {"```md\nx\n````", "```md\nx\n````"},
        {"intro\n```md\nx\n```", "intro\n```md\nx\n```"},
        {"  plain  ", "  plain  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MarkdownCache::stripMarkdownFence(c.source), c.stripped) << c.source;
    }
    // Without the removal, this whole text would come out as a single code block.
    EXPECT_EQ(describe(MarkdownCache::parse("```MD\n# H\n- item\n```")),
              (std::vector<std::string>{"h1 | H", "\u2022 d1 | item"}));
    EXPECT_EQ(describe(MarkdownCache::parse("```python\nx\n```")), (std::vector<std::string>{"code | x"}));
}

TEST(MarkdownBlocksTest, TheCacheParsesOnlyWhenTheTextChanges) {
    MarkdownCache cache;
    EXPECT_FALSE(cache.source());
    // Text of nothing but white space gives no blocks, yet it counts as a parse.
    EXPECT_TRUE(cache.blocks(" \n\t\n").empty());
    EXPECT_EQ(cache.parseCount(), 1);

    const auto* first = &cache.blocks("Hello");
    // The same address shows that the stored blocks are returned again, and the count of 2 below
    // confirms that the repeated text was not parsed.
    EXPECT_EQ(&cache.blocks("Hello"), first);
    EXPECT_EQ(cache.parseCount(), 2);
    // Text that merely extends the cached one is still a change and is parsed anew, raising the
    // count to 3.
    EXPECT_EQ(cache.blocks("Hello there").front().plainText(), "Hello there");
    EXPECT_EQ(cache.parseCount(), 3);
    EXPECT_EQ(cache.source(), "Hello there");
}

}  // namespace
}  // namespace rizi::markdown
