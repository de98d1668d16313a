/*
 * Lighting is split into opacities, which depend on the colour scheme and the lamp, and shapes,
 * which are computed from the room's layout. Wall shapes are measured inside the wall light's own
 * frame, while floor shapes have their y measured from the floor's top edge and their x from the
 * view's left edge. The expected values are written as products of layout lengths, so that a
 * failure shows which proportion moved. The chair's leg points feed the shadow tips, and a tip
 * together with its foot gives the wedge to draw.
 */
#include "room/room_lighting.hpp"

#include <gtest/gtest.h>

namespace rizi::room {
namespace {

constexpr double kLightTolerance = 1e-3;

TEST(RoomLightingTest, TurningTheLampOffDimsOnlyTheLampsTerms) {
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        const auto on = roomLightingOpacities(scheme, true);
        const auto off = roomLightingOpacities(scheme, false);
        // Exactly 0 is expected, not merely a small value, in both schemes.
        for (const double lamp : {off.wallLampWash, off.wallLampWashMid, off.wallLampHalo, off.floorLamp, off.legLamp})
            EXPECT_EQ(lamp, 0);
        for (const double lamp : {on.wallLampWash, on.wallLampWashMid, on.wallLampHalo, on.floorLamp, on.legLamp})
            EXPECT_GT(lamp, 0);
        // Exact equality again: the daylight and the plant's contact shadow must not react to the
        // switch.
        EXPECT_EQ(off.wallDaylight, on.wallDaylight);
        EXPECT_EQ(off.floorDaylight, on.floorDaylight);
        EXPECT_EQ(off.legDaylight, on.legDaylight);
        EXPECT_EQ(off.plantContact, on.plantContact);
    }
    // The dark room: weaker daylight, darker shadows; the floor's lamp pool is its one weaker
    // lamp term.
    const auto dark = roomLightingOpacities(ui_kit::ColorScheme::dark, true);
    const auto light = roomLightingOpacities(ui_kit::ColorScheme::light, true);
    EXPECT_LT(dark.wallDaylight, light.wallDaylight);
    EXPECT_LT(dark.floorDaylight, light.floorDaylight);
    EXPECT_GT(dark.chairContact, light.chairContact);
    EXPECT_GT(dark.plantWide, light.plantWide);
    EXPECT_GT(dark.wallLampHalo, light.wallLampHalo);
    EXPECT_LT(dark.floorLamp, light.floorLamp);
}

TEST(RoomLightingTest, TheWallLightReachesTheViewsEndAndAimsAtTheLamp) {
    const ClientListRoomLayout design{{1480, 1000}};
    const auto light = wallLight(design, ClientPendantStyle::woven);
    // The frame runs from scene x 668 to the view's right edge, 1480 − 668 = 812, and stops at the
    // floor, 1000 − 104 = 896.
    EXPECT_DOUBLE_EQ(light.frame.x, 668);
    EXPECT_DOUBLE_EQ(light.frame.width, 812);
    EXPECT_DOUBLE_EQ(light.frame.height, 896);
    EXPECT_NEAR(light.daylight.width, 2 * 1.03 * 896, kLightTolerance);
    EXPECT_NEAR(light.daylight.center.x, 876.96, kLightTolerance);
    // The lamp's line is at 984.68 in the view; less the frame's 668 that leaves 316.68.
    EXPECT_NEAR(light.lampHalo.center.x, 316.68, kLightTolerance);  // the lamp's line, in the frame
    // The woven fixture (137.6 to 347.6): the halo sits 0.24 of its height above its bottom.
    EXPECT_NEAR(light.lampHalo.center.y, 347.6 - 0.24 * 210, kLightTolerance);
    // The wash is centred lower than the halo: 347.6 − 42 + 152.32 = 457.92 against 297.2.
    EXPECT_NEAR(light.lampWash.center.y, 347.6 - 0.2 * 210 + 0.17 * 896, kLightTolerance);
    EXPECT_NEAR(light.lampWash.width, 1.1 * 812, kLightTolerance);
    EXPECT_DOUBLE_EQ(light.fadeWidth, 100);
    // Another fixture moves the lamp's glows with its frame.
    EXPECT_NEAR(wallLight(design, ClientPendantStyle::brass).lampHalo.center.y, 347.6 - 0.24 * 135, kLightTolerance);

    // A wider view widens the light to its right edge; the glows keep their places.
    const auto wide = wallLight({{2400, 1000}, 100}, ClientPendantStyle::woven);
    // The offset of 100 moves the left edge to 668 + 100, while the right edge stays with the view
    // at 2400.
    EXPECT_DOUBLE_EQ(wide.frame.x, 768);
    EXPECT_DOUBLE_EQ(wide.frame.width, 2400 - 768);
    // The daylight's centre does not follow the frame's new width of 1632; it stays 876.96 from
    // the frame's left edge.
    EXPECT_NEAR(wide.daylight.center.x, light.daylight.center.x, kLightTolerance);
}

TEST(RoomLightingTest, FloorShapesKeepTheirSizeWhateverTheView) {
    // The views differ in both directions, yet the floor stays 104 deep, because its depth comes
    // from the scene's height and not from the view's.
    for (const Size view : {Size{1480, 980}, Size{2400, 1400}, Size{900, 600}}) {
        const ClientListRoomLayout layout{view, 30};
        const auto floor = floorLight(layout);
        EXPECT_NEAR(floor.daylight.height, 239.2, kLightTolerance);
        EXPECT_NEAR(floor.daylight.width, 1.4 * 812, kLightTolerance);
        // The chair sets the width here, 1.8 × 333.2 = 599.76, since the other bound is wider at
        // 0.76 × 812 = 617.12.
        EXPECT_NEAR(floor.lampPool.width, std::min(1.8 * 333.2, 0.76 * 812), kLightTolerance);
        EXPECT_NEAR(floor.lampPool.center.x, 30 + 984.68, kLightTolerance);
        EXPECT_NEAR(floor.lampPool.center.y, 0.53 * 104, kLightTolerance);
        const auto contact = chairContactShadow(layout);
        EXPECT_NEAR(contact.width, 0.92 * 333.2, kLightTolerance);
        EXPECT_NEAR(contact.center.y, 104 - 24 - 0.04 * 499.8, kLightTolerance);

        const auto legs = chairLegPoints(layout);
        EXPECT_NEAR(legs[0].foot.y, 80, kLightTolerance);  // the front line, 24 above the bottom
        // Legs 0 and 1 are the front pair and 2 is a back one: its foot lies 64.97 higher, at
        // 15.03 below the floor's top.
        EXPECT_NEAR(legs[2].foot.y, 80 - 0.13 * 499.8, kLightTolerance);
        EXPECT_NEAR(legs[1].foot.x - legs[0].foot.x, 0.8 * 333.2, kLightTolerance);
        EXPECT_NEAR(legs[0].length, 0.18 * 499.8, kLightTolerance);
        EXPECT_NEAR(legs[3].length, 0.13 * 499.8, kLightTolerance);

        const auto plant = plantShadows(layout);
        EXPECT_NEAR(plant.wide.width, 217.809333, kLightTolerance);
        EXPECT_NEAR(plant.contact.width, 108.1536, kLightTolerance);
        EXPECT_NEAR(plant.contact.center.x, 30 + 790.842667, kLightTolerance);
        // The view's height cancels out, 924 − 980 + 104 − 1 = 47, so the shadow keeps its place
        // on the floor in all three views.
        EXPECT_NEAR(plant.contact.center.y, view.height - 980 + 924 - (view.height - 104) - 1, kLightTolerance);
        EXPECT_NEAR(plant.wide.center.x, 30 + 790.842667 - 48, kLightTolerance);
    }
}

TEST(RoomLightingTest, ALegsShadowWidensFromItsFootAndEndsInABulge) {
    const ChairLeg leg{{100, 50}, 90};
    // Daylight throws the shadow to the left by the leg's full length, 100 − 90, and down by 0.4
    // of it, 50 + 36.
    EXPECT_NEAR(daylightShadowTip(leg).x, 10, kLightTolerance);
    EXPECT_NEAR(daylightShadowTip(leg).y, 86, kLightTolerance);
    // The lamp throws it the other way and shorter: 0.44 × 90 = 39.6 to the right and 0.3 × 90 =
    // 27 down.
    EXPECT_NEAR(lampShadowTip(leg).x, 139.6, kLightTolerance);
    EXPECT_NEAR(lampShadowTip(leg).y, 77, kLightTolerance);
    const auto wedge = legShadowWedge(leg.foot, 5, {10, 86});
    // The 5 passed in is half the width at the foot. At the tip the wedge is 1.8 times as wide,
    // and the curve's control point lies 5 beyond the tip's y of 86.
    EXPECT_NEAR(wedge.end.x - wedge.start.x, 10, kLightTolerance);
    EXPECT_NEAR(wedge.tipRight.x - wedge.tipLeft.x, 18, kLightTolerance);
    EXPECT_NEAR(wedge.control.y, 91, kLightTolerance);
}

}  // namespace
}  // namespace rizi::room
