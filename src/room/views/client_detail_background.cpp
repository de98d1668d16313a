/*
 * Paints the detail room back to front in one pass. One ClientDetailBackdrop supplies the floor's
 * depth and light as well as the plant's foot and box, so floor and plant are measured from the
 * same size, horizon and clearance. The surface and the plant can be asked for separately, which
 * lets a caller paint other things between the two.
 */
#include "room/views/client_detail_background.hpp"

#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

#include "room/views/room_artwork.hpp"
#include "room/views/room_pieces.hpp"
#include "ui_kit/views/continuous_corners.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::room {
namespace {

using ui_kit::ColorScheme;
using ui_kit::toQColor;

}  // namespace

void ClientDetailBackground::paint(QPainter& painter, QSizeF size, ColorScheme scheme) const {
    const double w = size.width();
    const double h = size.height();
    if (!(w > 0) || !(h > 0)) return;
    const ClientDetailBackdrop backdrop{w, h, floorHorizon, topClearance};
    painter.save();
    // Intersecting keeps a clip the caller has already set; replacing it would let the room paint
    // outside that one.
    painter.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (includesSurface) {
        if (includesWallMaterial && scheme != ColorScheme::dark) ui_kit::paintWallMaterial(painter, QRectF(0, 0, w, h));
        QRadialGradient glow(QPointF(w, 0), 0.75 * h);
        const double v = detailGlowOpacity(scheme);
        glow.setColorAt(0, toQColor(kDetailGlowColor.withOpacity(v)));
        glow.setColorAt(0.35, toQColor(kDetailGlowColor.withOpacity(0.5 * v)));
        glow.setColorAt(0.7, toQColor(kDetailGlowColor.withOpacity(0.15 * v)));
        // A gradient goes on with its last colour beyond its radius, here 0.75 of the height, so
        // this stop has to be fully clear or it would tint the rest of the wall.
        glow.setColorAt(1, toQColor(kDetailGlowColor.withOpacity(0)));
        painter.fillRect(QRectF(0, 0, w, h), glow);
        const double depth = backdrop.floorDepth();
        ClientRoomFloor{{w, h},
                        backdrop.floorLightCenterX(),
                        backdrop.floorLightWidth(),
                        depth,
                        floorHorizon ? std::optional<double>(0.0) : std::nullopt}
            .paint(painter, QPointF(0, h - depth), scheme);
        if (includesBaseboard)
            RoomBaseboard{false}.paint(
                painter, QRectF(0, h - depth - kNavigationBaseboardHeight, w, kNavigationBaseboardHeight), scheme);
    }

    if (includesPlant && backdrop.plantHeight() > 0) {
        const double u = backdrop.shadowUnit();
        const double a = backdrop.plantHeight();
        const double x = backdrop.footX();
        const bool dark = scheme == ColorScheme::dark;
        // Both shadows hang on the foot line, 0.953 of the plant's height below the clearance:
        // 571.8 for a height of 600, with the wide one 2 higher. They come before the plant, which
        // covers them where they overlap.
        paintBlurredEllipse(painter, QPointF(x + 0.25 * u, topClearance + 0.953 * a - 2), QSizeF(1.55 * u, 0.18 * u),
                            -8, QColor::fromRgbF(0, 0, 0, dark ? 0.12f : 0.08f), 12);
        paintBlurredEllipse(painter, QPointF(x, topClearance + 0.953 * a), QSizeF(0.92 * u, 0.06 * u), 0,
                            QColor::fromRgbF(0, 0, 0, dark ? 0.2f : 0.12f), 4.5);
        if (const auto plant = roomPicture("ClientBirdOfParadise")) {
            const Rect box = backdrop.plantBox();
            plant->paintFitted(painter, QRectF(box.x, box.y, box.width, box.height));
        }
    }
    painter.restore();
}

}  // namespace rizi::room
