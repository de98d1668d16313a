#pragma once

// The shared room pieces as painting: the baseboard, the plain floor and the rug. None has a
// size of its own; the room that places one gives it its frame. They draw into whatever painter
// they are handed (a widget's, or a layer the room composes), at that device's pixel ratio.

#include <QPainter>
#include <QRectF>

#include <optional>
#include <string>
#include <string_view>

#include "room/pendant_style.hpp"
#include "room/room_floor.hpp"
#include "room/room_rug.hpp"
#include "ui_kit/views/image_effects.hpp"

namespace rizi::room {

struct RoomBaseboard {
    bool matchesWall = false;

    // The strip fills `frame`; its soft shadow falls just outside it.
    void paint(QPainter& painter, const QRectF& frame, ColorScheme scheme) const;
};

struct RoomSolidFloor {
    double seamShadowHeight = 0;

    void paint(QPainter& painter, const QRectF& frame, ColorScheme scheme) const;
};

// The shaded floor of the client rooms, `size.width` wide and its depth tall with `origin` as its
// top-left corner (`size.height` is the room's height, which gives the depth when none is set).
// The light pool is centred `lightCenterX` from the floor's leading edge.
struct ClientRoomFloor {
    Size size;
    double lightCenterX = 0;
    double lightWidth = 0;
    std::optional<double> depthOverride;
    std::optional<double> fadeWidth;

    void paint(QPainter& painter, QPointF origin, ColorScheme scheme) const;
};

// The pendant lamp hanging in a room whose top-left corner is the painter's origin: its cord from
// the room's top edge into the fixture, and the fixture's picture over its shadow. Not clickable.
struct ClientRoomPendant {
    ClientListRoomLayout layout;
    ClientPendantStyle style = ClientPendantStyle::woven;
    bool isOn = true;

    void paint(QPainter& painter, ColorScheme scheme) const;
};

// The rug lying on a room's floor, not clickable. Its bounds are the layout's width by the floor
// depth, with `origin` as their top-left corner; nothing is drawn outside them. A present
// `artwork` replaces the picture of the stored style.
struct ClientRoomRug {
    ClientListRoomLayout layout;
    std::optional<std::string> artwork;
    Size materialSize = kRugMaterialSize;

    void paint(QPainter& painter, QPointF origin, ColorScheme scheme, std::string_view rugStyle) const;
};

[[nodiscard]] inline QPointF toQPoint(Point point) {
    return {point.x, point.y};
}

using ui_kit::layerPixelRatio;

// An ellipse of `size` centred on `center`, filled with `color`, turned by `degrees` about its
// centre and blurred by `radius`: the rooms' soft shadows and light pools.
void paintBlurredEllipse(QPainter& painter, QPointF center, QSizeF size, double degrees, const QColor& color,
                         double radius);

}  // namespace rizi::room
