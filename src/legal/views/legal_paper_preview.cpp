#include "legal/views/legal_paper_preview.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>

#include "legal/legal_paper.hpp"
#include "legal/views/legal_paper_style.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"

namespace rizi::legal {
namespace {

using Style = LegalPaperStyle;

QColor ink(double opacity = 1.0) {
    return ui_kit::toQColor(Style::kInk.withOpacity(opacity));
}

QColor black(double opacity) {
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
}

// The card keeps its shape while it is pressed; only a smaller scale shows it.
ui_kit::DocumentActionMetrics pressMetrics() {
    ui_kit::DocumentActionMetrics metrics;
    metrics.pressedScale = Style::kPressedScale;
    metrics.pressSeconds = Style::kPressSeconds;
    return metrics;
}

}  // namespace

LegalPaperPreview::LegalPaperPreview(ui_kit::AnimationClock& animations, const QString& title, std::string_view text,
                                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      title_(title),
      excerpt_(QString::fromStdString(legalPaperExcerpt(text))),
      action_(std::move(action)),
      hover_(animations, 0.0, ui_kit::repaintOnFrame(*this)),
      pressed_(animations, ui_kit::repaintOnFrame(*this), pressMetrics()) {
    setAccessibleName(QStringLiteral("Open ") + title_);
    setAccessibleDescription(QStringLiteral("Read the full document"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(Style::kCardHeight));
    sheetText_.setDocumentMargin(0);
    QTextCursor cursor(&sheetText_);
    appendPaperBlock(cursor, title_, paperSerifFont(Style::kSheetTitleFontSize), ink(), 0, std::nullopt);
    appendPaperBlock(cursor, excerpt_, ui_kit::systemFont(Style::kExcerptFontSize), ink(), Style::kExcerptLineSpacing,
                     Style::kFrontSheetSpacing);
    connect(this, &QAbstractButton::pressed, this, [this] {
        pressed_.setPressed(true);
        update();
    });
    connect(this, &QAbstractButton::released, this, [this] {
        pressed_.setPressed(false);
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
    reduceMotionConnection_ = ui_kit::reduceMotionChanged().connect([this](bool) {
        hover_.set(hovering_ ? 1.0 : 0.0);
        update();
    });
}

LegalPaperPreview::~LegalPaperPreview() = default;

void LegalPaperPreview::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    update();
}

LegalPaperPreview::Pose LegalPaperPreview::pose() const {
    const bool reduce = ui_kit::reduceMotion();
    const double hover = hover_.value();
    return {
        .frontSheetAngle = reduce ? 0.0 : Style::kFrontSheetAngle * (1.0 - hover),
        .frontSheetDrop = reduce
                              ? Style::kFrontSheetDrop
                              : Style::kFrontSheetDrop + (Style::kFrontSheetHoverDrop - Style::kFrontSheetDrop) * hover,
        .frontSheetShadowRadius = Style::kFrontSheetShadowRadius +
                                  (Style::kFrontSheetHoverShadowRadius - Style::kFrontSheetShadowRadius) * hover,
        .arrowShift = reduce ? 0.0 : Style::kArrowHoverShift * hover,
        .scale = pressed_.value(),
    };
}

QSize LegalPaperPreview::sizeHint() const {
    return {320, static_cast<int>(Style::kCardHeight)};
}

QSize LegalPaperPreview::minimumSizeHint() const {
    // Room for the sheets' padding on either side of a narrow column of text.
    return {static_cast<int>(Style::kFrontSheetInset + 2 * Style::kFrontSheetPadding + 60),
            static_cast<int>(Style::kCardHeight)};
}

void LegalPaperPreview::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    const double target = hovering ? 1.0 : 0.0;
    if (ui_kit::reduceMotion()) {
        hover_.set(target);
    } else {
        hover_.animate(target, ui_kit::Animation::spring(Style::kHoverResponse, Style::kHoverDamping));
    }
    update();
}

void LegalPaperPreview::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void LegalPaperPreview::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

bool LegalPaperPreview::hitButton(const QPoint& position) const {
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), Style::kCardCornerRadius, Style::kCardCornerRadius);
    return card.contains(position);
}

void LegalPaperPreview::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const Pose now = pose();
    const QRectF bounds(rect());
    painter.translate(bounds.center());
    painter.scale(now.scale, now.scale);
    painter.translate(-bounds.center());

    QPainterPath card;
    card.addRoundedRect(bounds, Style::kCardCornerRadius, Style::kCardCornerRadius);
    painter.save();
    painter.setClipPath(card, Qt::IntersectClip);
    painter.fillPath(card, deskGradient(bounds, scheme_));

    // The sheet behind, standing on the card's bottom edge, turned and pushed down into the
    // folder.
    const QSizeF back(bounds.width() - Style::kBackSheetInset, Style::kBackSheetHeight);
    painter.save();
    painter.translate(bounds.center().x() + Style::kBackSheetShiftX,
                      bounds.bottom() - back.height() / 2 + Style::kBackSheetShiftY);
    painter.rotate(Style::kBackSheetAngle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::toQColor(Style::kBackSheet));
    painter.drawRoundedRect(QRectF(QPointF(-back.width() / 2, -back.height() / 2), back), Style::kSheetCornerRadius,
                            Style::kSheetCornerRadius);
    painter.restore();

