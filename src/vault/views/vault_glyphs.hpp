#pragma once

// The vault's pictures, drawn by us: the filled padlock of the lock card, the shield with a
// padlock of a notebook not set up yet, and the filled circle with a check cut out of it that
// confirms an unlock. Each is a path in a 32 by 32 box, filled in one colour.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace rizi::vault {

enum class VaultGlyph { lock, lockShield, checkmarkCircle };

// The glyph's filled outline in its 32 by 32 box (for a 32-point symbol).
[[nodiscard]] const QPainterPath& vaultGlyphPath(VaultGlyph glyph);

// The space the glyph of a `pointSize` symbol takes in a layout: its drawn width and height.
[[nodiscard]] QSizeF vaultGlyphSize(VaultGlyph glyph, double pointSize);

// Fills the glyph of a `pointSize` symbol centred on `center`, scaled about its centre by
// `scale`, at `opacity`.
void paintVaultGlyph(QPainter& painter, VaultGlyph glyph, QPointF center, double pointSize, const QColor& color,
                     double scale = 1.0, double opacity = 1.0);

}  // namespace rizi::vault
