/*
 * Shows one transcript line as a label above a read-only text view and keeps its layout in step
 * with the text. The constructor and the setters store their value and run rebuild(), which fills
 * the document anew from the item, the live flag, the query and the colour scheme, marks the hits
 * and then calls placeParts(). Heights come from a copy of the document laid out at the asked
 * width; heightForWidth() and placeParts() share that measurement, so the height reported to a
 * layout and the height given to the text agree.
 */
#include "sessions/views/transcript_row.hpp"

#include <QAbstractTextDocumentLayout>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>
#include <utility>

#include "base/unicode.hpp"
#include "sessions/transcript_search.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::sessions {

namespace {

QString transcriptRowText(const std::string& text) {
    // The byte count is passed along, so a NUL inside the text does not cut it short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Ill-formed bytes read as U+FFFD before both the highlight search and Qt see the text, so the
// highlight offsets and the document's characters cannot drift apart.
std::string transcriptRowWellFormed(const std::string& text) {
    return unicode::isWellFormedUtf8(text) ? text : unicode::fromScalars(unicode::scalars(text));
}

}  // namespace

TranscriptRow::TranscriptRow(model::TranscriptItem item, bool isLive, std::string searchQuery, QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      isLive_(isLive),
      searchQuery_(std::move(searchQuery)),
      speaker_(new QLabel(this)),
      text_(new QTextEdit(this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    speaker_->setFont(ui_kit::systemFont(TranscriptRowStyle::kSpeakerFontSize, QFont::DemiBold));
    speaker_->setTextFormat(Qt::PlainText);

    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFrameShape(QFrame::NoFrame);
    // The row grows to its text's full height instead of scrolling, so both bars stay off; a bar
    // would also take width that textHeightFor() does not allow for.
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setAutoFillBackground(false);
    text_->viewport()->setAutoFillBackground(false);
    // Without a margin the text starts at the same left edge as the speaker label.
    text_->document()->setDocumentMargin(0);
    text_->setContextMenuPolicy(Qt::DefaultContextMenu);
    rebuild();
}

void TranscriptRow::setItem(model::TranscriptItem item) {
    // An equal item leaves the document alone; a rebuild replaces its text and so would drop the
    // person's selection.
    if (item == item_) return;
    item_ = std::move(item);
    rebuild();
}

void TranscriptRow::setLive(bool isLive) {
    if (isLive == isLive_) return;
    isLive_ = isLive;
    rebuild();
}

void TranscriptRow::setSearchQuery(std::string query) {
    if (query == searchQuery_) return;
    searchQuery_ = std::move(query);
    rebuild();
}

void TranscriptRow::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    rebuild();
}

// The document is made again from the item on every change; a line is short, and no edit of
// the person's lives in it (the text is read-only).
void TranscriptRow::rebuild() {
    speaker_->setText(transcriptRowText(item_.speaker));
    speaker_->setVisible(!isLive_);
    QPalette speakerPalette = speaker_->palette();
    speakerPalette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme_)));
    speaker_->setPalette(speakerPalette);

    const QFont font = ui_kit::systemFont(isLive_ ? TranscriptRowStyle::kLiveFontSize : TranscriptRowStyle::kFontSize);
    setFont(font);
    text_->setFont(font);
    QTextDocument& document = *text_->document();
    document.setDefaultFont(font);
    const std::string shown = transcriptRowWellFormed(item_.text);
    // Replacing the text also discards the old formats, so hits of an earlier query need no
    // clearing.
    document.setPlainText(transcriptRowText(shown));

    QTextCursor cursor(&document);
    // The whole document is selected because a text with line breaks has several blocks, and each
    // needs the spacing and colour.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(isLive_ ? TranscriptRowStyle::kLiveLineSpacing : TranscriptRowStyle::kLineSpacing,
                        QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(block);
    QTextCharFormat plain;
    plain.setForeground(ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
    cursor.mergeCharFormat(plain);

    QTextCharFormat hit;
    hit.setBackground(QColor(Qt::yellow));
    hit.setForeground(QColor(Qt::black));
    // Qt counts the final paragraph separator too: "hello" reports 6 characters, so length is 5. A
    // range at 3 of length 2 ends at 5 and is marked; one at 4 of length 2 ends at 6 and is
    // skipped.
    const int length = static_cast<int>(document.characterCount()) - 1;  // without the closing separator
    for (const Utf16Range& range : TranscriptSearchState::highlightUtf16Ranges(shown, searchQuery_)) {
        // A range outside the document (text Qt read differently) is skipped, not clamped.
        if (range.start < 0 || range.length <= 0 || range.start + range.length > length) continue;
        cursor.setPosition(static_cast<int>(range.start));
        cursor.setPosition(static_cast<int>(range.start + range.length), QTextCursor::KeepAnchor);
        // Merged after the plain colour so that it wins over it; black on yellow stays readable in
        // both colour schemes.
        cursor.mergeCharFormat(hit);
    }
    updateGeometry();
    // New text or a switch to live need not change the row's size, and then no resize event comes,
    // so the parts are placed here as well.
    placeParts();
}

int TranscriptRow::textHeightFor(int width) const {
    // Setting the width on the shown document would lay the visible text out again, so a copy is
    // measured. The width is kept at 1 or more because Qt takes -1 as "do not wrap". A fractional
    // height is rounded up, 37.2 to 38, so the last line is not cut.
    const std::unique_ptr<QTextDocument> measured(text_->document()->clone());
    measured->setTextWidth(std::max(width, 1));
    return static_cast<int>(std::ceil(measured->size().height()));
}

int TranscriptRow::heightForWidth(int width) const {
    int height = textHeightFor(width);
    // Must add up as placeParts() stacks the parts: a label 15 high, the spacing of 6 and a text
    // of 40 make 61.
    if (!isLive_) {
        height += speaker_->sizeHint().height() + static_cast<int>(TranscriptRowStyle::kSpacing);
    }
    return height;
}

// As wide as the line laid out without wrapping.
QSize TranscriptRow::sizeHint() const {
    const std::unique_ptr<QTextDocument> measured(text_->document()->clone());
    measured->setTextWidth(-1);
    int width = static_cast<int>(std::ceil(measured->idealWidth()));
    // A live row's label is hidden and does not widen it.
    if (!isLive_) width = std::max(width, speaker_->sizeHint().width());
    return {width, heightForWidth(width)};
}

QSize TranscriptRow::minimumSizeHint() const {
    // Lets a layout make the row narrower than its unwrapped line; the text then wraps.
    return {0, 0};
}

void TranscriptRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeParts();
}

void TranscriptRow::placeParts() {
    int top = 0;
    if (!isLive_) {
        const int speakerHeight = speaker_->sizeHint().height();
        speaker_->setGeometry(0, 0, width(), speakerHeight);
        top = speakerHeight + static_cast<int>(TranscriptRowStyle::kSpacing);
    }
    // The text fills what is left below the label but gets at least its measured height. In a row
    // 100 high with the text starting at 21, a text needing 40 gets 79, while one needing 90 gets
    // 90 and runs past the row's bottom until the row is made taller.
    text_->setGeometry(0, top, width(), std::max(textHeightFor(width()), height() - top));
}

}  // namespace rizi::sessions
