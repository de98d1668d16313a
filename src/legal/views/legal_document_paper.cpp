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

using Style = LegalPaperStyle;
using Kind = LegalPaperParagraph::Kind;

QColor ink(double opacity = 1.0) {
    return ui_kit::toQColor(Style::kInk.withOpacity(opacity));
}

QFont letterhead() {
    return letterheadFont(Style::kPageLetterheadFontSize, Style::kPageLetterheadTracking);
}

void fillDocument(QTextDocument& document, const std::vector<LegalPaperParagraph>& paragraphs) {
    document.clear();
    QTextCursor cursor(&document);
    const QFont body = ui_kit::systemFont(Style::kBodyFontSize);
    const QFont title = paperSerifFont(Style::kTitleFontSize);
    const QFont heading = ui_kit::systemFont(Style::kHeadingFontSize, QFont::DemiBold);
    const double spacing = Style::kBodyLineSpacing;
    for (const auto& paragraph : paragraphs) {
        const auto above = paragraph.id == 0 ? std::nullopt : std::optional<double>(Style::kParagraphSpacing);
        const QString text = QString::fromStdString(paragraph.text);
        const auto detail = [&](double opacity, double gap) {
            if (paragraph.detail) {
                appendPaperBlock(cursor, QString::fromStdString(*paragraph.detail), body, ink(opacity), spacing, gap);
            }
        };
        switch (paragraph.kind) {
            case Kind::title:
                appendPaperBlock(cursor, text, title, ink(), spacing, above);
                detail(Style::kTitleDetailOpacity, Style::kTitleSpacing);
                break;
            case Kind::heading:
                appendPaperBlock(cursor, text, heading, ink(), spacing, above);
                detail(1.0, Style::kHeadingSpacing);
                break;
            case Kind::body:
                appendPaperBlock(cursor, text, body, ink(), spacing, above);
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
    text_->document()->setDocumentMargin(0);
    text_->setAutoFillBackground(false);
    text_->viewport()->setAutoFillBackground(false);
    // The paper is light in either scheme, so its selection is too.
    QPalette palette = text_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, ink());
    palette.setColor(QPalette::Highlight, ui_kit::toQColor(systemBlue(ui_kit::ColorScheme::light).withOpacity(0.25)));
    palette.setColor(QPalette::HighlightedText, ink());
    text_->setPalette(palette);
    setText(text);
}

void LegalDocumentPaper::setText(std::string_view text) {
    paragraphs_ = legalPaperParagraphs(text);
    rebuild();
}

QMarginsF LegalDocumentPaper::shadowRoom() {
    const double reach = ui_kit::blurMargin(Style::kPageShadowRadius);
    return {reach, reach - Style::kPageShadowDrop, reach, reach + Style::kPageShadowDrop};
}

QRectF LegalDocumentPaper::paperRect() const {
    return paperRectFor(width());
}

QRectF LegalDocumentPaper::paperRectFor(double width) const {
    const QMarginsF room = shadowRoom();
    const double paperWidth = std::clamp(width - room.left() - room.right(), 0.0, Style::kPageMaxWidth);
    const double textWidth = std::max(0.0, paperWidth - 2 * Style::kPagePadding);
    const double height = textTop() + textHeight(textWidth) + Style::kPagePadding;
    const double left = layoutDirection() == Qt::RightToLeft ? width - room.right() - paperWidth : room.left();
    return {left, room.top(), paperWidth, height};
}

double LegalDocumentPaper::letterheadHeight() const {
    return std::max(QFontMetricsF(letterhead()).height(), Style::kPageLeafSize);
}

double LegalDocumentPaper::textTop() const {
    return Style::kPagePadding + letterheadHeight() + Style::kPageSpacing + Style::kPageRuleHeight +
           Style::kPageSpacing;
}

double LegalDocumentPaper::textHeight(double textWidth) const {
    if (textWidth != measuredWidth_) {
        const std::unique_ptr<QTextDocument> copy(text_->document()->clone());
        copy->setTextWidth(textWidth);
        measuredHeight_ = paperTextHeight(*copy);
        measuredWidth_ = textWidth;
    }
    return measuredHeight_;
}

int LegalDocumentPaper::heightForWidth(int width) const {
    const QRectF paper = paperRectFor(width);
    return static_cast<int>(std::ceil(paper.bottom() + shadowRoom().bottom()));
}

QSize LegalDocumentPaper::sizeHint() const {
    const QMarginsF room = shadowRoom();
    const int width = static_cast<int>(std::ceil(Style::kPageMaxWidth + room.left() + room.right()));
    return {width, heightForWidth(width)};
}

QSize LegalDocumentPaper::minimumSizeHint() const {
    const QMarginsF room = shadowRoom();
    const int width = static_cast<int>(std::ceil(2 * Style::kPagePadding + room.left() + room.right()));
    return {width, heightForWidth(width)};
}

void LegalDocumentPaper::rebuild() {
    fillDocument(*text_->document(), paragraphs_);
    measuredWidth_ = -1;
    updateGeometry();
    placeText();
    update();
}

void LegalDocumentPaper::placeText() {
    const QRectF paper = paperRect();
    const double textWidth = std::max(0.0, paper.width() - 2 * Style::kPagePadding);
    // Tall enough for the spacing Qt keeps after the last line, so the view never scrolls.
    const std::unique_ptr<QTextDocument> copy(text_->document()->clone());
    copy->setTextWidth(textWidth);
    const QRectF area(paper.left() + Style::kPagePadding, paper.top() + textTop(), textWidth, copy->size().height());
    text_->setGeometry(area.toAlignedRect());
}

void LegalDocumentPaper::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeText();
}

void LegalDocumentPaper::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeText();
        update();
    }
}

void LegalDocumentPaper::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF paper = paperRect();
    if (paper.isEmpty()) return;
    shadow_.paint(painter, paper, Style::kPageCornerRadius, QColor(0, 0, 0, qRound(255 * Style::kPageShadowOpacity)),
                  Style::kPageShadowRadius, QPointF(0, Style::kPageShadowDrop));
    QPainterPath shape;
    shape.addRoundedRect(paper, Style::kPageCornerRadius, Style::kPageCornerRadius);
    painter.fillPath(shape, paperStockGradient(paper, layoutDirection()));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, Style::kPageBorderOpacity), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(paper.adjusted(0.5, 0.5, -0.5, -0.5), Style::kPageCornerRadius - 0.5,
                            Style::kPageCornerRadius - 0.5);

    // The letterhead: the name at the leading edge, the leaf at the trailing one, then the rule.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF content =
        paper.adjusted(Style::kPagePadding, Style::kPagePadding, -Style::kPagePadding, -Style::kPagePadding);
    const QRectF row(content.left(), content.top(), content.width(), letterheadHeight());
    const QColor letterheadInk = ink(Style::kLetterheadOpacity);
    painter.setFont(letterhead());
    painter.setPen(letterheadInk);
    painter.drawText(row, (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromLatin1(kLegalLetterhead));
    const double leafLeft = rightToLeft ? row.left() : row.right() - Style::kPageLeafSize;
    const QPointF leafCorner(leafLeft, row.center().y() - Style::kPageLeafSize / 2);
    painter.fillPath(leafGlyph(Style::kPageLeafSize).translated(leafCorner), letterheadInk);
    painter.fillRect(
        QRectF(content.left(), row.bottom() + Style::kPageSpacing, content.width(), Style::kPageRuleHeight),
        ink(Style::kPageRuleOpacity));
}

}  // namespace rizi::legal
