#pragma once

// A practice legal document as a PDF of US Letter pages: the title, headings and paragraphs of
// its text (read as the paper page reads them), a running header and page numbers, with page
// breaks that move a heading off the foot of a page and keep the acceptance record and the
// consent form's signature block in one piece. The look follows the text itself: the agreement,
// the consent form (serif title, green headings, no running header) or anything else.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "legal/practice_legal_documents.hpp"

class QWidget;

namespace rizi::legal {

inline constexpr std::string_view kPdfCreationErrorText = "The PDF could not be created. Please try again.";

namespace practice_legal_pdf {

// The PDF file's bytes.
[[nodiscard]] Result<QByteArray, PracticeLegalError> render(std::string_view text);

// "Rizi Divirur - BAA.pdf", "Rizi Divirur - Client Consent.pdf".
[[nodiscard]] QString suggestedFileName(PracticeLegalDocument::Kind kind);

// Writes the document's PDF to `path` whole or not at all.
[[nodiscard]] Result<void, PracticeLegalError> save(const PracticeLegalDocument& document, const QString& path);

// Asks where to save with a file dialog opened with open() (no nested event loop) and saves
// there; `done` gets the outcome, success also when the user cancelled.
void download(QWidget* parent, const PracticeLegalDocument& document,
              std::function<void(Result<void, PracticeLegalError>)> done);

}  // namespace practice_legal_pdf
}  // namespace rizi::legal
