/*
 * Builds three symbols as filled outlines and paints them in any size and colour. The shapes are
 * drawn in a 32-unit box, made once and shared; measuring and painting both scale by point size
 * over 32 and go by a shape's own bounds, not by the box, so the two agree.
 */
#include "vault/views/vault_glyphs.hpp"

#include <QPainter>

#include <array>

#include "ui_kit/views/glyph_paths.hpp"

namespace rizi::vault {
namespace {

constexpr double kBox = 32.0;

// A padlock filling `area`: a rounded body in the lower part, the shackle's arch above it and a
// keyhole cut out of the body.
QPainterPath padlock(const QRectF& area, double shackleWidth) {
    const double bodyTop = area.top() + area.height() * 0.44;
    const QRectF body(area.left(), bodyTop, area.width(), area.bottom() - bodyTop);
    QPainterPath shape;
    shape.addRoundedRect(body, area.width() * 0.14, area.width() * 0.14);

    const double archWidth = area.width() * 0.62;
    // The arch is stroked along its centre line, so it is inset by half the stroke to keep its
    // outer edge within the intended width and the area's top.
    const double archLeft = area.center().x() - archWidth / 2 + shackleWidth / 2;
    const double archInner = archWidth - shackleWidth;
    const double archTop = area.top() + shackleWidth / 2;
    QPainterPath arch;
    // The legs reach half a unit into the body, so the union joins them without a hairline gap.
    arch.moveTo(archLeft, bodyTop + 0.5);
    arch.lineTo(archLeft, archTop + archInner / 2);
    arch.arcTo(QRectF(archLeft, archTop, archInner, archInner), 180, -180);
    arch.lineTo(archLeft + archInner, bodyTop + 0.5);
    shape = shape.united(ui_kit::roundStroke(arch, shackleWidth));

    const QPointF keyhole(body.center().x(), body.top() + body.height() * 0.42);
    const double holeRadius = body.height() * 0.13;
    QPainterPath hole;
    hole.addEllipse(keyhole, holeRadius, holeRadius);
    hole.addRect(QRectF(keyhole.x() - holeRadius * 0.45, keyhole.y(), holeRadius * 0.9, body.height() * 0.3));
    // Circle and slot overlap in one path, and under the default odd-even rule the overlap would
    // count as outside; simplifying merges them first.
    return shape.subtracted(hole.simplified());
}

QPainterPath lock() {
    return padlock(QRectF(5.5, 0.5, 21.0, 31.0), 3.0);
}

QPainterPath lockShield() {
    QPainterPath shield;
    shield.moveTo(16.0, 1.0);
    shield.cubicTo(20.5, 3.6, 25.0, 4.6, 29.0, 4.6);
    shield.lineTo(29.0, 14.0);
    shield.cubicTo(29.0, 22.5, 23.5, 28.0, 16.0, 31.0);
    shield.cubicTo(8.5, 28.0, 3.0, 22.5, 3.0, 14.0);
    shield.lineTo(3.0, 4.6);
    shield.cubicTo(7.0, 4.6, 11.5, 3.6, 16.0, 1.0);
    shield.closeSubpath();
    // Only the shield's outline is stroked, which leaves its inside empty for the small padlock.
    return ui_kit::roundStroke(shield, 1.4).united(padlock(QRectF(11.0, 8.5, 10.0, 14.5), 1.6));
}

QPainterPath checkmarkCircle() {
    QPainterPath disc;
    disc.addEllipse(QPointF(16.0, 16.0), 15.0, 15.0);
    QPainterPath check;
    check.moveTo(9.5, 16.5);
    check.lineTo(14.0, 21.0);
    check.lineTo(22.5, 11.0);
    // The tick is cut out of the disc, so whatever lies behind shows through it.
    return disc.subtracted(ui_kit::roundStroke(check, 3.2).simplified());
}

QPainterPath make(VaultGlyph glyph) {
    switch (glyph) {
        case VaultGlyph::lock:
            return lock();
        case VaultGlyph::lockShield:
            return lockShield();
        case VaultGlyph::checkmarkCircle:
            return checkmarkCircle();
    }
    return {};
}

}  // namespace

const QPainterPath& vaultGlyphPath(VaultGlyph glyph) {
    // Looked up by the enumerator's number, so the order here must match VaultGlyph; a value
    // beyond the array makes at() throw.
    static const std::array<QPainterPath, 3> paths{make(VaultGlyph::lock), make(VaultGlyph::lockShield),
                                                   make(VaultGlyph::checkmarkCircle)};
    return paths.at(static_cast<std::size_t>(glyph));
}

QSizeF vaultGlyphSize(VaultGlyph glyph, double pointSize) {
    // The disc is 30 units across, so at 16 points it measures about 15.
    return vaultGlyphPath(glyph).boundingRect().size() * (pointSize / kBox);
}

void paintVaultGlyph(QPainter& painter, VaultGlyph glyph, QPointF center, double pointSize, const QColor& color,
                     double scale, double opacity) {
    if (opacity <= 0.0 || scale <= 0.0) return;
    const QPainterPath& path = vaultGlyphPath(glyph);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied, so an opacity the caller has already set still applies.
    painter.setOpacity(painter.opacity() * opacity);
    painter.translate(center);
    const double factor = scale * pointSize / kBox;
    painter.scale(factor, factor);
    // Transforms act on the path in reverse order: its middle moves to the origin, is scaled there
    // and lands on `center`, so scaling never shifts the glyph.
    painter.translate(-path.boundingRect().center());
    painter.fillPath(path, color);
    painter.restore();
}

}  // namespace rizi::vault
