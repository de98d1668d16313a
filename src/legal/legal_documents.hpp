#pragma once

// The two documents every account accepts at sign-in, the Terms of Service and the Privacy
// Policy. They ship with the program as UTF-8 text resources named after their raw values, in a
// small paragraph format: paragraphs are separated by a blank line; one that begins with "# ",
// "## " or "### " is a title, a section heading or a subsection heading (shown verbatim, further
// lines included); every other paragraph is body text whose inline Markdown (emphasis, strong,
// code, links) is read. There is no other block syntax: lists and quotes stay as typed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/markdown.hpp"

namespace rizi::legal {

enum class LegalDocument { terms, privacy };

inline constexpr LegalDocument kLegalDocuments[] = {LegalDocument::terms, LegalDocument::privacy};

// The resource name, also the document's identity: "TERMS_OF_USE", "PRIVACY_POLICY".
[[nodiscard]] std::string_view rawValue(LegalDocument document);
// No document for any other text.
[[nodiscard]] std::optional<LegalDocument> legalDocumentFromRawValue(std::string_view raw);
// "Terms of Service", "Privacy Policy".
[[nodiscard]] std::string_view title(LegalDocument document);
// The resource's file name: the raw value with the extension "md".
[[nodiscard]] std::string resourceFileName(LegalDocument document);

inline constexpr std::string_view kLegalSupportAddress = "support@rizi-divirur.example";
// "This document is unavailable. Please contact <support address>."
[[nodiscard]] std::string unavailableDocumentText();

// What a document shows, from its resource's bytes: the text when there is a file and it is
// UTF-8, otherwise the unavailable sentence. Never fails and logs nothing.
[[nodiscard]] std::string documentText(const std::optional<std::string>& fileBytes);

struct LegalParagraph {
    enum class Kind { title, section, subsection, body };

    std::int64_t id = 0;  // its place in the document, from 0
    Kind kind = Kind::body;
    std::string text;                         // without a heading's marker
    std::vector<markdown::MarkdownRun> runs;  // body text as read; a heading is one plain run

    friend bool operator==(const LegalParagraph&, const LegalParagraph&) = default;
};

// The texts between every pair of line feeds, nothing trimmed: empty paragraphs are kept, and
// one may begin with a line feed where three or more stand together. Both the sign-in documents
// and the practice's papers are split this way.
[[nodiscard]] std::vector<std::string_view> paragraphTexts(std::string_view content);

// The sign-in documents' paragraphs, split as paragraphTexts does.
[[nodiscard]] std::vector<LegalParagraph> legalParagraphs(std::string_view content);

}  // namespace rizi::legal
