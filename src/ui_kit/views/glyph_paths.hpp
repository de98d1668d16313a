#pragma once

// The kit's icons are our own single-colour shapes: painter paths filled in one colour. Lines
// become fills through a stroke, so a glyph can be cut from or joined with other shapes.

#include <QPainterPath>

namespace rizi::ui_kit {

// The area a line of `width` along `path` covers, with round caps and joins.
[[nodiscard]] QPainterPath roundStroke(const QPainterPath& path, double width);

// A lens with its handle towards the lower right, in a 14 by 14 box.
[[nodiscard]] QPainterPath magnifierGlyph();

}  // namespace rizi::ui_kit
