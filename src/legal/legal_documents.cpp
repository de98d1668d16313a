/*
 * Turns the text of a legal document into paragraphs ready to display. The caller reads the file
 * named by resourceFileName and passes its bytes to documentText, which puts a notice in place of
 * missing or malformed text. legalParagraphs then splits the content at blank lines and sorts each
 * piece into a heading or body text.
 */
#include "legal/legal_documents.hpp"

#include "base/enum_table.hpp"
#include "base/inline_markdown.hpp"
#include "base/unicode.hpp"

namespace rizi::legal {
namespace {

struct Marker {
    std::string_view prefix;
    LegalParagraph::Kind kind;
};

// Tested in this order; "#### " and "#Word" match none and are body text.
constexpr Marker kHeadingMarkers[] = {
    {"# ", LegalParagraph::Kind::title},
    {"## ", LegalParagraph::Kind::section},
    {"### ", LegalParagraph::Kind::subsection},
};

constexpr auto kDocumentNames = enumTable<LegalDocument>({
    {LegalDocument::terms, "TERMS_OF_USE"},
    {LegalDocument::privacy, "PRIVACY_POLICY"},
});

}  // namespace

std::string_view rawValue(LegalDocument document) {
    return kDocumentNames.toRaw(document);
}

std::optional<LegalDocument> legalDocumentFromRawValue(std::string_view raw) {
    return kDocumentNames.fromRaw(raw);
}

std::string_view title(LegalDocument document) {
    switch (document) {
        case LegalDocument::terms:
            return "Terms of Service";
        case LegalDocument::privacy:
            return "Privacy Policy";
    }
    return {};
}

std::string resourceFileName(LegalDocument document) {
    return std::string(rawValue(document)) + ".md";
}

std::string unavailableDocumentText() {
    return "This document is unavailable. Please contact " + std::string(kLegalSupportAddress) + ".";
}

std::string documentText(const std::optional<std::string>& fileBytes) {
    if (!fileBytes || !unicode::isWellFormedUtf8(*fileBytes)) return unavailableDocumentText();
    return *fileBytes;
}

// The pieces are views into content, which must outlive them. "A\n\nB" gives "A" and "B", a third
// newline stays at the start of the next piece, and empty content gives one empty piece.
std::vector<std::string_view> paragraphTexts(std::string_view content) {
    std::vector<std::string_view> texts;
    std::size_t start = 0;
    while (true) {
        const auto end = content.find("\n\n", start);
        if (end == std::string_view::npos) {
            texts.push_back(content.substr(start));
            return texts;
        }
        texts.push_back(content.substr(start, end - start));
        start = end + 2;
    }
}

std::vector<LegalParagraph> legalParagraphs(std::string_view content) {
    std::vector<LegalParagraph> paragraphs;
    for (const auto piece : paragraphTexts(content)) {
        LegalParagraph paragraph;
        // Ids are positions in the document, counted from 0.
        paragraph.id = static_cast<std::int64_t>(paragraphs.size());
        paragraph.text = std::string(piece);
        for (const auto& marker : kHeadingMarkers) {
            // The space in each prefix keeps the levels apart: "## Scope" does not match "# ",
            // because its second character is "#".
            if (piece.starts_with(marker.prefix)) {
                paragraph.kind = marker.kind;
                paragraph.text = std::string(piece.substr(marker.prefix.size()));
                break;
            }
        }
        // Inline markup is parsed in body text only. A heading keeps its characters literally as
        // one run, and a bare "# " gets no run.
        if (paragraph.kind == LegalParagraph::Kind::body) {
            paragraph.runs = markdown::parseInlineRuns(paragraph.text);
        } else if (!paragraph.text.empty()) {
            paragraph.runs.push_back(markdown::MarkdownRun{.text = paragraph.text});
        }
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

}  // namespace rizi::legal
