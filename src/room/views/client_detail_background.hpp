#pragma once

// The client detail room as painting: the warm wall (its texture in the light scheme), the glow
// from the top trailing corner, the floor lit where the plant stands, the baseboard, and the
// bird of paradise by the right-hand wall over its two shadows. And the surface of the cards
// that sit in that room: frosted glass over the room behind them.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <optional>

#include "room/client_navigation_room.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

struct ClientDetailBackground {
    bool includesSurface = true;
    bool includesPlant = true;
    bool includesBaseboard = true;       // with the surface only
    bool includesWallMaterial = true;    // with the surface, in the light scheme only
    std::optional<double> floorHorizon;  // points from the top; none: the usual floor depth
    double topClearance = kDetailRoomTopClearance;

    // Fills `size` from the painter's origin, clipped to it.
    void paint(QPainter& painter, QSizeF size, ui_kit::ColorScheme scheme) const;
};

// How a card in the detail room is backed.
struct ClientDetailCardSurface {
    double cornerRadius = 12;
    QColor fallback;        // outside the client room
    bool hasPlant = false;  // the card is shown in the client room
    bool reduceTransparency = false;
};
inline constexpr ui_kit::Rgba kCardShadowColor{0.4, 0.28, 0.21, 0.1};  // light scheme only
inline constexpr double kCardShadowRadius = 12;
inline constexpr double kCardShadowOffsetY = 5;
inline constexpr double kCardGlassTintOpacity = 0.18;  // the warm surface colour, light scheme

// Frosted glass in `shape` (lying within `bounds`), standing in for the desktop's glass material:
// `behind` (the room behind the glass, the size of `bounds`) blurred, with `frost` over it.
void paintFrostedGlass(QPainter& painter, const QPainterPath& shape, const QRectF& bounds, const QImage* behind,
                       const QColor& frost);

// Paints the surface into `bounds`. `behind` is the room as it shows behind the card (the same
// size as `bounds`, at the painter's pixel ratio); the glass is a blurred, frosted copy of it.
// Without it the glass frosts over nothing.
void paintClientDetailCardSurface(QPainter& painter, const QRectF& bounds, const ClientDetailCardSurface& surface,
                                  ui_kit::ColorScheme scheme, const QImage* behind = nullptr);

}  // namespace rizi::room
