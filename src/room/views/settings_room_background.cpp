/*
 * Paints the settings room as one picture, from back to front: backdrop, wallpaper, floor,
 * baseboard, runner, light, portrait and lamp. The widget keeps that picture as an image; its
 * setters mark it outdated through changed(), and picture() paints it again when it is next asked
 * for. Both paintEvent and pictureUnder read from this image, so a piece cut out for another
 * surface matches what is on screen. The two surface functions at the end paint panels and choose
 * between a flat fill and frosted glass by colour scheme and the reduced transparency setting.
 */
#include "room/views/settings_room_background.hpp"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "room/room_floor.hpp"
#include "room/views/client_detail_background.hpp"
#include "room/views/room_artwork.hpp"
#include "room/views/room_pieces.hpp"
#include "ui_kit/views/continuous_corners.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::room {
namespace {

using ui_kit::ColorScheme;
using ui_kit::toQColor;

QColor shade(double opacity) {
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
}

// `paint` into a layer of `area`, treated by `treat`, then drawn in place.
template <class Paint, class Treat>
void paintTreated(QPainter& painter, const QRectF& area, Paint paint, Treat treat) {
    // `paint` works in the caller's coordinates, because the canvas is shifted by the area's
    // corner, but `treat` gets the bare layer, whose corner is (0, 0). With an area at (40, 300),
    // a dot painted at (50, 310) is at (10, 10) for `treat`. What `paint` draws outside the area
    // is lost.
    if (area.isEmpty()) return;
    QImage layer = ui_kit::transparentLayer(area.size(), layerPixelRatio(painter));
    {
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.translate(-area.topLeft());
        paint(canvas);
    }
    // The canvas is closed by now, so `treat` may change the pixels or open a painter of its own.
    treat(layer);
    painter.drawImage(area.topLeft(), layer);
}

// A glow at full colour out to startRadius, fading to nothing at endRadius; `scale` stretches the
// circle to an ellipse. endRadius must not be zero, as it is a divisor.
void paintRadial(QPainter& painter, QPointF center, double startRadius, double endRadius, QSizeF scale,
                 const ui_kit::Rgba& color) {
    painter.save();
    // Moving before scaling keeps the centre where it was asked for; the other way round it would
    // be scaled too.
    painter.translate(center);
    painter.scale(scale.width(), scale.height());
    QRadialGradient glow(QPointF(0, 0), endRadius);
    const double start = startRadius / endRadius;
    glow.setColorAt(0, toQColor(color));
    // With a startRadius of 0 this replaces the stop set just above, so the fade begins at the
    // centre.
    glow.setColorAt(start, toQColor(color));
    glow.setColorAt(1, toQColor(color.withOpacity(0)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(0, 0), endRadius, endRadius);
    painter.restore();
}

// Takes the same two stages as the rug: a flat, tinted image, then a perspective transform into a
// layer that gets the shadow. Without its picture nothing is painted, not even the shadow.
void paintRunner(QPainter& painter, const SettingsRoom& room, ColorScheme scheme) {
    const auto runner = SettingsRunner::of(room.width, room.originX);
    const auto picture = roomPicture("SettingsTraditionalRunner");
    if (!picture) return;
    const double o = runner.length;
    // The projection has its origin at the floor's top edge; the shift after it moves the result
    // into room coordinates.
    const auto projection = QTransform(1, 0, 0, runner.m21, runner.m22, runner.m23, runner.m31, runner.m32, 1) *
                            QTransform::fromTranslate(0, room.floorTop());
    // The flat runner: its rug columns across the frame, tinted, its corners rounded.
    const qreal ratio = layerPixelRatio(painter);
    const double across = 0.6 * ratio;
    // The image gets 0.6 pixels per point across and 0.4 down, times the device's ratio: a runner
    // 1500 long at a ratio of 2 is 1800 pixels wide.
    const double down = 0.4 * ratio;
    QImage flat(
        QSize(static_cast<int>(std::ceil(o * across)), static_cast<int>(std::ceil(kSettingsRunnerDepth * down))),
        QImage::Format_ARGB32_Premultiplied);
    flat.fill(Qt::transparent);
    {
        QPainter canvas(&flat);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.scale(across, down);
        // Cuts off what the picture has beyond the runner. At a length of 1940 one art column is
        // one point: the picture is 2048 wide and starts at -54, so column 54 meets the left edge
        // and column 1994 the right.
        canvas.setClipPath(ui_kit::continuousRoundedRect(QRectF(0, 0, o, kSettingsRunnerDepth), 3));
        // Columns 54 to 1994 of the art span the frame; its top sits 93⅓ above the frame.
        picture->paint(canvas, QRectF(-o * 54 / 1940, -280.0 / 3, o * 2048 / 1940, 560));
    }
    ui_kit::multiplyLayerColors(flat, toQColor(roomTint(scheme)));
    // Laid on the floor with its shadow, cut to the room's width and 100 deep.
    const QRectF bounds(0, room.floorTop(), room.width, 100);
    const QPointF shadowOffset(0, 1.5);
    const double margin = ui_kit::blurMargin(1.5, shadowOffset);
    QImage laid = ui_kit::transparentLayer(bounds.size() + QSizeF(2 * margin, 2 * margin), ratio);
    {
        QPainter canvas(&laid);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        // From left to right: image pixels to points, the projection into the room, then into the
        // layer. The last step takes off the floor's top, which the projection had added, and
        // leaves the margin.
        canvas.setTransform(QTransform::fromScale(1 / across, 1 / down) * projection *
                            QTransform::fromTranslate(margin - bounds.left(), margin - bounds.top()));
        canvas.drawImage(QPointF(0, 0), flat);
    }
    painter.save();
    painter.setClipRect(bounds, Qt::IntersectClip);
    ui_kit::drawLayerWithShadow(painter, laid, bounds.topLeft() - QPointF(margin, margin),
                                shade(scheme == ColorScheme::dark ? 0.25 : 0.16), 1.5, shadowOffset);
    painter.restore();
}

// The portrait is clipped to an oval and the frame is laid over its edge. Both are tinted
// together, and two shadows, a far soft one and a near sharp one, are taken from the finished
// layer.
void paintPortrait(QPainter& painter, const Rect& frame, ColorScheme scheme) {
    // The margin is sized for the far shadow, the larger of the two in both blur and offset.
    const double margin = ui_kit::blurMargin(6, QPointF(-9, 11));
    QImage layer =
        ui_kit::transparentLayer(QSizeF(frame.width + 2 * margin, frame.height + 2 * margin), layerPixelRatio(painter));
    {
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.translate(margin, margin);
        // The opening in the frame: a frame of 200 by 300 leaves 150 by 240, starting at (25, 30).
        const QRectF inner(0.125 * frame.width, 0.1 * frame.height, 0.75 * frame.width, 0.8 * frame.height);
        if (const auto art = roomPicture("SettingsArtPortrait")) {
            QPainterPath oval;
            oval.addEllipse(inner);
            canvas.save();
            canvas.setClipPath(oval);
            const QSizeF natural = art->naturalSize();
            // The larger scale covers the opening. A picture of 300 by 300 in 150 by 240 takes 0.8
            // and becomes 240 by 240, with 45 cut off on each side.
            const double fill = std::max(inner.width() / natural.width(), inner.height() / natural.height());
            const QSizeF size = natural * fill;
            art->paint(canvas, QRectF(inner.center().x() - size.width() / 2, inner.center().y() - size.height() / 2,
                                      size.width(), size.height()));
            canvas.restore();
        }
        if (const auto oval = roomPicture("SettingsOvalFrame")) {
            // The frame has a layer of its own so that the drop in saturation to 0.8 does not
            // touch the portrait already on the canvas.
            QImage frameLayer = ui_kit::transparentLayer(QSizeF(frame.width, frame.height), layerPixelRatio(painter));
            {
                QPainter frameCanvas(&frameLayer);
                frameCanvas.setRenderHint(QPainter::Antialiasing);
                oval->paintFitted(frameCanvas, QRectF(0, 0, frame.width, frame.height));
            }
            ui_kit::adjustLayerColors(frameLayer, 0.8, 1, 0);
            canvas.drawImage(QPointF(0, 0), frameLayer);
        }
    }
    ui_kit::multiplyLayerColors(layer, scheme == ColorScheme::dark ? QColor::fromRgbF(0.80f, 0.78f, 0.73f)
                                                                   : QColor::fromRgbF(0.94f, 0.92f, 0.89f));
    const QPointF corner(frame.x - margin, frame.y - margin);
    // drawLayerWithShadow takes a single shadow, so the far one is made by hand and drawn first;
    // the call after it puts the near shadow and the portrait on top.
    QImage far = ui_kit::silhouette(layer, shade(0.2));
    ui_kit::blurLayer(far, 6);
    painter.drawImage(corner + QPointF(-9, 11), far);
    ui_kit::drawLayerWithShadow(painter, layer, corner, shade(0.22), 2, QPointF(-2, 3));
}

// The shadows on the floor go down first and are drawn even when the lamp's picture is absent. The
// wide one is faint with a blur of 8; the ones under the feet are darker with a blur of 2.
void paintLamp(QPainter& painter, const SettingsRoom& room, ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const Rect floorShadow = room.lampFloorShadow();
    paintBlurredEllipse(painter, toQPoint(floorShadow.center()), QSizeF(floorShadow.width, floorShadow.height), 0,
                        shade(dark ? 0.24 : 0.13), 8);
    for (const Rect& foot : room.lampFootShadows())
        paintBlurredEllipse(painter, toQPoint(foot.center()), QSizeF(foot.width, foot.height), 0,
                            shade(dark ? 0.32 : 0.22), 2);
    const auto lamp = roomPicture("SettingsWovenFloorLamp");
    if (!lamp) return;
    const Rect box = room.lamp();
    const QRectF area(box.x, box.y, box.width, box.height);
    paintTreated(
        painter, area, [&](QPainter& canvas) { lamp->paintFitted(canvas, area); },
        [&](QImage& layer) {
            ui_kit::multiplyLayerColors(
                layer, dark ? QColor::fromRgbF(0.90f, 0.89f, 0.86f) : QColor::fromRgbF(0.96f, 0.96f, 0.94f));
            // The lower half shaded: the lamp's own shape in black, faded in from 0.24 to 0.53.
            QImage lower = ui_kit::silhouette(layer, shade(dark ? 0.32 : 0.08));
            // The gradient runs in the layer's coordinates. For a lamp 200 high the shading is
            // absent down to 48 and at full strength from 106.
            QLinearGradient fade(0, 0, 0, area.height());
            fade.setColorAt(0.24, Qt::transparent);
            fade.setColorAt(0.53, Qt::black);
            ui_kit::applyGradientMask(lower, fade, QRectF(QPointF(0, 0), area.size()));
            // A second painter on the layer is possible here because paintTreated has closed its
            // own.
            QPainter over(&layer);
            over.drawImage(QPointF(0, 0), lower);
        });
}

}  // namespace

// The order of the calls is the stacking order. The wall, floor and baseboard are each treated in
// a layer of their own, so one part's tint does not reach the others.
void paintSettingsRoom(QPainter& painter, const SettingsRoom& room, ColorScheme scheme, bool reduceTransparency,
                       const QColor& accent) {
    const double w = room.width;
    const double h = room.height;
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(w > 0) || !(h > 0)) return;
    const bool dark = scheme == ColorScheme::dark;
    painter.save();
    painter.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    ui_kit::paintWorkspaceBackground(painter, QRectF(0, 0, w, h), scheme, reduceTransparency, accent);

