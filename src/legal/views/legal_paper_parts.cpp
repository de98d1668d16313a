/*
 * Draws and measures the parts that paper views share: inks and gradients, fonts, glyph outlines,
 * text blocks and a blurred shadow. Most are free functions that compute their result from their
 * arguments; RoundedShadow alone keeps state, the last blurred picture and the values it was made
 * from. appendPaperBlock and paperTextHeight both make up for the spacing Qt adds after a block's
 * last line, so a document filled by the first should be measured by the second.
 */
#include "legal/views/legal_paper_parts.hpp"

#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "legal/views/legal_paper_style.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::legal {
namespace {

using PaperStyle = LegalPaperStyle;

// `color` moved by `share` towards `toward` (each channel), keeping its opacity.
ui_kit::Rgba mixed(ui_kit::Rgba color, double toward, double share) {
    // With a share of 0.1, a channel of 0.8 becomes 0.82 towards 1 and 0.72 towards 0. A share
    // from 0 to 1 keeps the result between the channel and its goal.
    const auto mix = [&](double channel) { return channel + (toward - channel) * share; };
    return {mix(color.red), mix(color.green), mix(color.blue), color.alpha};
}

// Qt adds a block's line spacing after its last line too; what stands between two blocks is
// only the space above the second.
double trailingSpacing(const QTextBlockFormat& format) {
    // For the other height types lineHeight() is a percentage or a whole line's height, not a
    // distance to take away, so they count as zero.
    return format.lineHeightType() == QTextBlockFormat::LineDistanceHeight ? format.lineHeight() : 0.0;
}

}  // namespace

QColor paperInk(double opacity) {
    return ui_kit::toQColor(PaperStyle::kInk.withOpacity(opacity));
}

QLinearGradient paperStockGradient(const QRectF& bounds, Qt::LayoutDirection direction) {
    // Qt doesn't mirror gradients by itself, so the corners are swapped here to keep the start
    // colour on the leading side.
    const bool rightToLeft = direction == Qt::RightToLeft;
    QLinearGradient gradient(rightToLeft ? bounds.topRight() : bounds.topLeft(),
                             rightToLeft ? bounds.bottomLeft() : bounds.bottomRight());
    gradient.setColorAt(0, ui_kit::toQColor(PaperStyle::kStockTopLeading));
    gradient.setColorAt(1, ui_kit::toQColor(PaperStyle::kStockBottomTrailing));
    return gradient;
}

QLinearGradient deskGradient(const QRectF& bounds, ui_kit::ColorScheme scheme) {
    const ui_kit::Rgba desk = PaperStyle::desk(scheme);
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    // The desk colour is lightened at the top and darkened by the same share at the bottom, so the
    // plain colour lies about midway.
    gradient.setColorAt(0, ui_kit::toQColor(mixed(desk, 1.0, PaperStyle::kDeskShading)));
    gradient.setColorAt(1, ui_kit::toQColor(mixed(desk, 0.0, PaperStyle::kDeskShading)));
    return gradient;
}

LegalPaperStock::LegalPaperStock(QWidget* parent) : QWidget(parent) {
    ui_kit::makeDecoration(*this);
}

void LegalPaperStock::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), paperStockGradient(QRectF(rect()), layoutDirection()));
}

QFont paperSerifFont(double size) {
    QFont font(QStringLiteral("serif"));
    font.setStyleHint(QFont::Serif);
    // setPixelSize takes whole numbers above zero. Adding 0.5 before the cut rounds to the
    // nearest: 17.4 gives 17 and 17.5 gives 18.
    font.setPixelSize(static_cast<int>(size + 0.5));
    font.setWeight(QFont::Normal);
    return font;
}

