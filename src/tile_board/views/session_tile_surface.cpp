#include "tile_board/views/session_tile_surface.hpp"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "ui_kit/session_header_tint_color.hpp"
#include "ui_kit/views/client_detail_card_surface.hpp"
#include "ui_kit/views/continuous_corners.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::tile_board {
namespace {

// The desktop's text background, which the kit has no colour for: fixed values of our own, like
// the kit's other stand-ins for desktop colours.
constexpr ui_kit::Rgba kSurfaceTextBackgroundLight{1, 1, 1, 1};
constexpr ui_kit::Rgba kSurfaceTextBackgroundDark = ui_kit::Rgba::fromBytes(30, 30, 30);

constexpr double kSurfaceLightBandOpacity = 0.16;
constexpr double kSurfaceDarkBandOpacity = 0.20;
constexpr double kSurfaceGlassTintOpacity = 0.20;
constexpr double kSurfaceLightGlassPaperOpacity = 0.18;

constexpr ui_kit::Rgba kSurfaceShadowColor{0.40, 0.28, 0.21, 0.10};
constexpr double kSurfaceShadowRadius = 12;
constexpr double kSurfaceShadowDrop = 5;

// The shadow of the last few surface shapes (the board shows a handful of tile sizes), with the
// shape itself cut out so the translucent glass never shows it through. Painting happens on the
// main thread only.
struct SurfaceShadowEntry {
    QSizeF size;
    double cornerRadius = 0;
    qreal pixelRatio = 1;
    QImage layer;
};
constexpr std::size_t kSurfaceShadowCacheSize = 12;

const QImage& surfaceShadowLayer(const QSizeF& size, double cornerRadius, qreal pixelRatio) {
    static std::vector<SurfaceShadowEntry> cache;
    for (const auto& entry : cache) {
        if (entry.size == size && entry.cornerRadius == cornerRadius && entry.pixelRatio == pixelRatio) {
            return entry.layer;
        }
    }
    const double margin = sessionTileSurfaceShadowMargin();
    QImage layer = ui_kit::transparentLayer(size + QSizeF(2 * margin, 2 * margin), pixelRatio);
    const QPainterPath shape = ui_kit::continuousRoundedRect(QRectF(QPointF(margin, margin), size), cornerRadius);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.fillPath(shape.translated(0, kSurfaceShadowDrop), ui_kit::toQColor(kSurfaceShadowColor));
    }
    ui_kit::blurLayer(layer, kSurfaceShadowRadius);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        layerPainter.fillPath(shape, Qt::black);
    }
    if (cache.size() >= kSurfaceShadowCacheSize) cache.erase(cache.begin());
    cache.push_back(SurfaceShadowEntry{size, cornerRadius, pixelRatio, std::move(layer)});
    return cache.back().layer;
}

// Fills `shape` with `color` only where it lies inside `band` (the header or the body).
void fillSurfacePart(QPainter& painter, const QPainterPath& shape, const QRectF& band, const ui_kit::Rgba& color) {
    if (band.isEmpty() || color.alpha <= 0) return;
    painter.save();
    painter.setClipRect(band, Qt::IntersectClip);
    painter.fillPath(shape, ui_kit::toQColor(color));
    painter.restore();
}

}  // namespace

SessionTileSurfaceStyle sessionTileSurfaceStyle(const SessionTileSurfaceSetting& setting) {
    return setting.hasPlant && !setting.reduceTransparency ? SessionTileSurfaceStyle::glass
                                                           : SessionTileSurfaceStyle::flat;
}

ui_kit::Rgba sessionTileFlatBase(const SessionTileSurfaceSetting& setting) {
    const bool light = setting.scheme == ui_kit::ColorScheme::light;
    if (!setting.hasPlant) return light ? kSurfaceTextBackgroundLight : kSurfaceTextBackgroundDark;
    // In front of a plant the flat surface only stands in for the glass.
    return light ? ui_kit::WarmPalette::surfaceColor : ui_kit::systemWindowBackground(setting.scheme);
}

double sessionTileSurfaceShadowMargin() {
    return ui_kit::blurMargin(kSurfaceShadowRadius, QPointF(0, kSurfaceShadowDrop));
}

void paintSessionTileSurface(QPainter& painter, const QRectF& bounds, model::SessionHeaderTint tint,
                             double cornerRadius, const SessionTileSurfaceSetting& setting) {
    const QRectF rect = bounds.normalized();
    if (rect.isEmpty()) return;
    const bool light = setting.scheme == ui_kit::ColorScheme::light;
    const QPainterPath shape = ui_kit::continuousRoundedRect(rect, cornerRadius);
    const double headerHeight = std::min(kSessionTileHeaderHeight, rect.height());
    const QRectF header(rect.left(), rect.top(), rect.width(), headerHeight);
    const QRectF body(rect.left(), rect.top() + headerHeight, rect.width(), rect.height() - headerHeight);
    const std::optional<ui_kit::Rgba> tintColor = ui_kit::sessionHeaderTintColor(tint);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (sessionTileSurfaceStyle(setting) == SessionTileSurfaceStyle::flat) {
        painter.fillPath(shape, ui_kit::toQColor(sessionTileFlatBase(setting)));
        if (tintColor) {
            fillSurfacePart(painter, shape, header,
                            tintColor->withOpacity(light ? kSurfaceLightBandOpacity : kSurfaceDarkBandOpacity));
        }
        painter.restore();
        return;
    }

    // Glass. In the dark scheme its shadow is fully transparent, so nothing is drawn for it.
    if (light) {
        const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
        const double margin = sessionTileSurfaceShadowMargin();
        painter.drawImage(rect.topLeft() - QPointF(margin, margin),
                          surfaceShadowLayer(rect.size(), cornerRadius, ratio));
    }
    // One frosted piece, so no seam shows where the header's glass meets the body's; each part
    // then takes its own tint. A clear header wears the body's glass.
    // The client room's frost, as its cards wear it: the glass is read in front of the plant.
    painter.fillPath(shape, ui_kit::clientRoomGlassFrost(setting.scheme));
    const ui_kit::Rgba bodyTint = light ? ui_kit::WarmPalette::surfaceColor.withOpacity(kSurfaceLightGlassPaperOpacity)
                                        : ui_kit::Rgba{0, 0, 0, 0};
    fillSurfacePart(painter, shape, header, tintColor ? tintColor->withOpacity(kSurfaceGlassTintOpacity) : bodyTint);
    fillSurfacePart(painter, shape, body, bodyTint);
    // The glass's faint edge, stroked inside the outline.
    const double inset = 0.5;
    painter.setPen(QPen(ui_kit::toQColor(ui_kit::glassEdge(setting.scheme)), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ui_kit::continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius - inset));
    painter.restore();
}

}  // namespace rizi::tile_board