    // The wallpaper over the wall, the floor, the baseboard and the runner.
    const double floorTop = room.floorTop();
    // A floor top above the room's upper edge gives an empty wall, for which paintTreated draws
    // nothing.
    const QRectF wall(0, 0, w, std::max(floorTop, 0.0));
    if (const auto tile = roomPicture("SettingsBotanicalWallpaper")) {
        const TileGrid grid = settingsWallpaperTiles(wall.width(), wall.height());
        paintTreated(
            painter, wall,
            [&](QPainter& canvas) {
                // Whole tiles are laid from the top left corner, and those that run past the wall
                // are cut here.
                canvas.setClipRect(wall);
                for (int row = 0; row < grid.rows; ++row)
                    for (int column = 0; column < grid.columns; ++column)
                        tile->paint(canvas, QRectF(kSettingsWallpaperTile * column, kSettingsWallpaperTile * row,
                                                   kSettingsWallpaperTile, kSettingsWallpaperTile));
            },
            [&](QImage& layer) {
                ui_kit::adjustLayerColors(layer, dark ? 0.8 : 0.9, 1, 0);
                ui_kit::multiplyLayerColors(layer, toQColor(roomTint(scheme)));
            });
    }
    const Rect floor = room.floor();
    const QRectF floorArea(floor.x, floor.y, floor.width, floor.height);
    // The darkening to 0.8 applies to the finished floor, including its seam shadow of 18.
    paintTreated(
        painter, floorArea, [&](QPainter& canvas) { RoomSolidFloor{18}.paint(canvas, floorArea, scheme); },
        [](QImage& layer) { ui_kit::multiplyLayerColors(layer, QColor::fromRgbF(0.8f, 0.8f, 0.8f)); });
    const Rect board = room.baseboard();
    // The 4 points above and below give the shadow room within the layer; what falls farther out
    // is cut. The shadow is darkened to 0.9 together with the board.
    const QRectF boardArea(board.x, board.y - 4, board.width, board.height + 8);  // with its shadow
    paintTreated(
        painter, boardArea,
        [&](QPainter& canvas) {
            RoomBaseboard{false}.paint(canvas, QRectF(board.x, board.y, board.width, board.height), scheme);
        },
        [](QImage& layer) { ui_kit::multiplyLayerColors(layer, QColor::fromRgbF(0.9f, 0.9f, 0.9f)); });
    paintRunner(painter, room, scheme);

