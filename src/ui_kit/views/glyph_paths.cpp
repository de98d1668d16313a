#include "ui_kit/views/glyph_paths.hpp"

#include <QPainterPathStroker>

namespace rizi::ui_kit {

QPainterPath roundStroke(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

}  // namespace rizi::ui_kit
