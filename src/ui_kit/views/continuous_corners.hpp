#pragma once

// The rounded rectangle every card, tile, pill and picker of the program stands in.

#include <QPainterPath>
#include <QRectF>

namespace rizi::ui_kit {

// A rounded rectangle with continuous corners: each corner's curve starts 1.28 radii from the
// corner (fewer when the rectangle is too small for that) and bends in gently, so it runs into
// the straight edges without the visible kink of a circular arc. An empty rectangle gives an
// empty path; a negative or non-finite radius, square corners.
[[nodiscard]] QPainterPath continuousRoundedRect(const QRectF& bounds, double radius);

}  // namespace rizi::ui_kit