    // The light: through the window, the lamp's glow, its pool on the floor, and the shade towards
    // the floor.
    paintRadial(painter, toQPoint(room.windowLightCenter()), 0, 1000, {1, 1},
                ui_kit::Rgba{1.0, 0.95, 0.82, dark ? 0.025 : 0.17});
    // Full strength to a radius of 15, then fading out at 300 sideways and 405 up and down.
    paintRadial(painter, toQPoint(room.lampGlowCenter()), 15, 300, {1, 1.35},
                ui_kit::Rgba{1.0, 0.76, 0.40, dark ? 0.12 : 0.06});
    // Flattened to lie on the floor: 330 to each side but 92.4 up and down.
    paintRadial(painter, toQPoint(room.floorPoolCenter()), 0, 330, {1, 0.28},
                ui_kit::Rgba{1.0, 0.80, 0.51, dark ? 0.1 : 0.045});
    // Grows evenly over the whole height, so halfway down a light room the black is at 0.05.
    QLinearGradient down(0, 0, 0, h);
    down.setColorAt(0, Qt::transparent);
    down.setColorAt(1, shade(dark ? 0.15 : 0.1));
    painter.fillRect(QRectF(0, 0, w, h), down);

    // These come after the light, so neither the glows nor the shade towards the floor change
    // their colours.
    paintPortrait(painter, room.portrait(), scheme);
    paintLamp(painter, room, scheme);
    painter.restore();
}

