/*
 * Paints a room's baseboard, floors, pendant lamp and rug, and the blurred ellipses used for
 * shadows and light pools. Apart from the solid floor and the lamp's cord, which go straight to
 * the painter, a piece is drawn into a transparent layer at the painter's pixel ratio, has its
 * colours or opacity treated there, and is then drawn in place. A piece with a shadow has an empty
 * margin around its content so that the blur has room. The painter on a layer is closed by its own
 * block before the layer's pixels are changed. Nothing is kept from one paint to the next.
 */
#include "room/views/room_pieces.hpp"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <cmath>
#include <iterator>

#include "room/views/room_artwork.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::room {
namespace {

using ui_kit::toQColor;

// The empty border a layer needs on each side to hold the shadow's blur and offset. A caller has
// to use the same value for the layer's size, for placing the content in it and for
// drawWithShadow, or the piece lands off its place.
double marginFor(const DropShadow& shadow) {
    return ui_kit::blurMargin(shadow.radius, QPointF(shadow.offset.x, shadow.offset.y));
}

// `layer` (whose content starts `margin` in) over its shadow, its content placed at `at`.
void drawWithShadow(QPainter& painter, const QImage& layer, QPointF at, double margin, const DropShadow& shadow) {
    // The layer's corner goes back by the margin so that the content, not the border, lands on
    // `at`: with `at` (50, 200) and a margin of 30 the layer is drawn from (20, 170).
    ui_kit::drawLayerWithShadow(painter, layer, at - QPointF(margin, margin), toQColor(shadow.color), shadow.radius,
                                QPointF(shadow.offset.x, shadow.offset.y));
}

// The material's pixels per point: sharp across the near edge, which is wider than the
// material, and no finer downwards than the floor shows (it is strongly foreshortened there).
constexpr double kMaterialScaleAcross = 1.5;
// Both scales are multiplied by the device's pixel ratio before use: at a ratio of 2 the material
// has 3 pixels per point across and 0.4 down.
constexpr double kMaterialScaleDown = 0.2;

// Works about the material's centre with the sides of the target rectangle swapped: its width is
// the material's height, and its left edge ends up along the material's top. Without a picture the
// material stays transparent.
void paintTurnedPicture(QPainter& painter, std::string_view name, Size material) {
    const auto picture = roomPicture(name);
    if (!picture) return;
    painter.save();
    // The move has to come before the turn, because the rectangle below is centred on the origin.
    painter.translate(kRugMaterialLayoutWidth / 2, material.height / 2);
    painter.rotate(90);  // a quarter turn clockwise: the upright picture lies across the floor
    picture->paint(
        painter, QRectF(-material.height / 2, -kRugMaterialLayoutWidth / 2, material.height, kRugMaterialLayoutWidth));
    painter.restore();
}

// The picture is scaled to `material.width` but cut at the layout width, and the two border lines
// go over it, even when there is no picture. Intersecting the clip keeps the rounded corners the
// caller has already set.
void paintWovenComposite(QPainter& painter, std::string_view name, Size material) {
    const QRectF box(0, 0, kRugMaterialLayoutWidth, material.height);
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    if (const auto picture = roomPicture(name)) picture->paint(painter, QRectF(0, 0, material.width, material.height));
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so this line, 7 wide and inset by 20, covers 16.5 to 23.5 in
    // from the edge.
    painter.setPen(QPen(QColor::fromRgbF(0.31f, 0.28f, 0.23f, 0.25f), 7));
    painter.drawRect(box.adjusted(20, 20, -20, -20));
    painter.setPen(QPen(QColor::fromRgbF(0.40f, 0.36f, 0.30f, 0.30f), 3));
    painter.drawRect(box.adjusted(1.5, 1.5, -1.5, -1.5));  // along the inside of the edge
}

}  // namespace

