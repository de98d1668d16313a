/*
 * Cuts a verbatim legal text into what a card and a page show, both from the pieces paragraphTexts
 * yields, copied into strings so the results do not depend on the input staying alive.
 */
#include "legal/legal_paper.hpp"

#include "base/unicode.hpp"
#include "legal/legal_documents.hpp"

namespace rizi::legal {

std::string legalPaperExcerpt(std::string_view text) {
    const auto paragraphs = paragraphTexts(text);
    std::string excerpt;
    for (std::size_t index = 1; index < paragraphs.size() && index <= 2; ++index) {
        if (index > 1) excerpt += "\n\n";
        excerpt += paragraphs[index];
    }
    return excerpt;
}

// An empty first line passes all three tests, so a later paragraph that is empty or begins with a
// line feed becomes a heading with empty text.
bool isLegalPaperHeading(std::string_view firstLine) {
    return firstLine.find(':') == std::string_view::npos && !firstLine.starts_with('_') &&
           unicode::graphemeCount(firstLine) <= kLegalPaperHeadingMaxCharacters;
}

std::vector<LegalPaperParagraph> legalPaperParagraphs(std::string_view text) {
    std::vector<LegalPaperParagraph> paragraphs;
    for (const auto piece : paragraphTexts(text)) {
        LegalPaperParagraph paragraph;
        paragraph.id = static_cast<std::int64_t>(paragraphs.size());
        const auto lineEnd = piece.find('\n');
        const auto firstLine = piece.substr(0, lineEnd);
        if (paragraph.id == 0) {
            paragraph.kind = LegalPaperParagraph::Kind::title;
        } else if (isLegalPaperHeading(firstLine)) {
            paragraph.kind = LegalPaperParagraph::Kind::heading;
        }
        if (paragraph.kind == LegalPaperParagraph::Kind::body) {
            paragraph.text = std::string(piece);
        } else {
            paragraph.text = std::string(firstLine);
            // The line feed itself is dropped: a title, a line feed and two more lines give the
            // first line as text and the other two, still joined, as detail.
            if (lineEnd != std::string_view::npos) paragraph.detail = std::string(piece.substr(lineEnd + 1));
        }
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

}  // namespace rizi::legal
