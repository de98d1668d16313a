#pragma once

// A legal document on screen: its paragraphs (title, section and subsection headings, body
// text with its inline styles) in one read-only, selectable, scrolling text view, built with
// text formats, never from HTML. A link opens in the browser only when it is an http or https
// address. The document's file is read afresh each time it is shown.

#include <QString>
#include <QTextBrowser>

#include <string>

#include "legal/legal_documents.hpp"
#include "ui_kit/color.hpp"

namespace rizi::legal {

// Where the program keeps the documents: its own resources.
inline constexpr char kLegalDocumentsRoot[] = ":/legal";

// The text of `document` from the folder `root` (a resource path or a real folder), or the
// unavailable sentence.
[[nodiscard]] std::string loadLegalDocumentText(LegalDocument document, const QString& root = kLegalDocumentsRoot);

class LegalDocumentText final : public QTextBrowser {
    Q_OBJECT
public:
    // `bodyFont` is the inherited font of the place that shows it; `padding` lies inside the
    // scrolling area on every side.
    LegalDocumentText(const QFont& bodyFont, int padding, QWidget* parent = nullptr);

    void setContent(const std::string& content);
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] const std::vector<LegalParagraph>& paragraphs() const { return paragraphs_; }

private:
    void rebuild();

    QFont bodyFont_;
    std::vector<LegalParagraph> paragraphs_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

}  // namespace rizi::legal
