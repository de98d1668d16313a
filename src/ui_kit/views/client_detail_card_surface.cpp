/*
 * Paints a card's background in one of three ways: a plain fallback fill without a plant, a solid
 * fill when transparency is reduced, or frosted glass. The glass path lays down a blurred shadow
 * in the light scheme, then the blurred room image and its frost, then a warm tint, again only in
 * the light scheme. Both blurs are made in offscreen layers larger than the card, and each layer
 * is drawn back shifted by its margin so that it lines up with the card.
 */
#include "ui_kit/views/client_detail_card_surface.hpp"

#include "ui_kit/views/continuous_corners.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::ui_kit {
namespace {

// Sets both the blur and the margin kept around the blurred layer, so the two stay matched.
constexpr double kGlassBlur = 24;

}  // namespace

// The glass's frost over the room: light lifts it, dark deepens it.
QColor clientRoomGlassFrost(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.13f, 0.13f, 0.14f, 0.62f)
                                       : QColor::fromRgbF(1, 1, 1, 0.55f);
}

// With a null or empty `behind`, only the frost is filled, over whatever the painter already
// holds.
void paintFrostedGlass(QPainter& painter, const QPainterPath& shape, const QRectF& bounds, const QImage* behind,
                       const QColor& frost) {
    painter.save();
    // The glass layer is larger than `bounds` by the margin on every side; this clip cuts the
    // surplus off. Intersecting keeps a clip the caller has already set.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (behind != nullptr && !behind->isNull()) {
        // The room seen through frosted glass: blurred, with the edges' blur kept inside.
        const qreal ratio = layerPixelRatio(painter);
        const double margin = blurMargin(kGlassBlur);
        QImage glass = transparentLayer(bounds.size() + QSizeF(2 * margin, 2 * margin), ratio);
        {
            QPainter canvas(&glass);
            // The room stretched under the margin first, so the blur does not darken the rim.
            canvas.drawImage(QRectF(0, 0, glass.width() / ratio, glass.height() / ratio), *behind);
            // Drawn second, over the stretched copy, so the room inside `bounds` keeps its true
            // size and place.
            canvas.drawImage(QRectF(margin, margin, bounds.width(), bounds.height()), *behind);
        }
        blurLayer(glass, kGlassBlur);
        // Moving back by the margin puts the layer's inner area exactly on `bounds`.
        painter.drawImage(bounds.topLeft() - QPointF(margin, margin), glass);
    }
    painter.fillPath(shape, frost);
    painter.restore();
}

void paintClientDetailCardSurface(QPainter& painter, const QRectF& bounds, const ClientDetailCardSurface& surface,
                                  ColorScheme scheme, const QImage* behind) {
    if (bounds.isEmpty()) return;
    const QPainterPath shape = continuousRoundedRect(bounds, surface.cornerRadius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!surface.hasPlant) {
        painter.fillPath(shape, surface.fallback);
    } else if (surface.reduceTransparency) {
        painter.fillPath(shape, scheme == ColorScheme::dark ? toQColor(systemWindowBackground(scheme))
                                                            : toQColor(WarmPalette::surfaceColor));
    } else {
        const qreal ratio = layerPixelRatio(painter);
        if (scheme != ColorScheme::dark) {
            // The card's soft warm shadow, under the glass only.
            const double margin = blurMargin(kCardShadowRadius, QPointF(0, kCardShadowOffsetY));
            QImage shade = transparentLayer(bounds.size() + QSizeF(2 * margin, 2 * margin), ratio);
            {
                QPainter canvas(&shade);
                canvas.setRenderHint(QPainter::Antialiasing);
                // Moves the card's top left corner to (margin, margin) in the layer. For bounds
                // starting at (100, 50) the shift is (margin - 100, margin - 50).
                canvas.translate(margin - bounds.left(), margin - bounds.top());
                // Filled opaque here; the shadow's alpha of 0.1 is applied once, when the blurred
                // layer is drawn.
                canvas.fillPath(shape, toQColor(kCardShadowColor.withOpacity(1)));
            }
            blurLayer(shade, kCardShadowRadius);
            painter.setOpacity(kCardShadowColor.alpha);
            // For bounds starting at (100, 50) the layer lands at (100 - margin, 55 - margin), so
            // the shadow's shape starts at (100, 55), 5 below the card.
            painter.drawImage(bounds.topLeft() + QPointF(-margin, kCardShadowOffsetY - margin), shade);
            // Without this the glass and tint below would also be drawn at the shadow's opacity.
            painter.setOpacity(1);
        }
        paintFrostedGlass(painter, shape, bounds, behind, clientRoomGlassFrost(scheme));
        if (scheme != ColorScheme::dark)
            painter.fillPath(shape, toQColor(WarmPalette::surfaceColor.withOpacity(kCardGlassTintOpacity)));
    }
    painter.restore();
}

}  // namespace rizi::ui_kit