    paintFrontSheet(painter, now);
    paintBar(painter, now);
    painter.restore();

    painter.setPen(
        QPen(ui_kit::toQColor(ui_kit::primaryForeground(scheme_).withOpacity(Style::kCardBorderOpacity)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), Style::kCardCornerRadius - 0.5,
                            Style::kCardCornerRadius - 0.5);
}

void LegalPaperPreview::paintFrontSheet(QPainter& painter, const Pose& pose) {
    const QRectF bounds(rect());
    const QSizeF size(bounds.width() - Style::kFrontSheetInset, Style::kFrontSheetHeight);
    painter.save();
    // Standing on the card's bottom edge, turned about the middle of its own bottom edge, then
    // let down into the folder.
    painter.translate(bounds.center().x(), bounds.bottom() + pose.frontSheetDrop);
    painter.rotate(-pose.frontSheetAngle);
    const QRectF sheet(QPointF(-size.width() / 2, -size.height()), size);
    sheetShadow_.paint(painter, sheet, Style::kSheetCornerRadius, black(Style::kFrontSheetShadowOpacity),
                       pose.frontSheetShadowRadius, QPointF(0, Style::kFrontSheetShadowDrop));
    QPainterPath shape;
    shape.addRoundedRect(sheet, Style::kSheetCornerRadius, Style::kSheetCornerRadius);
    painter.fillPath(shape, paperStockGradient(sheet, layoutDirection()));

    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    const QRectF content = sheet.adjusted(Style::kFrontSheetPadding, Style::kFrontSheetPadding,
                                          -Style::kFrontSheetPadding, -Style::kFrontSheetPadding);
    const QFont letterhead = letterheadFont(Style::kSheetLetterheadFontSize, Style::kSheetLetterheadTracking);
    const double letterheadHeight = QFontMetricsF(letterhead).height();
    painter.setFont(letterhead);
    painter.setPen(ink(Style::kLetterheadOpacity));
    const auto leading = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(QRectF(content.left(), content.top(), content.width(), letterheadHeight),
                     leading | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromLatin1(kLegalLetterhead));
    double top = content.top() + letterheadHeight + Style::kFrontSheetSpacing;
    painter.fillRect(QRectF(content.left(), top, content.width(), Style::kSheetRuleHeight),
                     ink(Style::kSheetRuleOpacity));
    top += Style::kSheetRuleHeight + Style::kFrontSheetSpacing;
    // The title and the excerpt run on past the sheet's bottom edge when they are long; the
    // sheet cuts them off.
    // Setting the width lays the text out again, even an unchanged one; a hover repaints every frame.
    if (sheetText_.textWidth() != content.width()) sheetText_.setTextWidth(content.width());
    painter.translate(content.left(), top);
    sheetText_.drawContents(&painter);
    painter.restore();

    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(Style::kFrontSheetBorderOpacity)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5), Style::kSheetCornerRadius - 0.5,
                            Style::kSheetCornerRadius - 0.5);
    painter.restore();
}

void LegalPaperPreview::paintBar(QPainter& painter, const Pose& pose) {
    const QRectF bounds(rect());
    const double columnHeight = Style::kBarHairlineHeight + Style::kBarHeight;
    const QRectF column(bounds.left(), bounds.bottom() - columnHeight, bounds.width(), columnHeight);
    barShadow_.paint(painter, column, 0, black(Style::kBarShadowOpacity), Style::kBarShadowRadius,
                     QPointF(0, -Style::kBarShadowRise));
    painter.fillRect(QRectF(column.topLeft(), QSizeF(column.width(), Style::kBarHairlineHeight)),
                     QColor::fromRgbF(1, 1, 1, static_cast<float>(Style::barHairlineOpacity(scheme_))));
    const QRectF bar(column.left(), column.top() + Style::kBarHairlineHeight, column.width(), Style::kBarHeight);
    painter.fillRect(bar, deskGradient(bar, scheme_));

    const QColor barInk = ui_kit::toQColor(Style::barInk(scheme_));
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF inner = bar.adjusted(Style::kBarPadding, 0, -Style::kBarPadding, 0);
    painter.setFont(ui_kit::systemFont(Style::kBarFontSize, QFont::Medium));
    painter.setPen(barInk);
    painter.drawText(inner, (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("Open document"));
    const double arrowLeft = rightToLeft ? inner.left() : inner.right() - Style::kArrowSize;
    const QPointF arrowCorner(arrowLeft + pose.arrowShift, bar.center().y() - Style::kArrowSize / 2 - pose.arrowShift);
    painter.fillPath(arrowUpRightGlyph(Style::kArrowSize).translated(arrowCorner), barInk);
}

}  // namespace rizi::legal
