/*
 * Checks how a legal document gets from its resource name to the paragraphs a viewer shows. A
 * document maps to a raw value and file name, documentText turns the loaded bytes into text or a
 * fallback sentence, and legalParagraphs splits that text at blank lines. Each paragraph gets a
 * kind from its leading characters and a list of styled runs. The tests share no state, so they
 * can run in any order.
 */
#include "legal/legal_documents.hpp"

#include <gtest/gtest.h>

namespace rizi::legal {
namespace {

using Kind = LegalParagraph::Kind;

TEST(LegalDocuments, RawValuesNameTheResources) {
    EXPECT_EQ(rawValue(LegalDocument::terms), "TERMS_OF_USE");
    EXPECT_EQ(rawValue(LegalDocument::privacy), "PRIVACY_POLICY");
    EXPECT_EQ(resourceFileName(LegalDocument::privacy), "PRIVACY_POLICY.md");
    EXPECT_EQ(title(LegalDocument::terms), "Terms of Service");
    EXPECT_EQ(title(LegalDocument::privacy), "Privacy Policy");
    EXPECT_EQ(legalDocumentFromRawValue("PRIVACY_POLICY"), LegalDocument::privacy);
    // The lookup is case-sensitive, and an unknown name gives nullopt rather than a default
    // document.
    EXPECT_EQ(legalDocumentFromRawValue("privacy_policy"), std::nullopt);
    EXPECT_EQ(legalDocumentFromRawValue("BusinessAssociateAgreement"), std::nullopt);
}

TEST(LegalDocuments, AMissingOrUnreadableDocumentReadsAsTheUnavailableSentence) {
    const std::string unavailable = "This document is unavailable. Please contact support@rizi-divirur.example.";
    EXPECT_EQ(documentText(std::nullopt), unavailable);
    EXPECT_EQ(documentText(std::string("Terms \xff\xfe")), unavailable) << "not UTF-8";
    EXPECT_EQ(documentText(std::string("# Terms\n\nCaf\u00e9")), "# Terms\n\nCaf\u00e9");
    // The fallback sentence takes the same route as a real document, so it has to come out as one
    // plain body paragraph.
    const auto paragraphs = legalParagraphs(unavailable);
    ASSERT_EQ(paragraphs.size(), 1U);
    EXPECT_EQ(paragraphs[0].kind, Kind::body);
}

TEST(LegalDocuments, ParagraphsAreClassifiedByTheirFirstCharacters) {
    struct Case {
        const char* source;
        Kind kind;
        const char* text;
    };
    // One to three hashes followed by a space make a heading, and that marker is removed from the
    // text. "#Word" lacks the space and "#### Four" has one hash too many, so both stay body text
    // with their hashes.
    const Case cases[] = {
        {"# Terms of Service", Kind::title, "Terms of Service"},
        {"## Your data", Kind::section, "Your data"},
        {"### Backups", Kind::subsection, "Backups"},
        {"## Two lines\nstay a heading", Kind::section, "Two lines\nstay a heading"},
        {"#Word", Kind::body, "#Word"},
        {"#### Four", Kind::body, "#### Four"},
        {"- a list item", Kind::body, "- a list item"},
        {"> a quote", Kind::body, "> a quote"},
        {"## **kept**", Kind::section, "**kept**"},
    };
    for (const auto& testCase : cases) {
        const auto paragraphs = legalParagraphs(testCase.source);
        ASSERT_EQ(paragraphs.size(), 1U) << testCase.source;
        EXPECT_EQ(paragraphs[0].kind, testCase.kind) << testCase.source;
        EXPECT_EQ(paragraphs[0].text, testCase.text) << testCase.source;
    }
    // A heading shows asterisks as typed; body text reads them.
    EXPECT_EQ(legalParagraphs("## **kept**")[0].runs, (std::vector<markdown::MarkdownRun>{{.text = "**kept**"}}));
    EXPECT_EQ(legalParagraphs("We **never** sell it, see [the page](https://example.org).")[0].runs,
              (std::vector<markdown::MarkdownRun>{{.text = "We "},
                                                  {.text = "never", .strong = true},
                                                  {.text = " sell it, see "},
                                                  {.text = "the page", .link = "https://example.org"},
                                                  {.text = "."}}));
    // The file link loses its target, and its label "d" joins the space before it into the single
    // run " d". The https link above keeps its target and a run of its own.
    EXPECT_EQ(legalParagraphs("a *b* `c` [d](file:///etc/passwd)")[0].runs,
              (std::vector<markdown::MarkdownRun>{{.text = "a "},
                                                  {.text = "b", .emphasis = true},
                                                  {.text = " "},
                                                  {.text = "c", .code = true},
                                                  {.text = " d"}}))
        << "a link that may not be opened is plain text";
}

TEST(LegalDocuments, ParagraphsSplitAtBlankLinesWithoutTrimming) {
    const auto texts = [](std::string_view source) {
        std::vector<std::string> result;
        for (const auto& paragraph : legalParagraphs(source)) result.push_back(paragraph.text);
        return result;
    };
    EXPECT_EQ(texts("a\n\nb"), (std::vector<std::string>{"a", "b"}));
    // Pairs of line feeds are consumed from the left: of three, two separate and the third starts
    // the next paragraph. Four make two separators with an empty paragraph between them.
    EXPECT_EQ(texts("a\n\n\nb"), (std::vector<std::string>{"a", "\nb"}));
    EXPECT_EQ(texts("a\n\n\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(texts(" a \nb\n"), (std::vector<std::string>{" a \nb\n"}));
    const auto paragraphs = legalParagraphs("# T\n\nx\n\ny");
    ASSERT_EQ(paragraphs.size(), 3U);
    // An id is the paragraph's zero-based position, so the third paragraph has id 2.
    EXPECT_EQ(paragraphs[2].id, 2);
}

}  // namespace
}  // namespace rizi::legal
