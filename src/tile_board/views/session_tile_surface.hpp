#pragma once

// The rounded background every tile of a board and the detached transcript pill stand on, with
// the tile's header tint as a band across its top. In front of a room with a plant it is glass
// (the client room's frost, as its cards wear it, with a soft shadow in the light scheme);
// elsewhere, and always under Reduce Transparency, it is flat and opaque.

#include <QRectF>

#include "model/session_header_tint.hpp"
#include "ui_kit/color.hpp"

class QPainter;

namespace rizi::tile_board {

// The height of a tile's header row, which the tint band covers.
inline constexpr double kSessionTileHeaderHeight = 44;

enum class SessionTileSurfaceStyle { flat, glass };

// What the surface reads from where it stands.
struct SessionTileSurfaceSetting {
    ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light;
    bool hasPlant = false;  // a room backdrop with a plant shows behind the board
    bool reduceTransparency = false;
    bool operator==(const SessionTileSurfaceSetting&) const = default;
};

// Glass only in front of a plant and while transparency is allowed.
[[nodiscard]] SessionTileSurfaceStyle sessionTileSurfaceStyle(const SessionTileSurfaceSetting& setting);

// The flat surface's opaque base colour (under its band).
[[nodiscard]] ui_kit::Rgba sessionTileFlatBase(const SessionTileSurfaceSetting& setting);

// Room the glass surface's shadow needs around `bounds`; the flat one and the dark glass
// draw nothing outside.
[[nodiscard]] double sessionTileSurfaceShadowMargin();

// Paints the surface filling `bounds`: behind the tile's content, taking no room of its own.
// In the light glass style the shadow spreads up to `sessionTileSurfaceShadowMargin()` beyond
// `bounds` (below and beside it), so the painter must not be clipped to `bounds` for it to show.
void paintSessionTileSurface(QPainter& painter, const QRectF& bounds, model::SessionHeaderTint tint,
                             double cornerRadius, const SessionTileSurfaceSetting& setting);

}  // namespace rizi::tile_board
