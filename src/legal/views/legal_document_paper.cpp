/*
 * Shows a legal text as one sheet of paper: a read-only text view laid over a painted page with a
 * shadow, letterhead and rule. setText() splits the text into paragraphs and rebuild() writes them
 * into the view's document. The geometry starts in paperRectFor(), which works out the sheet from
 * a width alone; size hints, text placement and painting share it, so they agree. The text height
 * behind it is cached for one width, and rebuild() must drop that value whenever the document
 * changes.
 */
#include "legal/views/legal_document_paper.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>

#include "legal/views/legal_paper_style.hpp"
#include "legal/views/legal_style.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::legal {
namespace {

using PaperStyle = LegalPaperStyle;
using PaperKind = LegalPaperParagraph::Kind;

// Used for measuring in letterheadHeight() and for drawing in paintEvent(), so the row fits the
// text painted in it.
QFont letterhead() {
    return letterheadFont(PaperStyle::kPageLetterheadFontSize, PaperStyle::kPageLetterheadTracking);
}

void fillDocument(QTextDocument& document, const std::vector<LegalPaperParagraph>& paragraphs) {
    document.clear();
    QTextCursor cursor(&document);
    const QFont body = ui_kit::systemFont(PaperStyle::kBodyFontSize);
    const QFont title = paperSerifFont(PaperStyle::kTitleFontSize);
    const QFont heading = ui_kit::systemFont(PaperStyle::kHeadingFontSize, QFont::DemiBold);
    const double spacing = PaperStyle::kBodyLineSpacing;
    for (const auto& paragraph : paragraphs) {
        // The paragraph with id 0 gets no gap above, so the text starts exactly at textTop(). The
        // others are set apart by the paragraph spacing.
        const auto above = paragraph.id == 0 ? std::nullopt : std::optional<double>(PaperStyle::kParagraphSpacing);
        const QString text = QString::fromStdString(paragraph.text);
        // Adds a paragraph's second block, if it has one, with its own smaller role: a title with
        // a detail becomes two blocks, the detail in body font with the title's gap passed for it.
        // Body paragraphs do not call this, so a detail on them is not shown.
        const auto detail = [&](double opacity, double gap) {
            if (paragraph.detail) {
                appendPaperBlock(cursor, QString::fromStdString(*paragraph.detail), body, paperInk(opacity), spacing,
                                 gap);
            }
        };
        switch (paragraph.kind) {
            case PaperKind::title:
                appendPaperBlock(cursor, text, title, paperInk(), spacing, above);
                detail(PaperStyle::kTitleDetailOpacity, PaperStyle::kTitleSpacing);
                break;
            case PaperKind::heading:
                appendPaperBlock(cursor, text, heading, paperInk(), spacing, above);
                detail(1.0, PaperStyle::kHeadingSpacing);
                break;
            case PaperKind::body:
                appendPaperBlock(cursor, text, body, paperInk(), spacing, above);
                break;
        }
    }
}

}  // namespace

LegalDocumentPaper::LegalDocumentPaper(std::string_view text, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("legalPaperText"));
    text_->setReadOnly(true);
    // Selected with the pointer and copied with the usual keys; no caret is shown on paper.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setFrameShape(QFrame::NoFrame);
    // The view is always as tall as its text: the reader's scroll area does the scrolling.
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    // Without this Qt adds a margin around the text, which would narrow the lines and shift them
    // from the letterhead's edges.
    text_->document()->setDocumentMargin(0);
    text_->setAutoFillBackground(false);
    text_->viewport()->setAutoFillBackground(false);
    // The paper is light in either scheme, so its selection is too.
    QPalette palette = text_->palette();
    // A clear base, together with the fills turned off above, lets the paper painted by this
    // widget show through the text view.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, paperInk());
    palette.setColor(QPalette::Highlight, ui_kit::toQColor(systemBlue(ui_kit::ColorScheme::light).withOpacity(0.25)));
    palette.setColor(QPalette::HighlightedText, paperInk());
    text_->setPalette(palette);
    // Last, because rebuild() fills and places text_, which must exist by then.
    setText(text);
}