// The order of the steps matters: art, optional colour controls, tint, bottom edge, shadow. The
// edge comes after the colour steps so that it shows in the style's own colour, and the shadow
// comes last because it is taken from the finished layer.
void RoomBaseboard::paint(QPainter& painter, const QRectF& frame, ColorScheme scheme) const {
    if (frame.isEmpty()) return;
    const auto style = baseboardStyle(matchesWall, scheme);
    const double margin = marginFor(style.shadow);
    const qreal ratio = layerPixelRatio(painter);

    QImage strip = ui_kit::transparentLayer(frame.size() + QSizeF(2 * margin, 2 * margin), ratio);
    {
        QPainter canvas(&strip);
        canvas.translate(margin, margin);
        // Tiles are cut at the strip, which keeps the margin empty; art left there would show
        // outside the frame.
        canvas.setClipRect(QRectF(QPointF(0, 0), frame.size()));
        if (const auto art = roomPicture(kBaseboardArtwork)) {
            for (const auto& tile : baseboardTiles(frame.width(), frame.height())) {
                art->paint(canvas, QRectF(tile.x, tile.y, tile.width, tile.height));
            }
        }
    }
    if (style.controls) {
        ui_kit::adjustLayerColors(strip, style.controls->saturation, style.controls->contrast,
                                  style.controls->brightness);
    }
    ui_kit::multiplyLayerColors(strip, toQColor(style.multiply));
    {
        QPainter canvas(&strip);
        canvas.fillRect(QRectF(margin, margin + frame.height() - style.edgeHeight, frame.width(), style.edgeHeight),
                        toQColor(style.edgeColor));
    }
    drawWithShadow(painter, strip, frame.topLeft(), margin, style.shadow);
}

void RoomSolidFloor::paint(QPainter& painter, const QRectF& frame, ColorScheme scheme) const {
    painter.fillRect(frame, toQColor(solidFloorColor(scheme)));
    if (seamShadowHeight <= 0) return;
    const QRectF seam(frame.left(), frame.top(), frame.width(), std::min(seamShadowHeight, frame.height()));
    // The gradient keeps its full length even when the frame is shorter than the seam shadow. With
    // a shadow of 18 in a frame of 10, the first 10 points of the fade show and the rest is cut
    // off, instead of the fade being squeezed.
    QLinearGradient shade(seam.topLeft(), QPointF(seam.left(), seam.top() + seamShadowHeight));
    shade.setColorAt(0, toQColor(kSolidFloorSeamShadow));
    shade.setColorAt(1, Qt::transparent);
    painter.fillRect(seam, shade);
}

