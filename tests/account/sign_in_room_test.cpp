/*
 * Pins the geometry and opacities of the sign-in room: the lamp with its cord and glow, the floor
 * with its tree, couch and pool of light, and their shadows. Each test builds a layout from a
 * window size or width and a colour scheme, then compares it with numbers worked out by hand, so
 * no drawing is involved. The background is measured from the window's top and the floor from the
 * top of its own band, where negative y lies above the band. The two meet in the lamp's horizontal
 * position, which also places the floor's pool.
 */
#include "account/sign_in_room.hpp"

#include <gtest/gtest.h>

namespace rizi::account {
namespace {

// Wide enough for expected values written with four decimals, such as -181.2347.
constexpr double kTolerance = 1e-3;

void expectPoint(Point point, double x, double y) {
    EXPECT_NEAR(point.x, x, kTolerance);
    EXPECT_NEAR(point.y, y, kTolerance);
}

void expectRect(const Rect& rect, double x, double y, double width, double height) {
    EXPECT_NEAR(rect.x, x, kTolerance);
    EXPECT_NEAR(rect.y, y, kTolerance);
    EXPECT_NEAR(rect.width, width, kTolerance);
    EXPECT_NEAR(rect.height, height, kTolerance);
}

TEST(SignInRoomTest, TheLampHangsByTheWindowsSize) {
    struct Case {
        room::Size window;
        double lampX;
        double lampY;
        double cordLength;
        double washRadius;
    };
    // The rows fit three rules. The lamp's x is the smaller of half the width plus 305 and the
    // width less 110: at 700 that is 655 against 590, so 590. Its y is the height less 510, but at
    // least 80: 800 gives 290 and 590 gives exactly 80. The wash radius is the smaller of 0.55 of
    // the width and 0.75 of the height: at 1200 by 800 that is 660 against 600, so 600.
    const Case cases[] = {
        {{1200, 800}, 905, 290, 210, 600},   // wide: 305 right of the centre
        {{830, 800}, 720, 290, 210, 456.5},  // both rules agree
        {{700, 800}, 590, 290, 210, 385},    // narrow: 110 in from the trailing edge
        {{1200, 590}, 905, 80, 0, 442.5},    // low: the lamp's centre stays 80 below the top
        {{1200, 400}, 905, 80, 0, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width) + "x" + std::to_string(c.window.height));
        const auto layout = LoginBackgroundLayout::make(c.window, ColorScheme::light);
        expectPoint(layout.lampCenter, c.lampX, c.lampY);
        EXPECT_NEAR(layout.cordLength, c.cordLength, kTolerance);
        EXPECT_NEAR(layout.washRadius, c.washRadius, kTolerance);
        // The cord hangs from the top edge and ends 8 inside the lamp's top.
        expectRect(layout.cord, c.lampX - 1, 0, 2, c.cordLength + 8);
        expectRect(layout.cordHighlight, c.lampX - 1, 0, 0.5, c.cordLength + 8);
        expectRect(layout.lamp, c.lampX - 80, c.lampY - 80, 160, 160);
        EXPECT_NEAR(layout.cord.bottom() - layout.lamp.y, 8, kTolerance);
        // The glow is a square of 360 centred 19 below the lamp's centre, hence half its side is
        // taken off both coordinates.
        expectRect(layout.glow, c.lampX - 180, c.lampY + 19 - 180, 360, 360);
        EXPECT_NEAR(loginLampX(c.window.width), c.lampX, kTolerance) << "the floor's pool lies under the lamp";
    }
}

TEST(SignInRoomTest, TheSchemeChangesOnlyOpacities) {
    const auto light = LoginBackgroundLayout::make({1200, 800}, ColorScheme::light);
    const auto dark = LoginBackgroundLayout::make({1200, 800}, ColorScheme::dark);
    // The wash fades by the same factors in both schemes, 1, 0.5 and 0.15 of its strongest stop.
    // Light starts from 0.1 and ends at 0.015, dark starts from 0.055.
    EXPECT_NEAR(light.wash[0].opacity, 0.1, 1e-12);
    EXPECT_NEAR(light.wash[1].opacity, 0.05, 1e-12);
    EXPECT_NEAR(light.wash[2].opacity, 0.015, 1e-12);
    EXPECT_NEAR(dark.wash[0].opacity, 0.055, 1e-12);
    EXPECT_NEAR(dark.wash[2].opacity, 0.055 * 0.15, 1e-12);
    EXPECT_EQ(light.wash[3].opacity, 0);
    EXPECT_EQ(light.glowStops[0].opacity, 0.09);
    EXPECT_EQ(dark.glowStops[0].opacity, 0.075);
    EXPECT_EQ(light.glowStops[1].opacity, 0.042);
    EXPECT_EQ(dark.glowStops[1].opacity, 0.035);
    EXPECT_EQ(dark.glowStops[2].opacity, light.glowStops[2].opacity);
    EXPECT_EQ(light.lampShadow.opacity, 0.1);
    // The lamp's shadow goes the other way from the wash and glow: it is stronger in the dark
    // scheme.
    EXPECT_EQ(dark.lampShadow.opacity, 0.14);
    EXPECT_EQ(light.lampShadow.radius, 12);
    expectPoint(light.lampShadow.offset, -16, 19.2);

    const auto lightFloor = LoginRoomFloorLayout::make(1200, ColorScheme::light);
    const auto darkFloor = LoginRoomFloorLayout::make(1200, ColorScheme::dark);
    EXPECT_EQ(lightFloor.poolStops[0].opacity, 0.18);
    EXPECT_EQ(darkFloor.poolStops[0].opacity, 0.14);
    EXPECT_EQ(lightFloor.poolStops[1].opacity, 0.07);
    EXPECT_EQ(darkFloor.poolStops[1].opacity, 0.055);
    // Comparing the couch between schemes guards against the scheme leaking into positions.
    expectRect(darkFloor.couch, lightFloor.couch.x, lightFloor.couch.y, lightFloor.couch.width,
               lightFloor.couch.height);
}

TEST(SignInRoomTest, FloorPiecesStandWhereTheBandPutsThem) {
    const auto floor = LoginRoomFloorLayout::make(1200, ColorScheme::light);
    EXPECT_NEAR(floor.treeCenterX, 230, kTolerance);
    EXPECT_NEAR(floor.couchCenterX, 600, kTolerance);
    // The couch art is 1883 wide and drawn 600 wide, so 49 of its rows become about 15.61, added
    // to 45.
    EXPECT_NEAR(floor.couchFeetY, 600 * 49 / 1883.0 + 45, kTolerance);  // 60.614
    expectRect(floor.band, 0, 0, 1200, 104);
    // The baseboard's bottom edge meets the top of the band at zero, so it lies wholly above the
    // floor.
    expectRect(floor.baseboard, 0, -24, 1200, 24);
    // The tree fits 280 by 420 with its foot row (414) on line 48.
    expectRect(floor.tree, 90, -366, 280, 420);
    EXPECT_NEAR(floor.tree.y + 414, 48, kTolerance);
    // The couch keeps its art's proportions; its foot row (759) meets the floor at F.
    expectRect(floor.couch, 300, -181.2347, 600, 266.0648);
    EXPECT_NEAR(floor.couch.y + 759 * 600 / 1883.0, floor.couchFeetY, kTolerance);
    // The pool is centred under the lamp, at 600 + 305 = 905, and 0.56 of the way down the band's
    // 104.
    expectPoint(floor.pool.center(), 905, 58.24);
    EXPECT_EQ(floor.pool.width, 520);
    // The rug is laid by the room's own layout: a view-wide room 980 high, shifted.
    EXPECT_EQ(floor.rugLayout.size.width, 1200);
    EXPECT_EQ(floor.rugLayout.size.height, 980);
    EXPECT_EQ(floor.rugLayout.horizontalOffset, -645);

    // A narrow window keeps the tree 90 in from the leading edge.
    EXPECT_NEAR(LoginRoomFloorLayout::make(800, ColorScheme::light).treeCenterX, 90, kTolerance);
    // The tree stands 370 left of the window's centre but never closer than 90 to the edge. A
    // width of 919 gives 89.5, just under the limit, so 90 applies; 1000 gives 130.
    EXPECT_NEAR(LoginRoomFloorLayout::make(919, ColorScheme::light).treeCenterX, 90, kTolerance);
    EXPECT_NEAR(LoginRoomFloorLayout::make(1000, ColorScheme::light).treeCenterX, 130, kTolerance);
}

TEST(SignInRoomTest, SoftShadowsUnderTheTreeAndTheCouch) {
    const auto floor = LoginRoomFloorLayout::make(1200, ColorScheme::light);
    // Here c is the couch's width, which scales the shadows, while the plain 600 in the rows below
    // is the couch's centre. They are equal only at this window width.
    const double c = 600;
    const double f = floor.couchFeetY;
    struct Case {
        double opacity;
        double width;
        double height;
        double blur;
        double x;
        double y;
    };
    // The order matters, since rows are matched to ellipses by index. The last six rows are three
    // shadows for each side of the couch. Their centres mirror each other except for the softer
    // ones, which both shift 10 to the left: 600 - 258 - 10 = 332 and 600 + 258 - 10 = 848.
    const Case cases[] = {
        {0.1, 118, 12, 3, 210, 53},       // tree pot, wide
        {0.24, 80, 6, 2, 228, 46},        // tree pot, tight
        {0.2, 0.91 * c, 12, 5, 584, 55},  // couch base
        {0.24, 0.035 * c, 3, 1, 600 - 0.388 * c, 45},
        {0.16, 0.085 * c, 6, 2.5, 600 - 0.43 * c - 10, f + 3},
        {0.3, 0.05 * c, 4, 1.2, 600 - 0.43 * c, f},
        {0.24, 0.035 * c, 3, 1, 600 + 0.388 * c, 45},
        {0.16, 0.085 * c, 6, 2.5, 600 + 0.43 * c - 10, f + 3},
        {0.3, 0.05 * c, 4, 1.2, 600 + 0.43 * c, f},
    };
    // Stops the test on a length mismatch, since the loop would otherwise index past the end of a
    // shorter list.
    ASSERT_EQ(floor.ellipses.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        const auto& ellipse = floor.ellipses[index];
        const auto& expected = cases[index];
        EXPECT_EQ(ellipse.opacity, expected.opacity);
        EXPECT_EQ(ellipse.blurRadius, expected.blur);
        // The table gives centres and the layout gives corners: the first shadow, 118 by 12 around
        // (210, 53), starts at (151, 47).
        expectRect(ellipse.rect, expected.x - expected.width / 2, expected.y - expected.height / 2, expected.width,
                   expected.height);
    }
}

TEST(SignInRoomTest, CastShadowsPutTheFootRowOnTheBaseLineAndLayTheRestFlatBelowIt) {
    const auto floor = LoginRoomFloorLayout::make(1200, ColorScheme::light);
    for (const auto& shadow : {floor.treeShadow, floor.couchShadow}) {
        SCOPED_TRACE(std::string(shadow.picture));
        // The transform turns the picture over about its foot row, so higher rows land further
        // below the base line. For the couch the foot row is about 241.85, which puts the top
        // 0.015 of that, about 3.63, below the line and 0.28 of it, about 67.7, to the left.
        const auto t = shadow.transform();
        // The middle of the foot row lands on the base line at the object's centre.
        expectPoint(t.map({shadow.width / 2, shadow.footRow}), shadow.centerX, shadow.baseY);
        // The top of the picture falls below the line, squashed, slanted by the shear.
        const auto top = t.map({shadow.width / 2, 0});
        EXPECT_NEAR(top.y - shadow.baseY, shadow.squash * shadow.footRow, kTolerance);
        EXPECT_NEAR(top.x - shadow.centerX, -shadow.shear * shadow.footRow, kTolerance);
    }
    EXPECT_EQ(floor.treeShadow.opacity, 0.3);
    EXPECT_EQ(floor.treeShadow.baseY, 48);
    // The shadow's foot row and height use the same 600 to 1883 scale as the couch itself, so a
    // change to the couch's width has to reach both or the shadow no longer matches it.
    EXPECT_NEAR(floor.couchShadow.footRow, 759 * 600 / 1883.0, kTolerance);
    EXPECT_NEAR(floor.couchShadow.height, 835 * 600 / 1883.0, kTolerance);
    EXPECT_EQ(floor.couchShadow.shear, 0.28);
    EXPECT_EQ(floor.couchShadow.squash, 0.015);
}

}  // namespace
}  // namespace rizi::account