void LegalDocumentPaper::setText(std::string_view text) {
    paragraphs_ = legalPaperParagraphs(text);
    rebuild();
}

// Room around the sheet for its blurred shadow. The shadow is shifted down, so the top needs less
// and the bottom more: with a reach of 30 and a drop of 8 that is 22 above and 38 below, still 60
// together.
QMarginsF LegalDocumentPaper::shadowRoom() {
    const double reach = ui_kit::blurMargin(PaperStyle::kPageShadowRadius);
    return {reach, reach - PaperStyle::kPageShadowDrop, reach, reach + PaperStyle::kPageShadowDrop};
}

QRectF LegalDocumentPaper::paperRect() const {
    return paperRectFor(width());
}

QRectF LegalDocumentPaper::paperRectFor(double width) const {
    const QMarginsF room = shadowRoom();
    // The sheet takes the width left between the shadow margins, up to its maximum. With margins
    // of 30, a width of 500 gives 440 if the maximum allows it, and a width under 60 gives 0
    // instead of a negative number.
    const double paperWidth = std::clamp(width - room.left() - room.right(), 0.0, PaperStyle::kPageMaxWidth);
    const double textWidth = std::max(0.0, paperWidth - 2 * PaperStyle::kPagePadding);
    // The height comes from the text and not from the widget, so a widget stretched taller does
    // not stretch the sheet.
    const double height = textTop() + textHeight(textWidth) + PaperStyle::kPagePadding;
    // Beyond the maximum width the sheet is not centred: it stays at the leading edge, which is
    // the right one in right-to-left layouts.
    const double left = layoutDirection() == Qt::RightToLeft ? width - room.right() - paperWidth : room.left();
    return {left, room.top(), paperWidth, height};
}

double LegalDocumentPaper::letterheadHeight() const {
    // The leaf and the name share one row, so the taller of the two sets its height.
    return std::max(QFontMetricsF(letterhead()).height(), PaperStyle::kPageLeafSize);
}

double LegalDocumentPaper::textTop() const {
    // Measured from the sheet's top edge, not the widget's. The sum repeats the order in which
    // paintEvent() draws: padding, letterhead, gap, rule, gap. A change to one needs the same
    // change in the other.
    return PaperStyle::kPagePadding + letterheadHeight() + PaperStyle::kPageSpacing + PaperStyle::kPageRuleHeight +
           PaperStyle::kPageSpacing;
}

double LegalDocumentPaper::textHeight(double textWidth) const {
    if (textWidth != measuredWidth_) {
        // Measures on a copy, because setting a text width on the live document would disturb the
        // layout the text view keeps for it.
        const std::unique_ptr<QTextDocument> copy(text_->document()->clone());
        copy->setTextWidth(textWidth);
        measuredHeight_ = paperTextHeight(*copy);
        // Holds a single width, so repeated calls while placing and painting at one size measure
        // once, and asking for another width measures again.
        measuredWidth_ = textWidth;
    }
    return measuredHeight_;
}

int LegalDocumentPaper::heightForWidth(int width) const {
    const QRectF paper = paperRectFor(width);
    // The sheet's bottom already includes the margin above it, so just the lower margin is added.
    // Rounding up keeps a fraction of a pixel from cutting the shadow.
    return static_cast<int>(std::ceil(paper.bottom() + shadowRoom().bottom()));
}

QSize LegalDocumentPaper::sizeHint() const {
    const QMarginsF room = shadowRoom();
    // The preferred width is a sheet at its full width with its shadow margins.
    const int width = static_cast<int>(std::ceil(PaperStyle::kPageMaxWidth + room.left() + room.right()));
    return {width, heightForWidth(width)};
}

QSize LegalDocumentPaper::minimumSizeHint() const {
    const QMarginsF room = shadowRoom();
    const int width = static_cast<int>(std::ceil(2 * PaperStyle::kPagePadding + room.left() + room.right()));
    return {width, heightForWidth(width)};
}

