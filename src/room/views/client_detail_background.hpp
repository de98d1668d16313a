#pragma once

// The client detail room as painting: the warm wall (its texture in the light scheme), the glow
// from the top trailing corner, the floor lit where the plant stands, the baseboard, and the
// bird of paradise by the right-hand wall over its two shadows.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <optional>

#include "room/client_navigation_room.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/client_detail_card_surface.hpp"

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

// The cards' surface there lives in the kit, which every screen's content surface draws.
using ui_kit::ClientDetailCardSurface;
using ui_kit::paintClientDetailCardSurface;
using ui_kit::paintFrostedGlass;

}  // namespace rizi::room
