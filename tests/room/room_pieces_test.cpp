/*
 * The pieces of the room are checked as plain geometry and lookups, without painting anything. A
 * layout, built from the view size, the scene's horizontal shift and the scene size, supplies the
 * floor, chair, plant and lamp positions; the pendant frames and the rug's projection are derived
 * from it. The floor's and the plant's places hang on the view's bottom edge. Styles and schemes
 * then choose pictures, tints and colours by lookup, where an unknown name either yields nothing
 * or falls back to a default.
 */
#include <gtest/gtest.h>

#include <string>

#include "room/pendant_style.hpp"
#include "room/room_floor.hpp"
#include "room/room_layout.hpp"
#include "room/room_rug.hpp"

namespace rizi::room {
namespace {

// Expected values are rounded to about three decimals, so this tolerance has to stay no finer than
// that.
constexpr double kTolerance = 1e-3;

// A failure is reported with the line inside this helper, not the caller's. All four sides are
// checked even when an earlier one fails.
void expectRect(const Rect& rect, double x, double y, double width, double height) {
    EXPECT_NEAR(rect.x, x, kTolerance);
    EXPECT_NEAR(rect.y, y, kTolerance);
    EXPECT_NEAR(rect.width, width, kTolerance);
    EXPECT_NEAR(rect.height, height, kTolerance);
}

TEST(RoomLayoutTest, FloorDepthFollowsTheSceneHeightWithinItsBounds) {
    struct Case {
        double sceneHeight;
        double depth;
    };
    // The 800 case lies between the bounds, at 0.115 × 800 = 92. A height of 500 would give 57.5
    // and is raised to 68; 980 would give 112.7 and is cut to 104.
    for (const auto& c : {Case{980, 104}, Case{500, 68}, Case{1000, 104}, Case{800, 92}}) {
        const ClientListRoomLayout layout{{1200, 700}, 0, {1480, c.sceneHeight}};
        EXPECT_DOUBLE_EQ(layout.floorDepth(), c.depth) << c.sceneHeight;
        EXPECT_DOUBLE_EQ(layout.floorTop(), 700 - c.depth) << c.sceneHeight;
    }
    // A view lower than the floor puts the floor's top above the view; nothing is clamped.
    EXPECT_DOUBLE_EQ((ClientListRoomLayout{{1200, 60}}.floorTop()), -44);

    // The lamp and chair lines move with the scene's shift, the floor does not.
    const ClientListRoomLayout shifted{{1480, 980}, 120};
    EXPECT_NEAR(shifted.lampCenterX(), 120 + 984.68, kTolerance);
    EXPECT_NEAR(shifted.chairCenterX(), 120 + 1098.36, kTolerance);
    EXPECT_DOUBLE_EQ(shifted.floorTop(), 876);
}

TEST(RoomLayoutTest, TheChairScalesWithTheSceneAndThePlantDoesNot) {
    const ClientListRoomLayout layout{{1600, 1000}, 40};
    // The height is 0.51 of the scene's, 0.51 × 980, and the width is two thirds of that height.
    EXPECT_NEAR(layout.chairHeight(), 499.8, kTolerance);
    EXPECT_NEAR(layout.chairWidth(), 333.2, kTolerance);
    EXPECT_DOUBLE_EQ(layout.chairStandingLine(), 976);
    // The plant: 349⅓ by 524 on scene x 787, its top at scene y 403.668; the scene stands on the
    // view's bottom, 20 points down in a view 1000 high.
    expectRect(layout.plantFrame(), 40 + 787 - 174.666667, 20 + 403.668, 349.333333, 524);
    EXPECT_NEAR(layout.plantBase().x, 40 + 790.842667, kTolerance);
    EXPECT_NEAR(layout.plantBase().y, 20 + 924, kTolerance);

    // The scene is now 500 high in the same view, so its top moves down to y 500.
    const ClientListRoomLayout shorter{{1600, 1000}, 40, {1480, 500}};
    EXPECT_NEAR(shorter.chairHeight(), 255, kTolerance);
    EXPECT_NEAR(shorter.plantFrame().width, 349.333333, kTolerance);
    // The base keeps its 924 points from the scene's top and lands at 1424, below the view.
    // Nothing pulls it back in.
    EXPECT_NEAR(shorter.plantBase().y, 500 + 924, kTolerance);
}

TEST(RoomFloorTest, BaseboardTilesAreThreeTimesTheStripHeightAndOverrunItsEnd) {
    // A tile is 3 × 30 = 90 wide. Two would reach 180 and leave a gap, so a third runs on to 270
    // and the drawing has to cut it off at 200.
    const auto tiles = baseboardTiles(200, 30);
    ASSERT_EQ(tiles.size(), 3u);
    for (std::size_t index = 0; index < tiles.size(); ++index) {
        expectRect(tiles[index], 90.0 * static_cast<double>(index), 0, 90, 30);
    }
    EXPECT_GT(tiles.back().right(), 200);
    // A strip without width gets no tiles at all, not one that overruns.
    EXPECT_TRUE(baseboardTiles(0, 30).empty());
}

TEST(RoomFloorTest, TreatmentsAndTintsFollowTheSchemeButNotTheGeometry) {
    struct Case {
        bool matchesWall;
        ColorScheme scheme;
        double contrast;
        double brightness;
        Rgba multiply;
        double edgeOpacity;
        double edgeHeight;
        double shadowOpacity;
        double shadowRadius;
    };
    const Rgba warmSurface{240 / 255.0, 226 / 255.0, 216 / 255.0, 1};
    const Case cases[] = {
        {true, ColorScheme::light, 0.55, 0.56, warmSurface, 0.12, 0.5, 0.1, 0.35},
        {true, ColorScheme::dark, 1.15, 0.06, {0.72, 0.72, 0.72, 1}, 0.12, 0.5, 0.1, 0.35},
        {false, ColorScheme::light, 1, 0, {0.94, 0.94, 0.92, 1}, 0.25, 1.0, 0.2, 1.5},
        {false, ColorScheme::dark, 1, 0, {0.42, 0.43, 0.43, 1}, 0.25, 1.0, 0.2, 1.5},
    };
    for (const auto& c : cases) {
        // The flag prints as 1 or 0, so a failing case is labelled like "1 dark".
        SCOPED_TRACE(std::to_string(c.matchesWall) + (c.scheme == ColorScheme::dark ? " dark" : " light"));
        const auto style = baseboardStyle(c.matchesWall, c.scheme);
        // Colour controls exist for the wall-matching style alone; the other one must leave them
        // unset, which is why its contrast of 1 and brightness of 0 are not compared.
        EXPECT_EQ(style.controls.has_value(), c.matchesWall);
        if (style.controls) {
            EXPECT_EQ(style.controls->saturation, 0);
            EXPECT_EQ(style.controls->contrast, c.contrast);
            EXPECT_EQ(style.controls->brightness, c.brightness);
        }
        EXPECT_EQ(style.multiply, c.multiply);
        EXPECT_EQ(style.edgeColor.alpha, c.edgeOpacity);
        EXPECT_EQ(style.edgeHeight, c.edgeHeight);
        EXPECT_EQ(style.shadow.color.alpha, c.shadowOpacity);
        EXPECT_EQ(style.shadow.radius, c.shadowRadius);
    }
    const auto light = solidFloorColor(ColorScheme::light);
    // The plain floor is a base colour times the multiply tint of the baseboard that does not
    // match the wall: 0.94 and 0.92 are that tint's light red and blue, and 0.43 is its dark
    // green.
    EXPECT_NEAR(light.red, 0.60 * 0.94, 1e-12);
    EXPECT_NEAR(light.blue, 0.53 * 0.92, 1e-12);
    EXPECT_NEAR(solidFloorColor(ColorScheme::dark).green, 0.57 * 0.43, 1e-12);
}

TEST(PendantStyleTest, FixtureFramesAndCordsOfTheWorkedExample) {
    const ClientListRoomLayout tall{{1480, 1000}, 0};
    expectRect(fixtureFrame(ClientPendantStyle::woven, tall), 879.68, 137.6, 210, 210);
    // The cord runs into the fixture by a share of its height that depends on the style: 137.6 +
    // 0.07 × 210 = 152.3 for woven, 212.6 + 0.21 × 135 = 240.95 for brass.
    EXPECT_NEAR(cordBottom(ClientPendantStyle::woven, tall), 152.3, kTolerance);
    // Fixtures share their bottom edge and centre line, not their top: 212.6 + 135 and 137.6 + 210
    // are both 347.6, and 849.68 + 135 is the lamp's 984.68.
    expectRect(fixtureFrame(ClientPendantStyle::brass, tall), 849.68, 212.6, 270, 135);
    EXPECT_NEAR(cordBottom(ClientPendantStyle::brass, tall), 240.95, kTolerance);

    // A short room keeps the fixture's top at 48; the cord still ends inside its top.
    const ClientListRoomLayout low{{1480, 900}, 0};
    // The view is 100 lower, and moving in step would bring the top from 137.6 to 37.6; it stops
    // at 48 instead.
    EXPECT_DOUBLE_EQ(fixtureFrame(ClientPendantStyle::woven, low).y, 48);
    EXPECT_NEAR(cordBottom(ClientPendantStyle::woven, low), 62.7, kTolerance);

    EXPECT_EQ(cordWidth(ClientPendantStyle::woven), 2.0);
    EXPECT_EQ(cordWidth(ClientPendantStyle::greenGlass), 3.5);
    EXPECT_EQ(cordColors(ClientPendantStyle::woven).front(), (ui_kit::Rgba{0.12, 0.105, 0.085, 1}));
    EXPECT_EQ(cordColors(ClientPendantStyle::opalGlobe).size(), 3u);
}

TEST(PendantStyleTest, OnlyTheExactRawValuesNameAStyleAndThePicturesFollowTheLight) {
    // Each style has to survive the trip to its stored text and back, or a saved choice would be
    // lost on reading.
    for (const auto style : kAllPendantStyles) EXPECT_EQ(pendantStyleNamed(rawValue(style)), style);
    for (const char* text : {"Woven", "", " woven", "woven ", "glass"}) {
        EXPECT_FALSE(pendantStyleNamed(text)) << '"' << text << '"';
    }
    // The suffix is not uniform: woven has the bare name when lit and "Off" when unlit, brass adds
    // "On" when lit, and the opal globe has the bare name when unlit. A name cannot be built by
    // one rule.
    EXPECT_EQ(assetName(ClientPendantStyle::woven, true), "ClientWovenPendant");
    EXPECT_EQ(assetName(ClientPendantStyle::woven, false), "ClientWovenPendantOff");
    EXPECT_EQ(assetName(ClientPendantStyle::brass, true), "ClientBrassPendantOn");
    EXPECT_EQ(assetName(ClientPendantStyle::opalGlobe, false), "ClientOpalGlobePendant");
    EXPECT_EQ(label(ClientPendantStyle::greenGlass), "Olive Glass");
}

TEST(RoomRugTest, ProjectionOfTheWorkedExample) {
    const ClientRoomRugGeometry rug({{1480, 980}, 0}, kRugMaterialSize);
    EXPECT_DOUBLE_EQ(rug.depth(), 104);
    // The far edge is at floor y 5 and the near one at 100. Measured from the horizon at −180 that
    // is 185 and 280, and 280 / 185 = 1.513514.
    EXPECT_NEAR(rug.nearToFarRatio(), 1.513514, 1e-6);
    EXPECT_NEAR(rug.vanishingX(), 1098.36, kTolerance);
    EXPECT_DOUBLE_EQ(rug.farLeft(), 740);
    EXPECT_DOUBLE_EQ(rug.farScale(), 0.95);
    // Distances from the vanishing line grow by that ratio: 1098.36 − (1098.36 − 740) × 1.513514 =
    // 555.977.
    EXPECT_NEAR(rug.nearLeft(), 555.977, kTolerance);

    struct Case {
        Point material;
        Point floor;
    };
    // The last case is the material's middle. It lands at y 42.796, not at 52.5 halfway between
    // the edges, because the projection squeezes the far half.
    for (const auto& c : {Case{{0, 0}, {740, 5}}, Case{{1000, 0}, {1690, 5}}, Case{{1000, 800}, {1993.815, 100}},
                          Case{{0, 800}, {555.977, 100}}, Case{{500, 400}, {1238.83, 42.796}}}) {
        const auto floor = rug.project(c.material);
        EXPECT_NEAR(floor.x, c.floor.x, kTolerance) << c.material.x << "," << c.material.y;
        EXPECT_NEAR(floor.y, c.floor.y, kTolerance) << c.material.x << "," << c.material.y;
    }
    // The far edge is 950 wide, not 1140, and the side edges meet at the vanishing point.
    const auto outline = rug.projectedOutline();
    EXPECT_NEAR(outline[1].x - outline[0].x, 950, kTolerance);
    // The outline goes round the rug as far left, far right, near right, near left, so 0 pairs
    // with 3 and 1 with 2 along the sides.
    for (const auto& [far, near] : {std::pair{outline[0], outline[3]}, std::pair{outline[1], outline[2]}}) {
        // The line through both ends is extended back to the horizon: t = (−180 − 5) / (100 − 5) =
        // −1.947.
        const double t = (ClientRoomRugGeometry::kHorizonY - far.y) / (near.y - far.y);
        EXPECT_NEAR(far.x + t * (near.x - far.x), rug.vanishingX(), kTolerance);
    }
}

TEST(RoomRugTest, ArtworkReplacesTheStoredStyleAndUnknownStylesDrawTheMedallion) {
    struct Case {
        std::optional<std::string> artwork;
        std::string style;
        RugMaterial::Kind kind;
        std::string picture;
    };
    const Case cases[] = {
        {std::nullopt, "redMedallion", RugMaterial::Kind::turnedPicture, "ClientRedMedallionRug"},
        {std::nullopt, "woven", RugMaterial::Kind::wovenComposite, "ClientWovenRug"},
        {std::nullopt, "Woven", RugMaterial::Kind::turnedPicture, "ClientRedMedallionRug"},
        {std::nullopt, "", RugMaterial::Kind::turnedPicture, "ClientRedMedallionRug"},
        {std::string("LoginTraditionalRug"), "woven", RugMaterial::Kind::turnedPicture, "LoginTraditionalRug"},
    };
    for (const auto& c : cases) {
        // Artwork wins over the style, even over "woven", and is drawn as a turned picture.
        // Without artwork the exact text "woven" selects the composite, and other text gives the
        // medallion.
        const auto material = rugMaterial(c.artwork, c.style);
        EXPECT_EQ(material.kind, c.kind) << c.style;
        EXPECT_EQ(material.picture, c.picture) << c.style;
    }
}

}  // namespace
}  // namespace rizi::room