void LegalDocumentPaper::rebuild() {
    fillDocument(*text_->document(), paragraphs_);
    // No real width is negative, so -1 forces a new measurement. It must come before placeText(),
    // which would otherwise work with the height of the old text.
    measuredWidth_ = -1;
    updateGeometry();
    placeText();
    update();
}

void LegalDocumentPaper::placeText() {
    const QRectF paper = paperRect();
    const double textWidth = std::max(0.0, paper.width() - 2 * PaperStyle::kPagePadding);
    // Tall enough for the spacing Qt keeps after the last line, so the view never scrolls.
    const std::unique_ptr<QTextDocument> copy(text_->document()->clone());
    copy->setTextWidth(textWidth);
    const QRectF area(paper.left() + PaperStyle::kPagePadding, paper.top() + textTop(), textWidth,
                      copy->size().height());
    // Rounds outwards to whole pixels: a top of 40.3 and a height of 100.2 become 40 to 141, so
    // the last line is not clipped.
    text_->setGeometry(area.toAlignedRect());
}

void LegalDocumentPaper::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The text view is not in a layout, so it has to be placed by hand after each resize.
    placeText();
}

void LegalDocumentPaper::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The direction can move the sheet to the other side without changing the widget's size,
        // so no resize event would move the text along.
        placeText();
        update();
    }
}

void LegalDocumentPaper::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF paper = paperRect();
    // Happens when the widget is no wider than the shadow margins, which leaves a sheet of zero
    // width.
    if (paper.isEmpty()) return;
    shadow_.paint(painter, paper, PaperStyle::kPageCornerRadius,
                  QColor(0, 0, 0, qRound(255 * PaperStyle::kPageShadowOpacity)), PaperStyle::kPageShadowRadius,
                  QPointF(0, PaperStyle::kPageShadowDrop));
    QPainterPath shape;
    shape.addRoundedRect(paper, PaperStyle::kPageCornerRadius, PaperStyle::kPageCornerRadius);
    painter.fillPath(shape, paperStockGradient(paper, layoutDirection()));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, PaperStyle::kPageBorderOpacity), 1));
    painter.setBrush(Qt::NoBrush);
    // The line is centred half a pixel inside the edge, and the radius shrinks by the same half,
    // so the border follows the sheet's corners evenly.
    painter.drawRoundedRect(paper.adjusted(0.5, 0.5, -0.5, -0.5), PaperStyle::kPageCornerRadius - 0.5,
                            PaperStyle::kPageCornerRadius - 0.5);

    // The letterhead: the name at the leading edge, the leaf at the trailing one, then the rule.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // Uses the same padding as placeText(), so the name, the rule and the text below share their
    // left and right edges.
    const QRectF content = paper.adjusted(PaperStyle::kPagePadding, PaperStyle::kPagePadding, -PaperStyle::kPagePadding,
                                          -PaperStyle::kPagePadding);
    const QRectF row(content.left(), content.top(), content.width(), letterheadHeight());
    const QColor letterheadInk = paperInk(PaperStyle::kLetterheadOpacity);
    painter.setFont(letterhead());
    painter.setPen(letterheadInk);
    painter.drawText(row, (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromLatin1(kLegalLetterhead));
    const double leafLeft = rightToLeft ? row.left() : row.right() - PaperStyle::kPageLeafSize;
    // Centres the leaf in the row: in a row 24 high starting at 40, a leaf of 20 starts at 42.
    const QPointF leafCorner(leafLeft, row.center().y() - PaperStyle::kPageLeafSize / 2);
    painter.fillPath(leafGlyph(PaperStyle::kPageLeafSize).translated(leafCorner), letterheadInk);
    painter.fillRect(
        QRectF(content.left(), row.bottom() + PaperStyle::kPageSpacing, content.width(), PaperStyle::kPageRuleHeight),
        paperInk(PaperStyle::kPageRuleOpacity));
}

}  // namespace rizi::legal
