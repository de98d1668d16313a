#pragma once

// How a practice's legal document (the business associate agreement, the client consent form)
// is set on paper: the excerpt its card shows and the paragraphs of its page. The texts are
// shown verbatim; nothing in them is read as markup.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rizi::legal {

// The card's excerpt: the first paragraph (the document's title block) left out, the next two
// joined by a blank line. One paragraph gives an empty excerpt, two only the second.
[[nodiscard]] std::string legalPaperExcerpt(std::string_view text);

// The longest first line, in user-perceived characters, that still reads as a heading.
inline constexpr std::size_t kLegalPaperHeadingMaxCharacters = 84;

// A first line reads as a heading when it is short, has no colon (a label such as "Signed:"
// introduces what follows) and does not begin with an underscore (a signature line).
[[nodiscard]] bool isLegalPaperHeading(std::string_view firstLine);

struct LegalPaperParagraph {
    enum class Kind {
        title,    // paragraph 0, whatever it holds
        heading,  // a later paragraph whose first line reads as a heading
        body,     // any other paragraph, shown whole
    };

    std::int64_t id = 0;  // its place in the document, from 0
    Kind kind = Kind::body;
    // The title's or heading's first line; a body paragraph's whole text, line feeds included.
    std::string text;
    // A title's or heading's further lines joined by line feeds; none when it has one line.
    std::optional<std::string> detail;

    friend bool operator==(const LegalPaperParagraph&, const LegalPaperParagraph&) = default;
};

// The page's paragraphs: split at blank lines without trimming (paragraphTexts), each split
// into lines at single line feeds.
[[nodiscard]] std::vector<LegalPaperParagraph> legalPaperParagraphs(std::string_view text);

}  // namespace rizi::legal
