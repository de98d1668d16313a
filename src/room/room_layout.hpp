#pragma once

// The room scene and the places its pieces take. Rooms are designed as one scene of 1480 by 980
// points standing on the bottom edge of whatever view shows them; a piece derives its place from
// the view's size, the scene's sideways shift and the scene size, afresh each time it draws.

#include "base/geometry.hpp"
#include "room/room_display_calibration.hpp"

namespace rizi::room {

using rizi::Point;
using rizi::Rect;

inline constexpr Size kRoomSceneSize{1480, 980};
// Scene x where the room proper (lamp, chair, clock, lights) begins.
inline constexpr double kRoomSpanStartX = 668;

struct ClientListRoomLayout {
    Size size;                    // the view the room fills
    double horizontalOffset = 0;  // positive moves the scene right
    Size sceneSize = kRoomSceneSize;

    // Height of the floor strip: 0.115 of the scene's height, at least 68 and at most 104.
    [[nodiscard]] double floorDepth() const;
    // Where wall meets floor, in view coordinates (negative when the view is shorter than the
    // floor; nothing is clamped).
    [[nodiscard]] double floorTop() const;
    // The part of the scene right of scene x 668, where the lamp and the chair stand.
    [[nodiscard]] double roomSpan() const;
    [[nodiscard]] double lampCenterX() const;
    [[nodiscard]] double chairCenterX() const;
    // The wing-back chair scales with the scene's height; it stands 24 points above the view's
    // bottom.
    [[nodiscard]] double chairHeight() const;
    [[nodiscard]] double chairWidth() const;
    [[nodiscard]] double chairStandingLine() const;
    // The fiddle-leaf fig's frame (349⅓ by 524, not scaled with the scene), centred on scene x 787
    // with its foot at scene y 924, and the point its shadows are cast from.
    [[nodiscard]] Rect plantFrame() const;
    [[nodiscard]] Point plantBase() const;
    // A scene point in view coordinates.
    [[nodiscard]] Point scenePoint(double x, double y) const;
};

inline constexpr double kClientPlantHeight = 524;
inline constexpr double kClientPlantWidth = kClientPlantHeight * 2 / 3;

}  // namespace rizi::room