QFont letterheadFont(double size, double tracking) {
    QFont font = ui_kit::systemFont(size, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QPainterPath leafGlyph(double size) {
    // Drawn in a unit square: the blade from its base at the lower left to its tip at the upper
    // right, a rib through it that runs on as a short stem.
    QPainterPath blade;
    blade.moveTo(0.24, 0.80);
    blade.cubicTo(0.14, 0.42, 0.42, 0.12, 0.90, 0.10);
    blade.cubicTo(0.90, 0.56, 0.62, 0.86, 0.24, 0.80);
    blade.closeSubpath();
    QPainterPath rib;
    rib.moveTo(0.08, 0.94);
    rib.quadTo(0.40, 0.58, 0.72, 0.28);
    // The two outlines are merged because they overlap: under the path's default odd-even rule, an
    // area covered by both would stay unfilled.
    QPainterPath unit = ui_kit::roundStroke(blade, 0.075).united(ui_kit::roundStroke(rib, 0.075));
    // Scaling comes after stroking, so the lines thicken with the glyph. At size 20 the stem's end
    // at (0.08, 0.94) lands at (1.6, 18.8).
    return QTransform::fromScale(size, size).map(unit);
}

QPainterPath arrowUpRightGlyph(double size) {
    QPainterPath lines;
    lines.moveTo(0.22, 0.78);
    lines.lineTo(0.78, 0.22);
    // The head is a second line that turns at the shaft's tip, (0.78, 0.22), so all three strokes
    // meet in one corner.
    lines.moveTo(0.34, 0.22);
    lines.lineTo(0.78, 0.22);
    lines.lineTo(0.78, 0.66);
    return QTransform::fromScale(size, size).map(ui_kit::roundStroke(lines, 0.13));
}

void appendPaperBlock(QTextCursor& cursor, const QString& text, const QFont& font, const QColor& color,
                      double lineSpacing, std::optional<double> spaceAbove) {
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat characters;
    characters.setFont(font);
    characters.setForeground(color);
    // A new document already has one empty block, which the first text fills. A space of 0 is not
    // the same as none: it still starts another block.
    if (!spaceAbove) {
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(characters);
    } else {
        // The cursor is still in the block before, whose trailing spacing already counts towards
        // the gap. With a trailing 4, a wanted 10 gives a margin of 6; a wanted 3 gives 0, and the
        // gap stays 4.
        block.setTopMargin(std::max(0.0, *spaceAbove - trailingSpacing(cursor.blockFormat())));
        cursor.insertBlock(block, characters);
    }
    QString lines = text;
    // insertText starts a new block at a line feed, and that block would repeat the top margin; a
    // line separator breaks the line inside the same block.
    lines.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    cursor.insertText(lines, characters);
}

double paperTextHeight(const QTextDocument& document) {
    return std::max(0.0, document.size().height() - trailingSpacing(document.lastBlock().blockFormat()));
}

void RoundedShadow::paint(QPainter& painter, const QRectF& shape, double cornerRadius, const QColor& color,
                          double radius, QPointF offset) {
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const double margin = ui_kit::blurMargin(radius);
    // Position and offset are left out of the comparison because they only move the finished
    // picture. A radius that changes from frame to frame makes a new blur each time.
    if (layer_.isNull() || size_ != shape.size() || cornerRadius_ != cornerRadius || radius_ != radius ||
        color_ != color || layer_.devicePixelRatio() != ratio) {
        layer_ = ui_kit::transparentLayer(shape.size() + QSizeF(2 * margin, 2 * margin), ratio);
        QPainter layerPainter(&layer_);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.setPen(Qt::NoPen);
        layerPainter.setBrush(color);
        layerPainter.drawRoundedRect(QRectF(QPointF(margin, margin), shape.size()), cornerRadius, cornerRadius);
        layerPainter.end();
        ui_kit::blurLayer(layer_, radius);
        size_ = shape.size();
        cornerRadius_ = cornerRadius;
        radius_ = radius;
        color_ = color;
    }
    // The shape lies `margin` inside the picture, so the picture starts that much further up and
    // left. A shape at (20, 30) with margin 10 and offset (0, 4) puts the picture at (10, 24).
    painter.drawImage(shape.topLeft() + offset - QPointF(margin, margin), layer_);
}

}  // namespace rizi::legal
