#pragma once

// The clients-list room's light and shadows as numbers: daylight from the right and, while the
// pendant is on, warm lamplight around the lamp on the wall; a daylight pool and a lamp pool on
// the floor; soft shadows under the wing-back chair and the fiddle-leaf fig. Everything derives
// from the room layout; the floor pieces are in floor-local coordinates (origin at the view's
// leading edge on the floor line). While the lamp is off every lamp term has opacity 0 and stays
// in place.

#include <array>

#include "room/pendant_style.hpp"
#include "room/room_layout.hpp"
#include "ui_kit/color.hpp"

namespace rizi::room {

inline constexpr ui_kit::Rgba kRoomDaylight{1, 0.95, 0.85, 1};
inline constexpr ui_kit::Rgba kRoomLamplight{1, 0.68, 0.34, 1};
inline constexpr ui_kit::Rgba kFloorDaylight{1, 0.94, 0.82, 1};
inline constexpr ui_kit::Rgba kFloorLamplight{1, 0.69, 0.36, 1};

struct RoomLightingOpacities {
    double wallDaylight;     // the glow's centre
    double wallDaylightMid;  // at 40 % of its radius
    double wallLampWash;     // lamp
    double wallLampWashMid;  // lamp, at 45 % of its radius
    double wallLampHalo;     // lamp
    double floorDaylight;
    double floorLamp;  // lamp
    double chairContact;
    double legDaylight;
    double legLamp;  // lamp
    double legFootDot;
    double plantWide;
    double plantContact;
};
[[nodiscard]] RoomLightingOpacities roomLightingOpacities(ui_kit::ColorScheme scheme, bool isPendantOn);

struct Ellipse {
    Point center;
    double width = 0;
    double height = 0;
};

// The wall light, in its own frame (which starts at scene x 668 on the view's top edge, runs to
// the scene's end or the view's, whichever is further, and down to the floor line).
struct WallLight {
    Rect frame;            // in view coordinates
    Ellipse daylight;      // a circle, its radial gradient reaching its edge
    Ellipse lampWash;      // a circle stretched sideways to this size
    Ellipse lampHalo;      // a circle of 327.6
    double fadeWidth = 0;  // the light fades in over this much of its leading edge
};
[[nodiscard]] WallLight wallLight(const ClientListRoomLayout& layout, ClientPendantStyle style);

struct FloorLight {
    Ellipse daylight;  // a circle of 1.4 spans, squashed to this height
    Ellipse lampPool;
    double lampBlur = 0;
};
[[nodiscard]] FloorLight floorLight(const ClientListRoomLayout& layout);

struct ChairLeg {
    Point foot;
    double length;  // of its shadows
};
[[nodiscard]] Ellipse chairContactShadow(const ClientListRoomLayout& layout);
[[nodiscard]] double chairContactBlur(const ClientListRoomLayout& layout);
// The two front legs on the front line 24 points above the view's bottom, then the two back legs.
[[nodiscard]] std::array<ChairLeg, 4> chairLegPoints(const ClientListRoomLayout& layout);
// A leg's shadow towards the daylight (left, falling forward) or the lamp (lower right).
[[nodiscard]] Point daylightShadowTip(const ChairLeg& leg);
[[nodiscard]] Point lampShadowTip(const ChairLeg& leg);
[[nodiscard]] double legHalfWidth(const ClientListRoomLayout& layout);
// The wedge from a foot (half-width c) to a tip: it widens from 2c to 3.6c and ends in a bulge.
struct LegShadowWedge {
    Point start;  // foot, left
    Point tipLeft;
    Point control;  // of the quadratic curve to tipRight
    Point tipRight;
    Point end;  // foot, right
};
[[nodiscard]] LegShadowWedge legShadowWedge(Point foot, double halfWidth, Point tip);

struct PlantShadows {
    Ellipse wide;  // turned by −9°
    Ellipse contact;
};
[[nodiscard]] PlantShadows plantShadows(const ClientListRoomLayout& layout);

}  // namespace rizi::room
