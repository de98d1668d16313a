/*
 * Computes the strengths and shapes of the room's light and shadows. Strengths depend on the
 * colour scheme and the lamp's switch, shapes on the layout and, for the wall, the fixture, so
 * switching the lamp moves nothing. Floor shapes keep the view's x but count y from the floor
 * line, so a view height must have floorTop taken off before it is used there.
 */
#include "room/room_lighting.hpp"

#include <algorithm>

namespace rizi::room {
namespace {
constexpr double kHaloDiameter = 327.6;
}  // namespace

RoomLightingOpacities roomLightingOpacities(ui_kit::ColorScheme scheme, bool isPendantOn) {
    const bool dark = scheme == ui_kit::ColorScheme::dark;
    const double lamp = isPendantOn ? 1 : 0;
    // The values meet the struct's fields by position, so keep both in the same order; two swapped
    // values would still compile.
    return {
        dark ? 0.13 : 0.2,
        dark ? 0.065 : 0.09,
        lamp * (dark ? 0.025 : 0.02),
        lamp * (dark ? 0.008 : 0.006),
        lamp * (dark ? 0.045 : 0.025),
        dark ? 0.11 : 0.22,
        lamp * (dark ? 0.025 : 0.035),
        dark ? 0.21 : 0.12,
        dark ? 0.22 : 0.15,
        lamp * (dark ? 0.085 : 0.055),
        dark ? 0.15 : 0.11,
        dark ? 0.14 : 0.09,
        dark ? 0.23 : 0.14,
    };
}

WallLight wallLight(const ClientListRoomLayout& layout, ClientPendantStyle style) {
    const double span = layout.roomSpan();
    const double top = layout.floorTop();
    const double left = layout.horizontalOffset + kRoomSpanStartX;
    const Rect fixture = fixtureFrame(style, layout);
    const double radius = 1.03 * std::max(span, top);
    // The lamp's centre counted from this frame's left edge, which is lampCenterX less the frame's
    // x. The frame starts at y 0, so the fixture's heights need no such shift.
    const double lampX = 0.39 * span;
    return {
        {left, 0, std::max(span, layout.size.width - left), top},
        {{1.08 * span, -0.06 * top}, 2 * radius, 2 * radius},
        {{lampX, fixture.bottom() - 0.2 * fixture.height + 0.17 * top}, 1.1 * span, 0.9 * top},
        {{lampX, fixture.bottom() - 0.24 * fixture.height}, kHaloDiameter, kHaloDiameter},
        std::min(0.25 * span, 100.0),
    };
}

FloorLight floorLight(const ClientListRoomLayout& layout) {
    const double span = layout.roomSpan();
    const double depth = layout.floorDepth();
    // The lamp pool follows the chair's width, which comes from the scene's height, so a share of
    // the span caps it on a narrow scene. The default scene gives 599.8, just under the cap of
    // 617.1.
    return {
        {{layout.horizontalOffset + kRoomSpanStartX + 0.85 * span, 0.25 * depth}, 1.4 * span, 2.3 * depth},
        {{layout.lampCenterX(), 0.53 * depth}, std::min(1.8 * layout.chairWidth(), 0.76 * span), 0.8 * depth},
        0.27 * depth,
    };
}

Ellipse chairContactShadow(const ClientListRoomLayout& layout) {
    const double depth = layout.floorDepth();
    return {{layout.chairCenterX() - 0.08 * layout.chairWidth(), depth - 24 - 0.04 * layout.chairHeight()},
            0.92 * layout.chairWidth(),
            0.45 * depth};
}

double chairContactBlur(const ClientListRoomLayout& layout) {
    return 0.15 * layout.floorDepth();
}

std::array<ChairLeg, 4> chairLegPoints(const ClientListRoomLayout& layout) {
    // Equals the floor's depth less 24, so 80 for the default scene. The back legs stand 0.13 *
    // 499.8, about 65, further up, at about 15.
    const double front = layout.size.height - 24 - layout.floorTop();
    const double back = front - 0.13 * layout.chairHeight();
    const double x = layout.chairCenterX();
    const double w = layout.chairWidth();
    const double h = layout.chairHeight();
    return {ChairLeg{{x - 0.4 * w, front}, 0.18 * h}, ChairLeg{{x + 0.4 * w, front}, 0.18 * h},
            ChairLeg{{x - 0.3 * w, back}, 0.13 * h}, ChairLeg{{x + 0.3 * w, back}, 0.13 * h}};
}

Point daylightShadowTip(const ChairLeg& leg) {
    return {leg.foot.x - leg.length, leg.foot.y + 0.4 * leg.length};
}

Point lampShadowTip(const ChairLeg& leg) {
    return {leg.foot.x + 0.44 * leg.length, leg.foot.y + 0.3 * leg.length};
}

double legHalfWidth(const ClientListRoomLayout& layout) {
    return 0.046 * layout.chairWidth();
}

// A quadratic curve gets only half way to its control point, so the bulge reaches c / 2 below the
// tip, not c.
LegShadowWedge legShadowWedge(Point foot, double c, Point tip) {
    return {{foot.x - c, foot.y},
            {tip.x - 1.8 * c, tip.y},
            {tip.x, tip.y + c},
            {tip.x + 1.8 * c, tip.y},
            {foot.x + c, foot.y}};
}

PlantShadows plantShadows(const ClientListRoomLayout& layout) {
    const Point base = layout.plantBase();
    // The base is in view coordinates; taking off the floor line gives y 48 for the default scene,
    // whatever the view's height.
    const Point local{base.x, base.y - layout.floorTop()};
    return {{{local.x - 48, local.y + 8}, 0.6235 * kClientPlantWidth, 30},
            {{local.x, local.y - 1}, 0.3096 * kClientPlantWidth, 8}};
}

}  // namespace rizi::room
