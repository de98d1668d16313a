/*
 * Checks how the plain text of an agreement or consent form is laid out on paper. Blank lines
 * split the text; the first block is the title, and each later one becomes a heading or body text
 * according to its first line. A title or heading keeps its first line as text and moves the
 * remaining lines into detail. The excerpt works on the same blocks but leaves out the title and
 * stops after two.
 */
#include "legal/legal_paper.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rizi::legal {
namespace {

using PaperKind = LegalPaperParagraph::Kind;

TEST(LegalPaper, TheExcerptSkipsTheTitleBlockAndTakesTwoParagraphs) {
    struct Case {
        const char* text;
        const char* excerpt;
    };
    // A text without a blank line is all title block, so its excerpt is empty. With three blocks
    // after the title, the third is dropped, and the two kept are joined again by a blank line. A
    // third line feed in a row stays at the start of the excerpt.
    const Case cases[] = {
        {"Business Associate Agreement\nEffective today", ""},
        {"", ""},
        {"Title\n\nOnly this", "Only this"},
        {"Title\n\nFirst\nline two\n\nSecond\n\nThird", "First\nline two\n\nSecond"},
        {"Title\n\n\nStarts with a line feed\n\nNext", "\nStarts with a line feed\n\nNext"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(legalPaperExcerpt(testCase.text), testCase.excerpt) << testCase.text;
    }
}

TEST(LegalPaper, ParagraphsAreClassifiedByTheirFirstLine) {
    const std::string at84(84, 'a');
    const std::string at85(85, 'a');
    // Each grapheme cluster of two scalars (e + combining acute) counts once.
    std::string accented84;
    // The result is 84 clusters but 168 code points and 252 UTF-8 bytes, so counting either of
    // those against the limit of 84 would wrongly make it body text.
    for (int index = 0; index < 84; ++index) accented84 += "e\u0301";
    struct Case {
        std::string paragraph;
        PaperKind kind;
        std::string text;
        std::optional<std::string> detail;
    };
    // A first line is a heading if it has at most 84 characters, contains no colon and does not
    // start with an underscore. Later lines are not tested, so a colon in the detail does no harm.
    // Body text keeps its line breaks and has no detail.
    const Case cases[] = {
        {"1. Definitions", PaperKind::heading, "1. Definitions", std::nullopt},
        {"Term and Termination\nThis agreement runs\nuntil either party ends it.", PaperKind::heading,
         "Term and Termination", "This agreement runs\nuntil either party ends it."},
        {"Signed by:\nThe Practice", PaperKind::body, "Signed by:\nThe Practice", std::nullopt},
        {"Notice: we keep records", PaperKind::body, "Notice: we keep records", std::nullopt},
        {"______________________\nSignature", PaperKind::body, "______________________\nSignature", std::nullopt},
        {"_Underlined", PaperKind::body, "_Underlined", std::nullopt},
        {at84, PaperKind::heading, at84, std::nullopt},
        {at85, PaperKind::body, at85, std::nullopt},
        {accented84, PaperKind::heading, accented84, std::nullopt},
        {at84 + "\nA colon later: is fine", PaperKind::heading, at84, "A colon later: is fine"},
        {"", PaperKind::heading, "", std::nullopt},
        {"\nafter a third line feed", PaperKind::heading, "", "after a third line feed"},
    };
    for (const auto& testCase : cases) {
        // The title in front moves the case to index 1, because paragraph 0 would be a title
        // whatever it says. The empty case shows that a separator at the very end still yields a
        // last, empty paragraph.
        const auto paragraphs = legalPaperParagraphs("Title\n\n" + testCase.paragraph);
        ASSERT_EQ(paragraphs.size(), 2U) << testCase.paragraph;
        const auto& paragraph = paragraphs[1];
        EXPECT_EQ(paragraph.id, 1);
        EXPECT_EQ(paragraph.kind, testCase.kind) << testCase.paragraph;
        EXPECT_EQ(paragraph.text, testCase.text) << testCase.paragraph;
        EXPECT_EQ(paragraph.detail, testCase.detail) << testCase.paragraph;
    }
}

TEST(LegalPaper, TheFirstParagraphIsAlwaysTheTitleBlock) {
    const std::string longTitle(120, 'T');
    struct Case {
        std::string text;
        std::string title;
        std::optional<std::string> detail;
    };
    // The heading rules do not apply to the title block: a colon, 120 characters or a leading
    // underscore still give a title.
    const Case cases[] = {
        {"Client Consent", "Client Consent", std::nullopt},
        {"Agreement between: the Practice\nand the maker", "Agreement between: the Practice", "and the maker"},
        {longTitle, longTitle, std::nullopt},
        {"_Signature", "_Signature", std::nullopt},
        // No blank line anywhere: the whole text is the title block.
        {"Consent\nline one\nline two", "Consent", "line one\nline two"},
    };
    for (const auto& testCase : cases) {
        const auto paragraphs = legalPaperParagraphs(testCase.text);
        ASSERT_EQ(paragraphs.size(), 1U) << testCase.text;
        EXPECT_EQ(
            paragraphs[0],
            (LegalPaperParagraph{.id = 0, .kind = PaperKind::title, .text = testCase.title, .detail = testCase.detail}))
            << testCase.text;
    }
    const auto later = legalPaperParagraphs("Consent\n\nSigned:\n\nClient Consent");
    ASSERT_EQ(later.size(), 3U);
    EXPECT_EQ(later[2].id, 2);
    EXPECT_EQ(later[2].kind, PaperKind::heading) << "only paragraph 0 is the title block";
}

}  // namespace
}  // namespace rizi::legal