// The layer's own corner is (0, 0) throughout; `origin` matters just for the last draw. The fade
// is applied to the finished floor, so wood, seam, hairline and light pool go out together.
void ClientRoomFloor::paint(QPainter& painter, QPointF origin, ColorScheme scheme) const {
    const double depth = clientRoomFloorDepth(size.height, depthOverride);
    const QRectF bounds(QPointF(0, 0), QSizeF(size.width, depth));
    if (bounds.isEmpty()) return;
    const auto style = clientRoomFloorStyle(scheme);

    QImage floor = ui_kit::transparentLayer(bounds.size(), layerPixelRatio(painter));
    {
        QPainter canvas(&floor);
        canvas.setRenderHint(QPainter::Antialiasing);
        QLinearGradient shade(0, 0, 0, depth);
        shade.setColorAt(0, toQColor(style.seamShade));
        shade.setColorAt(1, toQColor(style.wood));
        canvas.fillRect(bounds, shade);

        // The seam shadow's blur, as a soft edge reaching the blur's width below its band.
        const double seamReach = kClientRoomFloorSeamShadowHeight + kClientRoomFloorSeamShadowBlur;
        // The stops are fractions of the whole reach, so the middle one falls exactly at the
        // bottom of the unblurred band.
        QLinearGradient seam(0, 0, 0, seamReach);
        seam.setColorAt(0, toQColor(style.seamShadow));
        seam.setColorAt(kClientRoomFloorSeamShadowHeight / seamReach, toQColor(style.seamShadow.withOpacity(0.5)));
        seam.setColorAt(1, Qt::transparent);
        canvas.fillRect(QRectF(0, 0, size.width, seamReach), seam);
        canvas.fillRect(QRectF(0, 0, size.width, 1), toQColor(style.hairline));

        if (lightWidth > 0) {
            // An ellipse blurred at its edge: a radial gradient stretched to the pool's proportions.
            const double halfWidth = lightWidth / 2 + kClientRoomFloorLightBlur;
            // Before the blur the pool is 0.4 of the depth to each side of a centre at 0.6: on a
            // floor 100 deep it runs from 20 to 100, just touching the near edge.
            const double halfHeight = 0.4 * depth + kClientRoomFloorLightBlur;
            canvas.save();
            canvas.translate(lightCenterX, 0.6 * depth);
            // Squeezes a circle of radius halfWidth to halfHeight vertically. The gradient and the
            // rectangle below are therefore both given in the circle's coordinates.
            canvas.scale(1, halfHeight / halfWidth);
            QRadialGradient pool(QPointF(0, 0), halfWidth);
            pool.setColorAt(0, toQColor(style.lightPool));
            // This stop sits where the unblurred ellipse would end sideways; the rest of the
            // radius is the blur.
            pool.setColorAt(lightWidth / 2 / halfWidth, toQColor(style.lightPool.withOpacity(0.5)));
            pool.setColorAt(1, Qt::transparent);
            canvas.fillRect(QRectF(-halfWidth, -halfWidth, 2 * halfWidth, 2 * halfWidth), pool);
            canvas.restore();
        }
    }
    // Faded in from the leading edge.
    const double fade = std::min(fadeWidth.value_or(size.width), size.width);
    // Without a fadeWidth the fade spans the whole floor, and a wider one is cut to the floor. A
    // width of zero or less leaves the floor unfaded.
    if (fade > 0) {
        QLinearGradient mask(0, 0, fade, 0);
        const auto stops = std::size(kClientRoomFloorFade);
        for (std::size_t index = 0; index < stops; ++index) {
            // Spreads the table's opacities evenly over the fade: three entries would sit at 0,
            // 0.5 and 1. The table needs at least two entries, as the divisor is one less than
            // their count.
            mask.setColorAt(static_cast<double>(index) / static_cast<double>(stops - 1),
                            QColor::fromRgbF(1, 1, 1, static_cast<float>(kClientRoomFloorFade[index])));
        }
        ui_kit::applyGradientMask(floor, mask, QRectF(0, 0, fade, depth));
    }
    painter.drawImage(origin, floor);
}

// The cord is painted first, so the fixture covers its lower end, and it is drawn even when the
// fixture has no picture. The scheme affects just the strength of the shadow; lit or unlit is a
// matter of which picture is loaded.
void ClientRoomPendant::paint(QPainter& painter, ColorScheme scheme) const {
    const Rect fixture = fixtureFrame(style, layout);
    const double cord = cordWidth(style);
    const double centerX = layout.lampCenterX();
    const QRectF cordRect(centerX - cord / 2, 0, cord, cordBottom(style, layout));
    if (!cordRect.isEmpty()) {
        QLinearGradient colors(cordRect.topLeft(), cordRect.topRight());
        const auto stops = cordColors(style);
        for (std::size_t index = 0; index < stops.size(); ++index) {
            // A single colour is placed at 0, which also avoids dividing by zero; three colours
            // would sit at 0, 0.5 and 1.
            colors.setColorAt(stops.size() > 1 ? static_cast<double>(index) / static_cast<double>(stops.size() - 1) : 0,
                              toQColor(stops[index]));
        }
        painter.fillRect(cordRect, colors);
    }

    const auto picture = roomPicture(assetName(style, isOn));
    if (!picture) return;  // no art: nothing in its box
    // The shadow falls to the left and down. The fixture picker's cells use the same opacities,
    // blur and offset, so change both together.
    const DropShadow shadow{{0, 0, 0, scheme == ColorScheme::dark ? 0.14 : 0.10}, 12, {-14, 16}};
    const double margin = marginFor(shadow);
    QImage layer = ui_kit::transparentLayer(QSizeF(fixture.width + 2 * margin, fixture.height + 2 * margin),
                                            layerPixelRatio(painter));
    {
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        picture->paintFitted(canvas, QRectF(margin, margin, fixture.width, fixture.height));
    }
    drawWithShadow(painter, layer, QPointF(fixture.x, fixture.y), margin, shadow);
}

