/*
 * Picks one child widget for a card's content when the view is built and fills the view's layout
 * with it. Blank text is ruled out first, then stored runs are preferred over checklist items, and
 * plain text goes to the Markdown widget. Runs and checklists share a text edit whose fixed height
 * follows its laid-out document.
 */
#include "card_library/views/insight_rich_text_view.hpp"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#include "base/unicode.hpp"
#include "card_library/views/insight_text_editor.hpp"
#include "ui_kit/views/markdown_text.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::card_library {
namespace {

// Read-only runs that grow with their text instead of scrolling inside the card.
class InsightFormattedText final : public QTextEdit {
public:
    InsightFormattedText(const model::InsightRichText& richText, ui_kit::ColorScheme scheme, QWidget* parent)
        : QTextEdit(parent) {
        setReadOnly(true);
        // Comes after setReadOnly, which picks interaction flags of its own and would drop
        // selection by keyboard.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        QPalette colours = palette();
        colours.setColor(QPalette::Text, ui_kit::toQColor(ui_kit::primaryForeground(scheme)));
        setPalette(colours);
        document()->setDocumentMargin(0);
        document()->setDefaultFont(ui_kit::systemFont(15));
        loadInsightRichText(*document(), richText);
        // Needs the text in place: the line spacing and the larger bullet mark are set block by
        // block. Sizes are merged in, so bold and underline from the load survive.
        applyInsightTypography(*document());
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this](const QSizeF& size) { setFixedHeight(static_cast<int>(std::ceil(size.height()))); });
    }

protected:
    // Width decides the wrapping and so the height, which is why the text width is set before the
    // size is read. Heights round up, 52.3 to 53, since a cut last line could not be scrolled to.
    // The resize that setFixedHeight causes keeps the width, so the height settles.
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        document()->setTextWidth(viewport()->width());
        setFixedHeight(static_cast<int>(std::ceil(document()->size().height())));
    }
};

}  // namespace

InsightRichTextView::InsightRichTextView(const model::InsightContent& content, ui_kit::ColorScheme scheme,
                                         QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto plain = content.plainText();
    QWidget* shown = nullptr;
    // Tested before the rich text and the items, so content holding only spaces or newlines gets
    // the label too.
    if (unicode::trimmingWhitespaceAndNewlines(plain).empty()) {
        auto* none = new QLabel(QStringLiteral("None."), this);
        QPalette colours = none->palette();
        // QLabel paints with WindowText, not the Text role that the text edit uses.
        colours.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme)));
        none->setPalette(colours);
        shown = none;
    } else if (content.richText) {
        shown = new InsightFormattedText(*content.richText, scheme, this);
    } else if (content.items) {
        shown = new InsightFormattedText(model::richTextFromMarkdown(content), scheme, this);
    } else {
        shown = new ui_kit::MarkdownText(plain, this);
        // The scheme's text colour, as the runs above have it: dark text on a dark card reads as nothing.
        QPalette colours = shown->palette();
        colours.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::primaryForeground(scheme)));
        colours.setColor(QPalette::Text, ui_kit::toQColor(ui_kit::primaryForeground(scheme)));
        shown->setPalette(colours);
    }
    shown->setObjectName(QStringLiteral("card-text"));
    layout->addWidget(shown);
}

}  // namespace rizi::card_library
