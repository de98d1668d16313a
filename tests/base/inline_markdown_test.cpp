#include "base/inline_markdown.hpp"

#include <gtest/gtest.h>
#include <md4c.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/character_reference.hpp"
#include "base/unicode.hpp"

// md4c, a CommonMark reader of whole documents, is the judge of our inline reader wherever a
// text is one plain paragraph to it: there both must give the same characters and the same
// strong stretches. What md4c cannot judge (block syntax and white space kept as typed) is
// checked against written expectations.

namespace rizi::markdown {
namespace {

// A reading written as its text with each strong stretch between ⟦ and ⟧; neighbouring strong
// stretches join, as they would in bold runs laid side by side.
class InlineMdReadingWriter {
public:
    void add(std::string_view text, bool strong) {
        if (text.empty()) return;
        if (strong != strong_) out_ += strong ? "⟦" : "⟧";
        strong_ = strong;
        out_ += text;
    }
    std::string finish() {
        if (strong_) out_ += "⟧";
        strong_ = false;
        return out_;
    }

private:
    std::string out_;
    bool strong_ = false;
};

std::string ourReading(std::string_view source) {
    InlineMdReadingWriter writer;
    for (const auto& span : parseInline(source)) writer.add(span.text, span.strong);
    return writer.finish();
}

struct InlineMdOracleState {
    InlineMdReadingWriter writer;
    int strongDepth = 0;
    int paragraphs = 0;
    bool otherBlock = false;
};

bool inlineMdIsAsciiPunctuation(char c) {
    return std::string_view("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").find(c) != std::string_view::npos;
}

bool inlineMdIsPunctuation(char32_t c) {
    return c < 0x80 ? inlineMdIsAsciiPunctuation(static_cast<char>(c)) : unicode::isPunctuation(c);
}

// Whether the character that ends at `end`, or starts at `start`, is punctuation.
bool inlineMdPunctuationBefore(std::string_view source, std::size_t end) {
    if (end == 0) return false;
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(source[start]) & 0xC0) == 0x80) --start;
    const auto before = unicode::scalars(source.substr(start, end - start));
    return !before.empty() && inlineMdIsPunctuation(before.back());
}

bool inlineMdPunctuationAt(std::string_view source, std::size_t start) {
    const auto after = unicode::scalars(source.substr(start, 4));
    return !after.empty() && inlineMdIsPunctuation(after.front());
}

// Whether a run of * or _ has punctuation on both sides. Such a run may both open and close, so
// CommonMark's rule of three applies to it; md4c applies that rule only to runs between letters
// and would pair, say, the runs of ")__(_x" that CommonMark leaves as text.
bool inlineMdHasPunctuationFlankedRun(std::string_view source) {
    for (std::size_t i = 0; i < source.size();) {
        const char c = source[i];
        if (c == '\\' && i + 1 < source.size() && inlineMdIsAsciiPunctuation(source[i + 1])) {
            i += 2;  // an escaped character is text
            continue;
        }
        if (c != '*' && c != '_') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < source.size() && source[end] == c) ++end;
        if (inlineMdPunctuationBefore(source, i) && inlineMdPunctuationAt(source, end)) return true;
        i = end;
    }
    return false;
}

