/*
 * Loads the text of a legal document and lays it out as formatted blocks in a text browser.
 * loadLegalDocumentText turns a resource or disk file into one string, setContent splits that
 * string into paragraphs, and rebuild writes them into the QTextDocument. The parsed paragraphs
 * are kept, so a change of colour scheme can rebuild the text without reading or parsing again.
 */
#include "legal/views/legal_document_text.hpp"

#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "base/markdown.hpp"
#include "legal/views/legal_style.hpp"
#include "ui_kit/views/markdown_text.hpp"
#include "ui_kit/views/scroll_indicators.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

// The texts are compiled into this static library; nothing refers to them by name, so they are
// registered on first use.
static void registerLegalTexts() {
    // The macro declares an external function, so it has to be expanded at global scope; inside
    // rizi::legal the linker would look for a namespaced name.
    Q_INIT_RESOURCE(legal_texts);
}

namespace rizi::legal {
namespace {

using Kind = LegalParagraph::Kind;

QFont paragraphFont(Kind kind, const QFont& body) {
    switch (kind) {
        case Kind::title:
            return ui_kit::systemFont(LegalStyle::kTitleFontSize, QFont::Bold);
        case Kind::section:
            return ui_kit::systemFont(LegalStyle::kHeadlineFontSize, QFont::Bold);
        case Kind::subsection:
            return ui_kit::systemFont(LegalStyle::kSubheadlineFontSize, QFont::Bold);
        case Kind::body:
            break;
    }
    // Body text takes the caller's font. With no default label, the compiler can warn about a kind
    // that has no case.
    return body;
}

}  // namespace

std::string loadLegalDocumentText(LegalDocument document, const QString& root) {
    // The static initialiser runs once, and has to run before the file is opened: a path under
    // ":/legal" can't be found until the resources are registered.
    static const bool registered = (registerLegalTexts(), true);
    (void)registered;
    QFile file(root + QLatin1Char('/') + QString::fromStdString(resourceFileName(document)));
    if (!file.open(QIODevice::ReadOnly)) return documentText(std::nullopt);
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this check a cut-off document
    // would be shown as whole. An empty file is no error and passes on as an empty string.
    if (file.error() != QFileDevice::NoError) return documentText(std::nullopt);
    return documentText(bytes.toStdString());
}

LegalDocumentText::LegalDocumentText(const QFont& bodyFont, int padding, QWidget* parent)
    : QTextBrowser(parent), bodyFont_(bodyFont) {
    setObjectName(QStringLiteral("legalDocumentText"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setOpenLinks(false);  // links go through the web-address check instead
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(padding);
    ui_kit::applyScrollIndicators(*this, scheme_);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (markdown::isOpenableLinkAddress(url.toString(QUrl::FullyEncoded).toStdString())) {
            QDesktopServices::openUrl(url);
        }
    });
}

void LegalDocumentText::setContent(const std::string& content) {
    paragraphs_ = legalParagraphs(content);
    rebuild();
    // A new document is shown from its top.
    verticalScrollBar()->setValue(0);
}

void LegalDocumentText::setColorScheme(ui_kit::ColorScheme scheme) {
    // Rebuilding drops the reader's selection, so an unchanged scheme must not reach it.
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    ui_kit::applyScrollIndicators(*this, scheme_);
    // The colours are written into the character formats, so a repaint alone would keep the old
    // ones.
    rebuild();
}

void LegalDocumentText::rebuild() {
    const QColor ink = ui_kit::toQColor(ui_kit::primaryForeground(scheme_));
    const QColor link = ui_kit::toQColor(systemBlue(scheme_));
    const QString fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QTextDocument& text = *document();
    text.clear();
    text.setDefaultFont(bodyFont_);
    QTextCursor cursor(&text);
    bool first = true;
    for (const auto& paragraph : paragraphs_) {
        QTextBlockFormat block;
        // A later section gets kParagraphSpacing plus kSectionExtraSpace above it; a section that
        // comes first gets only the extra space.
        int above = first ? 0 : LegalStyle::kParagraphSpacing;
        if (paragraph.kind == Kind::section) above += LegalStyle::kSectionExtraSpace;
        block.setTopMargin(above);
        if (paragraph.kind == Kind::body)
            block.setLineHeight(LegalStyle::kBodyLineSpacing, QTextBlockFormat::LineDistanceHeight);
        const QFont font = paragraphFont(paragraph.kind, bodyFont_);
        QTextCharFormat plain;
        plain.setFont(font);
        plain.setForeground(ink);
        // A cleared document still holds one empty block. The first paragraph fills it, since
        // insertBlock would leave a blank line at the top.
        if (first) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(plain);
        } else {
            cursor.insertBlock(block, plain);
        }
        first = false;
        for (const auto& run : paragraph.runs) ui_kit::insertMarkdownRun(cursor, run, plain, link, fixedFamily);
    }
    // The view's own cursor moved along with the text inserted before it; back to the top, or
    // the view would scroll to the end to keep it in sight.
    setTextCursor(QTextCursor(&text));
}

}  // namespace rizi::legal
