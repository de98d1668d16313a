/*
 * Widens lines into filled areas and unites them into glyphs.
 */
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

QPainterPath magnifierGlyph() {
    QPainterPath lens;
    lens.addEllipse(QPointF(5.9, 5.9), 4.6, 4.6);
    QPainterPath handle;
    handle.moveTo(9.3, 9.3);
    handle.lineTo(12.8, 12.8);
    // The handle starts about 4.81 from the lens's centre, within the rim's 3.8 to 5.4, so the two
    // join without a gap.
    return roundStroke(lens, 1.6).united(roundStroke(handle, 1.9));
}

}  // namespace rizi::ui_kit