// md4c's reading of a text that it takes for exactly one paragraph, else nothing. Its reader
// runs on whole documents: it trims a paragraph's outer white space and turns line ends into
// breaks, so texts with either are left to the written expectations. Raw HTML counts as its
// text; md4c leaves character references to its caller, so they count as the text our decoder
// gives them (a name it does not know stays as typed). Strikethrough is no CommonMark, and md4c's own
// tilde rules are looser than the flanking rules our reader shares with emphasis, so texts with
// a tilde are left out too, as are those where md4c bends the rule of three (above).
std::optional<std::string> oracleReading(std::string_view source) {
    if (source.empty() || source.find_first_of("\n\r~") != std::string_view::npos ||
        std::string_view(" \t").find(source.front()) != std::string_view::npos ||
        std::string_view(" \t").find(source.back()) != std::string_view::npos ||
        inlineMdHasPunctuationFlankedRun(source)) {
        return std::nullopt;
    }
    MD_PARSER parser{};
    parser.flags = 0;  // plain CommonMark, raw HTML recognised
    parser.enter_block = [](MD_BLOCKTYPE type, void*, void* data) {
        auto& state = *static_cast<InlineMdOracleState*>(data);
        if (type == MD_BLOCK_P) {
            ++state.paragraphs;
        } else if (type != MD_BLOCK_DOC) {
            state.otherBlock = true;
        }
        return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.enter_span = [](MD_SPANTYPE type, void*, void* data) {
        if (type == MD_SPAN_STRONG) ++static_cast<InlineMdOracleState*>(data)->strongDepth;
        return 0;
    };
    parser.leave_span = [](MD_SPANTYPE type, void*, void* data) {
        if (type == MD_SPAN_STRONG) --static_cast<InlineMdOracleState*>(data)->strongDepth;
        return 0;
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
        auto& state = *static_cast<InlineMdOracleState*>(data);
        std::string piece(text, size);
        if (type == MD_TEXT_ENTITY) {
            piece = decodeCharacterReference(piece.substr(1, piece.size() - 2)).value_or(piece);
        } else if (type == MD_TEXT_NULLCHAR) {
            piece = "\xEF\xBF\xBD";
        } else if (type == MD_TEXT_BR || type == MD_TEXT_SOFTBR) {
            state.otherBlock = true;
        }
        state.writer.add(piece, state.strongDepth > 0);
        return 0;
    };
    InlineMdOracleState state;
    if (md_parse(source.data(), static_cast<MD_SIZE>(source.size()), &parser, &state) != 0 || state.otherBlock ||
        state.paragraphs != 1) {
        return std::nullopt;
    }
    return state.writer.finish();
}

struct InlineMdCase {
    const char* source;
    const char* expected;
};

// Each of these is one paragraph to md4c, which must agree with the expectation too.
TEST(InlineMarkdown, InlineSyntaxReadsAsCommonMarkDoes) {
    const InlineMdCase cases[] = {
        {"Plan **now** please", "Plan ⟦now⟧ please"},
        {"*one* word and _another_", "one word and another"},
        {"__strong__ and ***both***", "⟦strong⟧ and ⟦both⟧"},
        {"**bold *and em* inside** *em **strong** em*", "⟦bold and em inside⟧ em ⟦strong⟧ em"},
        {"**a**b**c** **d** **e**", "⟦a⟧b⟦c⟧ ⟦d⟧ ⟦e⟧"},
        // Asterisks work inside words, underscores do not.
        {"intra**word**bold and snake_case_name and __init__", "intra⟦word⟧bold and snake_case_name and ⟦init⟧"},
        {"intra__word__bold _a_b *a*b", "intra__word__bold _a_b ab"},
        // Unmatched or space-flanked markers stay as typed.
        {"**unclosed and *also", "**unclosed and *also"},
        {"** not bold ** and a * b * c", "** not bold ** and a * b * c"},
        {"**a* and *b**", "a and b"},
        {"**edge**", "⟦edge⟧"},
        // Code spans hide markers; their outer space pair is trimmed.
        {"`**not bold**` and `` a`b `` and `unclosed", "**not bold** and a`b and `unclosed"},
        {"\\*\\*not\\*\\* bold, \\`not code`, a \\q b, a\\\\*b*", "**not** bold, `not code`, a \\q b, a\\b"},
        {"**bold \\** still** and **bold \\*\\* still**", "bold * still* and ⟦bold ** still⟧"},
        // A link keeps its text; brackets bind before emphasis; no links inside links.
        {"[**link** text](https://x.example \"t\") and [a](<b c>)", "⟦link⟧ text and a"},
        {"*[a*](x) and **a [b** c](x)", "*a* and **a b** c"},
        {"[a [b](x) c](y) and [ref][x] and [open", "[a b c](y) and [ref][x] and [open"},
        {"![alt *text*](i.png) and **[in bold](x)**", "alt text and ⟦in bold⟧"},
        {"<https://x.example/a_b_> and <me@x.example> and <not a link>",
         "https://x.example/a_b_ and me@x.example and <not a link>"},
        {"&amp; &copy; &#35; &#x1F600; &#0; &bogus; & x &", "& © # 😀 \xEF\xBF\xBD &bogus; & x &"},
        // Unicode text, and Unicode punctuation beside a marker.
        {"Grüße **für** dich, a **😀** b", "Grüße ⟦für⟧ dich, a ⟦😀⟧ b"},
        {"**«quoted»** but a**«b»**c", "⟦«quoted»⟧ but a**«b»**c"},
        {"a\xC2\xA0**b**\xC2\xA0"
         "c",
         "a\xC2\xA0⟦b⟧\xC2\xA0"
         "c"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.source);
        EXPECT_EQ(ourReading(testCase.source), testCase.expected);
        EXPECT_EQ(oracleReading(testCase.source), std::optional<std::string>(testCase.expected));
    }
}

// Model output is shown as plain text: a tag is text like any other, whatever it would do in a
// browser. md4c reports it as raw HTML, which counts as its text here.
TEST(InlineMarkdown, RawHtmlStaysLiteralText) {
    const InlineMdCase cases[] = {
        {"<b>bold</b> and <script>alert(1)</script>", "<b>bold</b> and <script>alert(1)</script>"},
        {"<img src=x onerror=\"alert(1)\"> <!-- note --> </p>", "<img src=x onerror=\"alert(1)\"> <!-- note --> </p>"},
        {"**<i>x</i>** and &lt;b&gt;", "⟦<i>x</i>⟧ and <b>"},
        // Markers inside a tag or comment are part of it, not emphasis.
        {"<a title=\"*a*\" data-b='**b**' c=_c_>*d*</a> <!-- *e* --> x <? *f* ?>",
         "<a title=\"*a*\" data-b='**b**' c=_c_>d</a> <!-- *e* --> x <? *f* ?>"},
        // Not tags, so read as text with markers.
        {"x <b *c*> and </a *b*> and <1a> *d*", "x <b c> and </a b> and <1a> d"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.source);
        EXPECT_EQ(ourReading(testCase.source), testCase.expected);
        EXPECT_EQ(oracleReading(testCase.source), std::optional<std::string>(testCase.expected));
    }
}

// Where md4c is no judge: strikethrough (one or two tildes, flanking as emphasis does, no run)
// and the rule of three for runs between punctuation, which CommonMark applies to any run that
// may both open and close.
TEST(InlineMarkdown, StrikethroughAndRuleOfThreeBetweenPunctuation) {
    const InlineMdCase cases[] = {
        {"~~struck~~ and ~one~ and ~~~three~~~ and ~~a~", "struck and one and ~~~three~~~ and ~~a~"},
        {"é]~.~😀 and a ~ b ~ c", "é]~.~😀 and a ~ b ~ c"},
        {")__(_`] and (*)**(", ")__(_`] and (*)**("},
        {"(**)**(", "(⟦)⟧("},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.source);
        EXPECT_EQ(ourReading(testCase.source), testCase.expected);
    }
}

