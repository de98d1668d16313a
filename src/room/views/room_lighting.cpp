/*
 * Paints the light, the shadows and two props of a room, placing them from a ClientListRoomLayout
 * and taking the strength of light and shadow from roomLightingOpacities. The functions keep no
 * state between calls, so the order in which the caller runs them decides what covers what. The
 * wall light, the leg shadows and the recoloured props are first drawn on a transparent image at
 * the painter's pixel ratio, so masks, blurs and tints work on them alone and not on what is
 * already painted. The floor functions clip to a rectangle starting at the painter's origin, so
 * the caller must move the origin to the floor line first.
 */
#include "room/views/room_lighting.hpp"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

#include "room/views/room_artwork.hpp"
#include "room/views/room_pieces.hpp"
#include "room/wall_clock.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::room {
namespace {

using ui_kit::ColorScheme;
using ui_kit::toQColor;

QColor black(double opacity) {
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
}

// A circle of the ellipse's width, filled with a radial gradient to clear at its edge through
// `stops` (position, opacity of `color`), then scaled to the ellipse's size about its centre.
void paintGlow(QPainter& painter, const Ellipse& shape, const ui_kit::Rgba& color,
               std::initializer_list<std::pair<double, double>> stops) {
    // The negated comparisons turn away NaN as well as zero and negative sizes; a zero width would
    // divide by zero in the scale below.
    if (!(shape.width > 0) || !(shape.height > 0)) return;
    const double radius = shape.width / 2;
    QRadialGradient glow(QPointF(0, 0), radius);
    for (const auto& [at, opacity] : stops) glow.setColorAt(at, toQColor(color.withOpacity(opacity)));
    // The last stop is the same colour at opacity 0, so the glow thins out without a shift of hue.
    glow.setColorAt(1, toQColor(color.withOpacity(0)));
    painter.save();
    // Moving before scaling keeps the squash about the ellipse's own centre: a 200 by 50 ellipse
    // is a circle of radius 100 scaled by 0.25 in height.
    painter.translate(shape.center.x, shape.center.y);
    painter.scale(1, shape.height / shape.width);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(0, 0), radius, radius);
    painter.restore();
}

// One leg's shadow wedge, from `o` at the foot to a tenth of it at the far end, blurred.
void paintLegShadow(QPainter& painter, const LegShadowWedge& wedge, double opacity, double blur) {
    // Returns before a path or layer is built, so a light that casts no shadow costs next to
    // nothing.
    if (!(opacity > 0)) return;
    QPainterPath path(QPointF(wedge.start.x, wedge.start.y));
    path.lineTo(wedge.tipLeft.x, wedge.tipLeft.y);
    path.quadTo(QPointF(wedge.control.x, wedge.control.y), QPointF(wedge.tipRight.x, wedge.tipRight.y));
    path.lineTo(wedge.end.x, wedge.end.y);
    path.closeSubpath();
    const QRectF bounds = path.boundingRect();
    // The blur spreads past the path, so the layer grows by the margin on each side; without it
    // the soft edge would be cut off straight.
    const double margin = ui_kit::blurMargin(blur);
    QImage layer = ui_kit::transparentLayer(bounds.size() + QSizeF(2 * margin, 2 * margin), layerPixelRatio(painter));
    {
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        // Brings the path's top left to (margin, margin) in the layer. The drawImage at the end
        // takes the same margin off, so the shadow lands where the wedge lies.
        canvas.translate(margin - bounds.left(), margin - bounds.top());
        // The fade runs down the bounding box, with full opacity at its top edge, so it relies on
        // the foot being the wedge's uppermost part.
        QLinearGradient fade(0, bounds.top(), 0, bounds.bottom());
        fade.setColorAt(0, black(opacity));
        fade.setColorAt(1, black(0.1 * opacity));
        canvas.fillPath(path, fade);
    }
    ui_kit::blurLayer(layer, blur);
    painter.drawImage(bounds.topLeft() - QPointF(margin, margin), layer);
}

}  // namespace

