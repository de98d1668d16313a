#pragma once

// The surface of the cards that sit in the client detail room, and of every card drawn on the
// kit's content surface: the fallback fill outside the room; in front of its plant a solid warm
// (light) or window (dark) fill under Reduce Transparency, else frosted glass with a soft warm
// shadow in the light scheme. A blurred, frosted copy of the room behind the card stands in for
// the desktop's glass material.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include "ui_kit/color.hpp"

namespace rizi::ui_kit {

// How a card in the detail room is backed.
struct ClientDetailCardSurface {
    double cornerRadius = 12;
    QColor fallback;        // outside the client room
    bool hasPlant = false;  // the card is shown in the client room
    bool reduceTransparency = false;
};
inline constexpr Rgba kCardShadowColor{0.4, 0.28, 0.21, 0.1};  // light scheme only
inline constexpr double kCardShadowRadius = 12;
inline constexpr double kCardShadowOffsetY = 5;
inline constexpr double kCardGlassTintOpacity = 0.18;  // the warm surface colour, light scheme

// Frosted glass in `shape` (lying within `bounds`), standing in for the desktop's glass material:
// `behind` (the room behind the glass, the size of `bounds`) blurred, with `frost` over it.
void paintFrostedGlass(QPainter& painter, const QPainterPath& shape, const QRectF& bounds, const QImage* behind,
                       const QColor& frost);
// The frost the client room's glass lays over what it shows through: what keeps its text
// readable in front of the plant.
[[nodiscard]] QColor clientRoomGlassFrost(ColorScheme scheme);

// Paints the surface into `bounds`. `behind` is the room as it shows behind the card (the same
// size as `bounds`, at the painter's pixel ratio); the glass is a blurred, frosted copy of it.
// Without it the glass frosts over whatever the window painted below the card.
void paintClientDetailCardSurface(QPainter& painter, const QRectF& bounds, const ClientDetailCardSurface& surface,
                                  ColorScheme scheme, const QImage* behind = nullptr);

}  // namespace rizi::ui_kit
