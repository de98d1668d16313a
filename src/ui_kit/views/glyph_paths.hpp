#pragma once

// The kit's icons are our own single-colour shapes: painter paths filled in one colour. Lines
// become fills through a stroke, so a glyph can be cut from or joined with other shapes.

#include <QPainterPath>

namespace rizi::ui_kit {

// The area a line of `width` along `path` covers, with round caps and joins.
[[nodiscard]] QPainterPath roundStroke(const QPainterPath& path, double width);

}  // namespace rizi::ui_kit
