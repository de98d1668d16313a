/*
 * Draws a clickable card in which two sheets of paper stand in a folder, the front one showing a
 * document's title and excerpt. Pointer and press events only set the targets of two animated
 * values, hover_ and pressed_; pose turns their present values into angles, shifts and a scale,
 * and paintEvent draws from that pose alone. The painting runs from back to front: desk, rear
 * sheet, front sheet, bar, border. The sheet's text is put into a document once, in the
 * constructor, and is laid out again only when its width changes.
 */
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

using PaperStyle = LegalPaperStyle;

QColor black(double opacity) {
    // The opacity has to lie between 0 and 1; outside that range fromRgbF gives an invalid colour.
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
}

// The card keeps its shape while it is pressed; only a smaller scale shows it.
ui_kit::DocumentActionMetrics pressMetrics() {
    ui_kit::DocumentActionMetrics metrics;
    metrics.pressedScale = PaperStyle::kPressedScale;
    metrics.pressSeconds = PaperStyle::kPressSeconds;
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
    setFixedHeight(static_cast<int>(PaperStyle::kCardHeight));
    // A text document has a margin of its own by default, which would set the text in from the
    // letterhead and the rule above it.
    sheetText_.setDocumentMargin(0);
    QTextCursor cursor(&sheetText_);
    // The title goes first because it fills the document's empty first block. Paper ink doesn't
    // depend on the scheme, so setColorScheme can leave this document as it is.
    appendPaperBlock(cursor, title_, paperSerifFont(PaperStyle::kSheetTitleFontSize), paperInk(), 0, std::nullopt);
    appendPaperBlock(cursor, excerpt_, ui_kit::systemFont(PaperStyle::kExcerptFontSize), paperInk(),
                     PaperStyle::kExcerptLineSpacing, PaperStyle::kFrontSheetSpacing);
    // The button also emits released when a held pointer slides off the card, and pressed when it
    // slides back, so the scale follows the pointer while the click is still undecided.
    connect(this, &QAbstractButton::pressed, this, [this] {
        pressed_.setPressed(true);
        update();
    });
    connect(this, &QAbstractButton::released, this, [this] {
        pressed_.setPressed(false);
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The action may be empty; the card then still reacts to the press but opens nothing.
        if (action_) action_();
    });
    // When the setting changes in the middle of a hover, the value jumps straight to its end, so
    // no half-turned sheet is left behind.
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

// Each moving value runs in a straight line from its resting figure at hover 0 to its hover figure
// at 1: at 0.25 the sheet keeps three quarters of its angle and the arrow has made a quarter of
// its shift. Under reduced motion the angle, the drop and the arrow stand still, while the shadow
// still follows the hover value, which then jumps between 0 and 1.
LegalPaperPreview::Pose LegalPaperPreview::pose() const {
    const bool reduce = ui_kit::reduceMotion();
    const double hover = hover_.value();
    return {
        .frontSheetAngle = reduce ? 0.0 : PaperStyle::kFrontSheetAngle * (1.0 - hover),
        .frontSheetDrop = reduce ? PaperStyle::kFrontSheetDrop
                                 : PaperStyle::kFrontSheetDrop +
                                       (PaperStyle::kFrontSheetHoverDrop - PaperStyle::kFrontSheetDrop) * hover,
        .frontSheetShadowRadius =
            PaperStyle::kFrontSheetShadowRadius +
            (PaperStyle::kFrontSheetHoverShadowRadius - PaperStyle::kFrontSheetShadowRadius) * hover,
        .arrowShift = reduce ? 0.0 : PaperStyle::kArrowHoverShift * hover,
        .scale = pressed_.value(),
    };
}

QSize LegalPaperPreview::sizeHint() const {
    // The width is only a preference, since the policy lets the card expand; the height is the one
    // fixed in the constructor.
    return {320, static_cast<int>(PaperStyle::kCardHeight)};
}

QSize LegalPaperPreview::minimumSizeHint() const {
    // Room for the sheets' padding on either side of a narrow column of text.
    return {static_cast<int>(PaperStyle::kFrontSheetInset + 2 * PaperStyle::kFrontSheetPadding + 60),
            static_cast<int>(PaperStyle::kCardHeight)};
}

void LegalPaperPreview::setHovering(bool hovering) {
    // A repeated enter or leave must not start the spring again.
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    const double target = hovering ? 1.0 : 0.0;
    // Under reduced motion the value goes to its end at once, with no frames in between.
    if (ui_kit::reduceMotion()) {
        hover_.set(target);
    } else {
        hover_.animate(target, ui_kit::Animation::spring(PaperStyle::kHoverResponse, PaperStyle::kHoverDamping));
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

// Only the rounded shape takes clicks, so the point (0, 0) in the cut-off corner misses. The
// unscaled rectangle is used on purpose: if the area shrank with the pressed card, a press near
// the edge would fall outside it and be released.
bool LegalPaperPreview::hitButton(const QPoint& position) const {
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), PaperStyle::kCardCornerRadius, PaperStyle::kCardCornerRadius);
    return card.contains(position);
}

void LegalPaperPreview::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const Pose now = pose();
    const QRectF bounds(rect());
    // Moving the centre to the origin and back makes the card shrink about its middle; a bare
    // scale would pull it towards the top left corner.
    painter.translate(bounds.center());
    painter.scale(now.scale, now.scale);
    painter.translate(-bounds.center());

    QPainterPath card;
    card.addRoundedRect(bounds, PaperStyle::kCardCornerRadius, PaperStyle::kCardCornerRadius);
    painter.save();
    // The sheets and the bar's shadow reach past the card's edges and would show outside its
    // rounded corners without this clip.
    painter.setClipPath(card, Qt::IntersectClip);
    painter.fillPath(card, deskGradient(bounds, scheme_));

    // The sheet behind, standing on the card's bottom edge, turned and pushed down into the
    // folder.
    const QSizeF back(bounds.width() - PaperStyle::kBackSheetInset, PaperStyle::kBackSheetHeight);
    painter.save();
    // The origin becomes the sheet's own centre, so the rotation turns it in place. With a bottom
    // edge at 200, a height of 100 and a shift of 10 the centre is at 160, and 10 of the unturned
    // sheet hang below the card.
    painter.translate(bounds.center().x() + PaperStyle::kBackSheetShiftX,
                      bounds.bottom() - back.height() / 2 + PaperStyle::kBackSheetShiftY);
    painter.rotate(PaperStyle::kBackSheetAngle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui_kit::toQColor(PaperStyle::kBackSheet));
    painter.drawRoundedRect(QRectF(QPointF(-back.width() / 2, -back.height() / 2), back),
                            PaperStyle::kSheetCornerRadius, PaperStyle::kSheetCornerRadius);
    painter.restore();

    // The order makes the depth: the front sheet hides part of the one behind it, and the bar then
    // covers the lower ends of both.
    paintFrontSheet(painter, now);
    paintBar(painter, now);
    // Drops the clip before the border is drawn, so the smooth outer edge of the line isn't cut.
    painter.restore();

    painter.setPen(
        QPen(ui_kit::toQColor(ui_kit::primaryForeground(scheme_).withOpacity(PaperStyle::kCardBorderOpacity)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), PaperStyle::kCardCornerRadius - 0.5,
                            PaperStyle::kCardCornerRadius - 0.5);
}

void LegalPaperPreview::paintFrontSheet(QPainter& painter, const Pose& pose) {
    const QRectF bounds(rect());
    const QSizeF size(bounds.width() - PaperStyle::kFrontSheetInset, PaperStyle::kFrontSheetHeight);
    painter.save();
    // Standing on the card's bottom edge, turned about the middle of its own bottom edge, then
    // let down into the folder.
    painter.translate(bounds.center().x(), bounds.bottom() + pose.frontSheetDrop);
    // Positive angles turn clockwise in Qt, so the minus sign makes a positive pose angle lean the
    // sheet to the left.
    painter.rotate(-pose.frontSheetAngle);
    // The sheet spans from minus its height up to 0, which puts the middle of its bottom edge on
    // the origin, the point the rotation turns about.
    const QRectF sheet(QPointF(-size.width() / 2, -size.height()), size);
    // Painted before the clip to the sheet's shape, which would cut away all of the shadow that
    // shows. The radius changes during a hover, so those frames blur anew; at rest the kept
    // picture is reused.
    sheetShadow_.paint(painter, sheet, PaperStyle::kSheetCornerRadius, black(PaperStyle::kFrontSheetShadowOpacity),
                       pose.frontSheetShadowRadius, QPointF(0, PaperStyle::kFrontSheetShadowDrop));
    QPainterPath shape;
    shape.addRoundedRect(sheet, PaperStyle::kSheetCornerRadius, PaperStyle::kSheetCornerRadius);
    painter.fillPath(shape, paperStockGradient(sheet, layoutDirection()));

    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    const QRectF content = sheet.adjusted(PaperStyle::kFrontSheetPadding, PaperStyle::kFrontSheetPadding,
                                          -PaperStyle::kFrontSheetPadding, -PaperStyle::kFrontSheetPadding);
    const QFont letterhead = letterheadFont(PaperStyle::kSheetLetterheadFontSize, PaperStyle::kSheetLetterheadTracking);
    const double letterheadHeight = QFontMetricsF(letterhead).height();
    painter.setFont(letterhead);
    painter.setPen(paperInk(PaperStyle::kLetterheadOpacity));
    const auto leading = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(QRectF(content.left(), content.top(), content.width(), letterheadHeight),
                     leading | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromLatin1(kLegalLetterhead));
    // `top` runs down the sheet: with content at 0, a letterhead 10 high, spacing 8 and a rule of
    // 1, the rule lies at 18 and the text starts at 27.
    double top = content.top() + letterheadHeight + PaperStyle::kFrontSheetSpacing;
    painter.fillRect(QRectF(content.left(), top, content.width(), PaperStyle::kSheetRuleHeight),
                     paperInk(PaperStyle::kSheetRuleOpacity));
    top += PaperStyle::kSheetRuleHeight + PaperStyle::kFrontSheetSpacing;
    // The title and the excerpt run on past the sheet's bottom edge when they are long; the
    // sheet cuts them off.
    // Setting the width lays the text out again, even an unchanged one; a hover repaints every frame.
    if (sheetText_.textWidth() != content.width()) sheetText_.setTextWidth(content.width());
    // drawContents draws from the document's own origin, so the painter is moved there; the
    // restore below undoes this move together with the clip.
    painter.translate(content.left(), top);
    sheetText_.drawContents(&painter);
    painter.restore();

    // The clip is gone by now but the rotation still holds, so the border turns with the sheet
    // until the last restore.
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(PaperStyle::kFrontSheetBorderOpacity)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5), PaperStyle::kSheetCornerRadius - 0.5,
                            PaperStyle::kSheetCornerRadius - 0.5);
    painter.restore();
}