SettingsRoomBackground::SettingsRoomBackground(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsRoomBackground"));
    ui_kit::makeDecoration(*this);
}

// As in the other setters, an unchanged value returns early, since changed() would cost a full
// repaint of the room.
void SettingsRoomBackground::setRoomOriginX(double originX) {
    if (originX == originX_) return;
    originX_ = originX;
    changed();
}

void SettingsRoomBackground::setLeadingOverflow(double overflow) {
    // Clamped before it is compared, so a negative value on top of an overflow of 0 counts as no
    // change.
    overflow = std::max(overflow, 0.0);
    if (overflow == overflow_) return;
    overflow_ = overflow;
    changed();
}

void SettingsRoomBackground::setRoomScale(double scale) {
    // Zero, negative and NaN scales are ignored and the last good one stays in use.
    if (!(scale > 0) || scale == scale_) return;
    scale_ = scale;
    changed();
}

void SettingsRoomBackground::setColorScheme(ColorScheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    changed();
}

void SettingsRoomBackground::setReduceTransparency(bool reduce) {
    if (reduce == reduceTransparency_) return;
    reduceTransparency_ = reduce;
    changed();
}

// Describes the view rather than the widget: with a widget 1000 wide and an overflow of 200, the
// room is laid out for a view 800 wide. An overflow wider than the widget gives 0.
SettingsRoom SettingsRoomBackground::room() const {
    // The widget itself reaches `overflow` left of the view's leading edge.
    return SettingsRoom::of({std::max(width() - overflow_, 0.0), static_cast<double>(height())}, scale_, originX_,
                            overflow_);
}

