#pragma once

// The library's small pictures, drawn by us as single-colour outlines: the three destinations
// of the sidebar (clients, sessions, settings) and the two states each of the sidebar's
// privacy and lock buttons.

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace rizi::app {

enum class LibraryGlyph { people, waveform, gear, eye, eyeSlash, lock, lockOpen };

// The glyph's outline in a 16 by 16 box (for a 16-point symbol), to be filled.
[[nodiscard]] const QPainterPath& libraryGlyphPath(LibraryGlyph glyph);

// Fills the glyph drawn for a symbol of `pointSize`, centred on `center`, scaled by `scale`
// about its centre and at `opacity`.
void paintLibraryGlyph(QPainter& painter, LibraryGlyph glyph, QPointF center, double pointSize, const QColor& color,
                       double scale = 1.0, double opacity = 1.0);

}  // namespace rizi::app