void paintBlurredEllipse(QPainter& painter, QPointF center, QSizeF size, double degrees, const QColor& color,
                         double radius) {
    if (size.isEmpty()) return;
    // Half the longer side is enough room at whatever angle the ellipse is turned. A size of 300
    // by 60 needs 150 from the centre plus the blur's margin, and the layer is a square of twice
    // that.
    const double margin = ui_kit::blurMargin(radius) + std::max(size.width(), size.height()) / 2;
    QImage layer = ui_kit::transparentLayer(QSizeF(2 * margin, 2 * margin), layerPixelRatio(painter));
    {
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.translate(margin, margin);
        canvas.rotate(degrees);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(color);
        canvas.drawEllipse(QPointF(0, 0), size.width() / 2, size.height() / 2);
    }
    ui_kit::blurLayer(layer, radius);
    painter.drawImage(center - QPointF(margin, margin), layer);
}

// Works in two stages: the flat material is painted and tinted in an image of its own, then that
// image is drawn through a perspective transform into a floor layer, which gets the shadow.
void ClientRoomRug::paint(QPainter& painter, QPointF origin, ColorScheme scheme, std::string_view rugStyle) const {
    const ClientRoomRugGeometry geometry(layout, materialSize);
    const QRectF bounds(origin, QSizeF(layout.size.width, geometry.depth()));
    if (bounds.isEmpty()) return;
    const qreal ratio = layerPixelRatio(painter);

    // The flat material, rounded at its corners and tinted.
    const double across = kMaterialScaleAcross * ratio;
    const double down = kMaterialScaleDown * ratio;
    QImage material(QSize(static_cast<int>(std::ceil(kRugMaterialLayoutWidth * across)),
                          static_cast<int>(std::ceil(materialSize.height * down))),
                    QImage::Format_ARGB32_Premultiplied);
    material.fill(Qt::transparent);
    {
        QPainter canvas(&material);
        canvas.setRenderHint(QPainter::Antialiasing);
        // The material image has no device pixel ratio set, so points are scaled to pixels by hand
        // here and back again when it is laid down.
        canvas.scale(across, down);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(0, 0, kRugMaterialLayoutWidth, materialSize.height), kRugCornerRadius,
                               kRugCornerRadius);
        canvas.setClipPath(corners);
        const auto choice = rugMaterial(artwork, rugStyle);
        if (choice.kind == RugMaterial::Kind::turnedPicture) {
            paintTurnedPicture(canvas, choice.picture, materialSize);
        } else {
            paintWovenComposite(canvas, choice.picture, materialSize);
        }
    }
    ui_kit::multiplyLayerColors(material, toQColor(rugTint(scheme)));

    // Laid on the floor, with its shadow, and cut off hard at the bounds.
    const auto shadow = rugShadow(scheme);
    const double margin = marginFor(shadow);
    QImage floor = ui_kit::transparentLayer(bounds.size() + QSizeF(2 * margin, 2 * margin), ratio);
    {
        QPainter canvas(&floor);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.setRenderHint(QPainter::Antialiasing);
        const auto m = geometry.projection();
        // Flattens the projection to the 3 by 3 form QTransform takes. The divisor is m24 * y + 1,
        // which depends on y alone, so a level line in the material stays level on the floor.
        const QTransform projection(m.m11, 0, 0, m.m21, m.m22, m.m24, m.m41, m.m42, 1);
        // Applied from left to right: pixels back to points, then the perspective, then the shift
        // past the margin. At a ratio of 2, pixel (300, 40) is point (100, 100) before it is
        // projected.
        canvas.setTransform(QTransform::fromScale(1 / across, 1 / down) * projection *
                            QTransform::fromTranslate(margin, margin));
        canvas.drawImage(QPointF(0, 0), material);
    }
    painter.save();
    // The clip covers the shadow too, so no blur reaches outside the floor's bounds.
    painter.setClipRect(bounds, Qt::IntersectClip);
    drawWithShadow(painter, floor, origin, margin, shadow);
    painter.restore();
}

}  // namespace rizi::room