// Just marks the picture as outdated. Several setters called in a row thus lead to one painting,
// at the next call of picture().
void SettingsRoomBackground::changed() {
    pictureIsCurrent_ = false;
    update();
}

// Rebuilds the image when it is marked outdated or when its pixel size or ratio no longer fits the
// widget, so a resize or a move to another screen needs no handler. The reference stays the same
// object, but its content changes with the next rebuild.
const QImage& SettingsRoomBackground::picture() {
    const qreal ratio = devicePixelRatioF();
    // At least one pixel each way, since an image without pixels cannot be painted on.
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (!pictureIsCurrent_ || picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
        picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter canvas(&picture_);
        // The room is painted in its own units, and this scale turns them into the widget's
        // points.
        canvas.scale(scale_, scale_);
        paintSettingsRoom(canvas, room(), scheme_, reduceTransparency_, palette().color(QPalette::Highlight));
        pictureIsCurrent_ = true;
    }
    return picture_;
}

// Takes `area` in the widget's points and cuts the matching pixels: at a ratio of 1.5 an area of
// 100 by 40 at (10, 20) is 150 by 60 pixels at (15, 30). Pixels outside the picture come out
// transparent. The result is a copy of its own, so a later rebuild does not change it.
QImage SettingsRoomBackground::pictureUnder(const QRect& area) {
    const QImage& whole = picture();
    const qreal ratio = whole.devicePixelRatio();
    const QRect pixels(QPoint(qRound(area.x() * ratio), qRound(area.y() * ratio)),
                       (QSizeF(area.size()) * ratio).toSize());
    QImage under = whole.copy(pixels);
    under.setDevicePixelRatio(ratio);
    return under;
}

void SettingsRoomBackground::paintEvent(QPaintEvent* /*event*/) {
    const QImage& shown = picture();
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), shown);
}

void paintSettingsViewportSurface(QPainter& painter, const QRectF& bounds, ColorScheme scheme, bool reduceTransparency,
                                  const QImage* behind) {
    // In the dark scheme this surface is not drawn and the room shows through as it is.
    if (scheme == ColorScheme::dark || bounds.isEmpty()) return;
    const QPainterPath shape = ui_kit::continuousRoundedRect(bounds, 20);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (reduceTransparency) {
        painter.fillPath(shape, toQColor(ui_kit::WarmPalette::surfaceColor));
    } else {
        paintFrostedGlass(painter, shape, bounds, behind, QColor::fromRgbF(1, 1, 1, 0.55f));
    }
    painter.restore();
}

void paintSettingsGlassSurface(QPainter& painter, const QRectF& bounds, ColorScheme scheme, bool reduceTransparency,
                               const QImage* behind) {
    if (bounds.isEmpty()) return;
    const QPainterPath shape = ui_kit::continuousRoundedRect(bounds, 12);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The light scheme gets a faint black wash whatever the transparency setting, and `behind` is
    // not used. The dark scheme has the flat panel colour when transparency is reduced, otherwise
    // frosted glass.
    if (scheme != ColorScheme::dark) {
        painter.fillPath(shape, shade(0.035));
    } else if (reduceTransparency) {
        painter.fillPath(shape, toQColor(kSettingsDarkPanel));
    } else {
        paintFrostedGlass(painter, shape, bounds, behind, QColor::fromRgbF(0.13f, 0.13f, 0.14f, 0.62f));
        // Laid over the glass to bring it closer to the flat panel colour used above.
        painter.fillPath(shape, toQColor(kSettingsDarkPanel.withOpacity(0.55)));
    }
    painter.restore();
}

}  // namespace rizi::room