void paintWallLight(QPainter& painter, const ClientListRoomLayout& layout, ClientPendantStyle style, bool isPendantOn,
                    ColorScheme scheme) {
    const WallLight light = wallLight(layout, style);
    if (!(light.frame.width > 0) || !(light.frame.height > 0)) return;
    const auto o = roomLightingOpacities(scheme, isPendantOn);
    QImage layer = ui_kit::transparentLayer(QSizeF(light.frame.width, light.frame.height), layerPixelRatio(painter));
    {
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        // The canvas is not shifted, so the glows are placed relative to the frame's top left;
        // only the final drawImage moves them into the view.
        paintGlow(canvas, light.daylight, kRoomDaylight, {{0, o.wallDaylight}, {0.4, o.wallDaylightMid}});
        paintGlow(canvas, light.lampWash, kRoomLamplight, {{0, o.wallLampWash}, {0.45, o.wallLampWashMid}});
        paintGlow(canvas, light.lampHalo, kRoomLamplight, {{0, o.wallLampHalo}});
    }
    // Faded in from the leading edge.
    QLinearGradient fade(0, 0, light.fadeWidth, 0);
    fade.setColorAt(0, Qt::transparent);
    fade.setColorAt(1, Qt::white);
    // The mask is applied after all three glows are on the layer, so they fade in together along
    // one edge.
    ui_kit::applyGradientMask(layer, fade, QRectF(0, 0, light.fadeWidth, light.frame.height));
    painter.drawImage(QPointF(light.frame.x, light.frame.y), layer);
}

