/*
 * Builds each glyph as a closed area in a 16 by 16 box with y growing downwards, then fills it at
 * the size asked for. Lines are turned into areas first, so shapes can be joined and cut from one
 * another and the painter needs only a single fill in one colour. The paths are made together on
 * the first request and reused after that; painting maps the box onto the target point and leaves
 * the painter's state as it was.
 */
#include "app/views/library_glyphs.hpp"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace rizi::app {
namespace {

constexpr double kBox = 16.0;
constexpr double kLine = 1.4;

// Returns the area a round pen would cover along the path. It reaches half the width to each side
// and past the ends, so shapes need that much room inside the box.
QPainterPath strokeOf(const QPainterPath& path, double width = kLine) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath circle(QPointF center, double radius) {
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

// A head and the curve of the shoulders below it.
QPainterPath person(QPointF head, double headRadius, const QRectF& shoulders) {
    // The move to the left middle of the shoulder rectangle starts a new subpath, which keeps the
    // head unconnected. The arc begins at that very point (180 degrees) and its negative sweep
    // runs clockwise over the top: for the front figure from (1.6, 14) through (6, 10) to (10.4,
    // 14).
    QPainterPath outline;
    outline.addEllipse(head, headRadius, headRadius);
    outline.moveTo(shoulders.left(), shoulders.center().y());
    outline.arcTo(shoulders, 180, -180);
    return strokeOf(outline);
}

QPainterPath people() {
    const QPainterPath front = person({6.0, 5.2}, 2.5, QRectF(1.6, 10.0, 8.8, 8.0));
    // The one behind shows only where the front one leaves room.
    QPainterPath frontArea = circle({6.0, 5.2}, 4.2);
    // The cut-out is wider than the front figure, which leaves a gap between the two: the head
    // reaches 2.5 + 0.7 = 3.2 from its centre against 4.2 here, the shoulders 11.1 against 12.2.
    // Circle and rectangle overlap between y 9 and 9.4, and simplified() merges them, since the
    // default odd-even fill would treat the overlap as outside.
    frontArea.addRect(QRectF(0.0, 9.0, 12.2, 7.0));
    const QPainterPath back = person({11.0, 4.2}, 2.2, QRectF(8.0, 8.6, 7.0, 6.4)).subtracted(frontArea.simplified());
    return front.united(back);
}

QPainterPath waveform() {
    // Five bars at x 2, 5, 8, 11 and 14, each centred on y 8. The tallest runs from 1 to 15 and
    // its round caps add 0.85, so it ends at 15.85, just inside the box.
    constexpr std::array<double, 5> heights{5.0, 10.0, 14.0, 8.0, 4.0};
    QPainterPath bars;
    for (std::size_t index = 0; index < heights.size(); ++index) {
        const double x = 2.0 + 3.0 * static_cast<double>(index);
        bars.moveTo(x, kBox / 2 - heights[index] / 2);
        bars.lineTo(x, kBox / 2 + heights[index] / 2);
    }
    return strokeOf(bars, 1.7);
}

QPainterPath gear() {
    constexpr int kTeeth = 8;
    constexpr double kBody = 5.6;
    constexpr double kTip = 7.4;
    const QPointF center(kBox / 2, kBox / 2);
    const auto at = [&](double radius, double degrees) {
        const double radians = degrees * std::numbers::pi / 180.0;
        return center + QPointF(radius * std::cos(radians), radius * std::sin(radians));
    };
    QPolygonF outline;
    for (int tooth = 0; tooth < kTeeth; ++tooth) {
        // Teeth sit 45 degrees apart. Each takes 26 degrees at the body and 16 at the tip, which
        // leaves a straight edge across the remaining 19 degrees to the next tooth.
        const double middle = 360.0 / kTeeth * tooth;
        outline << at(kBody, middle - 13) << at(kTip, middle - 8) << at(kTip, middle + 8) << at(kBody, middle + 13);
    }
    QPainterPath body;
    body.addPolygon(outline);
    body.closeSubpath();
    return body.subtracted(circle(center, 2.5));
}

QPainterPath eyeOutline() {
    QPainterPath lids;
    lids.moveTo(1.0, 8.0);
    // A quadratic curve goes only halfway to its control point: the upper lid peaks at y 4.1, not
    // 0.2, and the lower one bottoms out at 11.9.
    lids.quadTo(8.0, 0.2, 15.0, 8.0);
    lids.quadTo(8.0, 15.8, 1.0, 8.0);
    return strokeOf(lids).united(circle({8.0, 8.0}, 2.3));
}

QPainterPath eyeSlash() {
    QPainterPath slash;
    slash.moveTo(2.5, 2.0);
    slash.lineTo(13.5, 14.0);
    // A clear band on each side keeps the slash apart from the eye it crosses.
    return eyeOutline().subtracted(strokeOf(slash, kLine * 2.6)).united(strokeOf(slash, 1.5));
}

// The body with the shackle standing on it (closed) or lifted to the right (open).
QPainterPath lockShape(bool open) {
    const QRectF body = open ? QRectF(1.5, 7.0, 9.6, 8.0) : QRectF(3.2, 7.0, 9.6, 8.0);
    QPainterPath path;
    path.addRoundedRect(body, 1.6, 1.6);
    // Closed, the shackle spans 5.2 to 10.8, centred over the body, and both legs end at 7.2, just
    // inside its top edge at 7. Open, it spans 8.6 to 14.2: the left leg still enters the body,
    // while the right one stops at 5.6 in the air.
    const double left = open ? 8.6 : 5.2;
    const double width = 5.6;
    QPainterPath shackle;
    shackle.moveTo(left, 7.2);
    shackle.lineTo(left, 5.0);
    shackle.arcTo(QRectF(left, 2.2, width, width), 180, -180);
    shackle.lineTo(left + width, open ? 5.6 : 7.2);
    return path.united(strokeOf(shackle, 1.5));
}

QPainterPath make(LibraryGlyph glyph) {
    switch (glyph) {
        case LibraryGlyph::people:
            return people();
        case LibraryGlyph::waveform:
            return waveform();
        case LibraryGlyph::gear:
            return gear();
        case LibraryGlyph::eye:
            return eyeOutline();
        case LibraryGlyph::eyeSlash:
            return eyeSlash();
        case LibraryGlyph::lock:
            return lockShape(false);
        case LibraryGlyph::lockOpen:
            return lockShape(true);
    }
    // Reached only by a value outside the enumeration, which gets an empty path.
    return {};
}

}  // namespace

const QPainterPath& libraryGlyphPath(LibraryGlyph glyph) {
    // The enumerator's number is the index, so this order must match the enumeration. A new glyph
    // needs a case in make(), an entry here and a larger array size; at() throws for a number past
    // the end. The array is static, so the returned reference stays valid between calls.
    static const std::array<QPainterPath, 7> paths{make(LibraryGlyph::people),   make(LibraryGlyph::waveform),
                                                   make(LibraryGlyph::gear),     make(LibraryGlyph::eye),
                                                   make(LibraryGlyph::eyeSlash), make(LibraryGlyph::lock),
                                                   make(LibraryGlyph::lockOpen)};
    return paths.at(static_cast<std::size_t>(glyph));
}

void paintLibraryGlyph(QPainter& painter, LibraryGlyph glyph, QPointF center, double pointSize, const QColor& color,
                       double scale, double opacity) {
    if (opacity <= 0.0 || scale <= 0.0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(center);
    // The transforms apply to the path in reverse order: the box's middle (8, 8) moves to the
    // origin, is scaled, then lands on the centre. A point size of 12 at scale 1 gives 0.75, so
    // the box becomes 12 wide.
    const double factor = scale * pointSize / kBox;
    painter.scale(factor, factor);
    painter.translate(-kBox / 2, -kBox / 2);
    // Multiplied into the painter's own opacity, so a caller's fade still counts. The cap at 1
    // takes in values from a spring that overshoots.
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    painter.fillPath(libraryGlyphPath(glyph), color);
    painter.restore();
}

}  // namespace rizi::app