void LegalPaperPreview::paintBar(QPainter& painter, const Pose& pose) {
    const QRectF bounds(rect());
    const double columnHeight = PaperStyle::kBarHairlineHeight + PaperStyle::kBarHeight;
    // The hairline and the bar are measured as one column up from the card's bottom edge, so the
    // bar always ends exactly on that edge.
    const QRectF column(bounds.left(), bounds.bottom() - columnHeight, bounds.width(), columnHeight);
    // The shadow is moved upwards to fall on the sheets. It is painted first, so the bar covers
    // the part that lies beneath it, and its corners are square because the card's clip rounds
    // them.
    barShadow_.paint(painter, column, 0, black(PaperStyle::kBarShadowOpacity), PaperStyle::kBarShadowRadius,
                     QPointF(0, -PaperStyle::kBarShadowRise));
    painter.fillRect(QRectF(column.topLeft(), QSizeF(column.width(), PaperStyle::kBarHairlineHeight)),
                     QColor::fromRgbF(1, 1, 1, static_cast<float>(PaperStyle::barHairlineOpacity(scheme_))));
    const QRectF bar(column.left(), column.top() + PaperStyle::kBarHairlineHeight, column.width(),
                     PaperStyle::kBarHeight);
    // The gradient spans the bar alone, so its light end meets the hairline instead of going on
    // from the card's own shading.
    painter.fillRect(bar, deskGradient(bar, scheme_));

    const QColor barInk = ui_kit::toQColor(PaperStyle::barInk(scheme_));
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QRectF inner = bar.adjusted(PaperStyle::kBarPadding, 0, -PaperStyle::kBarPadding, 0);
    painter.setFont(ui_kit::systemFont(PaperStyle::kBarFontSize, QFont::Medium));
    painter.setPen(barInk);
    painter.drawText(inner, (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("Open document"));
    // The arrow sits at the trailing end, which is the left in a right-to-left layout; the glyph
    // itself isn't mirrored and still points to the upper right.
    const double arrowLeft = rightToLeft ? inner.left() : inner.right() - PaperStyle::kArrowSize;
    // The shift is added to x and taken from y, so the arrow moves along its own direction: a
    // shift of 2 puts it 2 to the right and 2 up.
    const QPointF arrowCorner(arrowLeft + pose.arrowShift,
                              bar.center().y() - PaperStyle::kArrowSize / 2 - pose.arrowShift);
    painter.fillPath(arrowUpRightGlyph(PaperStyle::kArrowSize).translated(arrowCorner), barInk);
}

}  // namespace rizi::legal