void paintFloorLight(QPainter& painter, const ClientListRoomLayout& layout, bool isPendantOn, ColorScheme scheme) {
    const auto o = roomLightingOpacities(scheme, isPendantOn);
    const FloorLight light = floorLight(layout);
    painter.save();
    // Intersecting narrows a clip the caller has set instead of replacing it, and restore brings
    // the caller's clip back. Light cannot spill above the floor line.
    painter.setClipRect(QRectF(0, 0, layout.size.width, layout.floorDepth()), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlow(painter, light.daylight, kFloorDaylight, {{0, o.floorDaylight}});
    if (o.floorLamp > 0)
        paintBlurredEllipse(painter, toQPoint(light.lampPool.center),
                            QSizeF(light.lampPool.width, light.lampPool.height), 0,
                            toQColor(kFloorLamplight.withOpacity(o.floorLamp)), light.lampBlur);
    painter.restore();
}

void paintChairShadows(QPainter& painter, const ClientListRoomLayout& layout, bool isPendantOn, ColorScheme scheme) {
    const auto o = roomLightingOpacities(scheme, isPendantOn);
    painter.save();
    painter.setClipRect(QRectF(0, 0, layout.size.width, layout.floorDepth()), Qt::IntersectClip);
    // The contact shadow goes down first, so the wedges and foot dots of the legs darken it
    // further.
    const Ellipse contact = chairContactShadow(layout);
    paintBlurredEllipse(painter, toQPoint(contact.center), QSizeF(contact.width, contact.height), 0,
                        black(o.chairContact), chairContactBlur(layout));
    const double c = legHalfWidth(layout);
    // The blur grows with the chair, so the edges keep their relative softness: a chair 200 wide
    // gives 4.6.
    const double blur = 0.023 * layout.chairWidth();
    for (const ChairLeg& leg : chairLegPoints(layout)) {
        // Both wedges start at the same foot with the same half width and differ in tip and
        // opacity. One with opacity 0 is skipped inside paintLegShadow.
        paintLegShadow(painter, legShadowWedge(leg.foot, c, daylightShadowTip(leg)), o.legDaylight, blur);
        paintLegShadow(painter, legShadowWedge(leg.foot, c, lampShadowTip(leg)), o.legLamp, blur);
        // The dot's height has a floor of 2 so that it does not vanish under a small chair: a
        // chair 250 high would give 1.75 and gets 2, one 400 high gets 2.8.
        paintBlurredEllipse(painter, toQPoint(leg.foot),
                            QSizeF(0.1 * layout.chairWidth(), std::max(0.007 * layout.chairHeight(), 2.0)), 0,
                            black(o.legFootDot), 3.2);
    }
    painter.restore();
}

void paintPlantShadows(QPainter& painter, const ClientListRoomLayout& layout, ColorScheme scheme) {
    // This function is not told the pendant's state, so the plant's opacities are read from the
    // set for a lit pendant whether the lamp is on or off.
    const auto o = roomLightingOpacities(scheme, true);
    const PlantShadows shadows = plantShadows(layout);
    painter.save();
    painter.setClipRect(QRectF(0, 0, layout.size.width, layout.floorDepth()), Qt::IntersectClip);
    paintBlurredEllipse(painter, toQPoint(shadows.wide.center), QSizeF(shadows.wide.width, shadows.wide.height), -9,
                        black(o.plantWide), 12);
    paintBlurredEllipse(painter, toQPoint(shadows.contact.center),
                        QSizeF(shadows.contact.width, shadows.contact.height), 0, black(o.plantContact), 4);
    painter.restore();
}

void paintClientListProps(QPainter& painter, const ClientListRoomLayout& layout, ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const qreal ratio = layerPixelRatio(painter);
    if (const auto fig = roomPicture("ClientFiddleLeafFig")) {
        // The frame's top left: x 787 − 174⅔, y 924 − 520.332 of the scene.
        const Point corner = layout.scenePoint(787 - kClientPlantWidth / 2, 924 - 520.332);
        const QPointF shadowOffset(-22, 13);
        // The margin allows for the shadow's offset as well as its blur, since the shadow falls to
        // one side of the fig.
        const double margin = ui_kit::blurMargin(14, shadowOffset);
        QImage layer =
            ui_kit::transparentLayer(QSizeF(kClientPlantWidth + 2 * margin, kClientPlantHeight + 2 * margin), ratio);
        {
            QPainter canvas(&layer);
            canvas.setRenderHint(QPainter::Antialiasing);
            fig->paintFitted(canvas, QRectF(margin, margin, kClientPlantWidth, kClientPlantHeight));
        }
        // The colours are changed once the art is on the layer and before the shadow is drawn, so
        // the tint reaches neither the shadow nor the background.
        ui_kit::adjustLayerColors(layer, 0.84, 1, 0);
        ui_kit::multiplyLayerColors(
            layer, dark ? QColor::fromRgbF(0.84f, 0.83f, 0.78f) : QColor::fromRgbF(0.97f, 0.96f, 0.93f));
        ui_kit::drawLayerWithShadow(painter, layer, QPointF(corner.x - margin, corner.y - margin),
                                    black(dark ? 0.1 : 0.065), 14, shadowOffset);
    }
    if (const auto chair = roomPicture("ClientWingbackChair")) {
        const double w = layout.chairWidth();
        const double h = layout.chairHeight();
        // Puts the line at 94% of the chair's height 24 above the view's bottom edge. In a view
        // 800 high, a chair 300 high runs from 494 to 794, with that line at 776.
        const QRectF frame(layout.chairCenterX() - w / 2, layout.size.height - 24 - 0.94 * h, w, h);
        if (!dark) {
            chair->paintFitted(painter, frame);
        } else {
            // The colour change works on a whole image, so the dark chair goes through a layer of
            // its own. Nothing spreads past the frame here, so the layer needs no margin.
            QImage layer = ui_kit::transparentLayer(frame.size(), ratio);
            {
                QPainter canvas(&layer);
                canvas.setRenderHint(QPainter::Antialiasing);
                chair->paintFitted(canvas, QRectF(QPointF(0, 0), frame.size()));
            }
            ui_kit::adjustLayerColors(layer, 1, 1, -0.045);
            painter.drawImage(frame.topLeft(), layer);
        }
    }
}

// The centre lies 82% of the way along the room's span and goes through scenePoint, while the side
// is used as it is and does not change with the layout.
Rect wallClockFrame(const ClientListRoomLayout& layout) {
    const Point center = layout.scenePoint(kRoomSpanStartX + 0.82 * layout.roomSpan(), 430);
    return Rect::centered(center, kWallClockSide, kWallClockSide);
}

}  // namespace rizi::room