// Block syntax and white space, which a whole-document reader would interpret, stay as typed.
TEST(InlineMarkdown, BlockSyntaxAndWhiteSpaceStayAsTyped) {
    const InlineMdCase cases[] = {
        {"# Heading **x**\n\n- item\n• **bullet**\n> quote\n1. one\n---",
         "# Heading ⟦x⟧\n\n- item\n• ⟦bullet⟧\n> quote\n1. one\n---"},
        {"Checklist\n• one\n• two\n", "Checklist\n• one\n• two\n"},
        {"* starred item * and * **a**", "* starred item * and * ⟦a⟧"},
        {"  leading\tand trailing  ", "  leading\tand trailing  "},
        {"    indented **code**\n\n\n  two blank lines", "    indented ⟦code⟧\n\n\n  two blank lines"},
        {"line  \nbreak and\r\nCRLF", "line  \nbreak and\r\nCRLF"},
        {"**across\nlines**", "⟦across\nlines⟧"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.source);
        EXPECT_EQ(ourReading(testCase.source), testCase.expected);
    }
}

// Texts built from a small alphabet of markers and letters, each judged by md4c where it is one
// paragraph to it. The generator is fixed, so a failure repeats. "<!--" is not in the alphabet:
// md4c still holds an older rule that a comment may not contain "--".
TEST(InlineMarkdown, GeneratedTextsReadAsCommonMarkDoes) {
    const std::vector<std::string_view> tokens = {"*",       "**",    "_",          "__",       "`",
                                                  "``",      "\\",    "[",          "](x)",     "![",
                                                  "]",       "a",     "b",          " ",        "é",
                                                  "😀",       "~",     "<b>",        "&amp;",    ".",
                                                  "(",       ")",     "](x \"t\")", "](<y z>)", "<http://x.y>",
                                                  "<a@b.c>", "&#35;", "&",          "«",        "»",
                                                  "\"",      "<",     ">",          "\t",       "<a b='",
                                                  "'>",      "</b>",  "-->",        "="};
    std::mt19937 engine(20261214);
    int compared = 0;
    std::vector<std::string> failures;
    for (int i = 0; i < 40000; ++i) {
        std::string source;
        const auto length = 1 + engine() % 10;
        for (std::size_t t = 0; t < length; ++t) source += tokens[engine() % tokens.size()];
        const auto oracle = oracleReading(source);
        if (!oracle) continue;
        ++compared;
        const auto ours = ourReading(source);
        if (ours != *oracle && failures.size() < 40) {
            failures.push_back("'" + source + "': ours '" + ours + "', CommonMark '" + *oracle + "'");
        }
    }
    EXPECT_GT(compared, 20000);  // the judge must not have excluded most of the sweep
    for (const auto& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
}  // namespace rizi::markdown
