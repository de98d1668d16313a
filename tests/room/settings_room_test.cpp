#include "room/settings_room.hpp"

#include <gtest/gtest.h>

namespace rizi::room {
namespace {

TEST(SettingsRoomTest, TheSceneStandsOnTheRoomsBottomEdgeAtAnyScale) {
    struct Case {
        const char* name;
        double scale;
        double width, height, top;
    };
    for (const auto& c : {Case{"design size", 1, 1000, 700, -280}, Case{"shrunk", 0.8, 1250, 875, -105}}) {
        const auto room = SettingsRoom::of({1000, 700}, c.scale, 0, 0);
        EXPECT_DOUBLE_EQ(room.width, c.width) << c.name;
        EXPECT_DOUBLE_EQ(room.height, c.height) << c.name;
        EXPECT_DOUBLE_EQ(room.sceneTop(), c.top) << c.name;
    }
    // 1000 by 700 at scale 1: the top 280 units are cut off; the portrait's centre is at y 180,
    // the floor starts at 596 and the baseboard 92 above it.
    const auto room = SettingsRoom::of({1000, 700}, 1, 0, 0);
    EXPECT_DOUBLE_EQ(room.portrait().center().y, 180);
    EXPECT_DOUBLE_EQ(room.portrait().center().x, 875);
    EXPECT_DOUBLE_EQ(room.floorTop(), 596);
    EXPECT_DOUBLE_EQ(room.baseboard().y, 504);
    EXPECT_DOUBLE_EQ(room.lamp().y, -280 + 285);
    EXPECT_DOUBLE_EQ(room.lamp().bottom(), -280 + 965);
    const auto feet = room.lampFootShadows();
    EXPECT_NEAR(feet[2].center().x - feet[1].center().x, 76.16, 1e-9);
    EXPECT_NEAR(feet[1].center().y, -280 + 913.32, 1e-9);
    EXPECT_DOUBLE_EQ(room.windowLightCenter().y, 40);  // from the room's top, not the scene's

    // The overflow widens the room on its leading side; the origin is in room units too.
    const auto wider = SettingsRoom::of({1000, 700}, 0.5, 300, 240);
    EXPECT_DOUBLE_EQ(wider.width, 2480);
    EXPECT_DOUBLE_EQ(wider.overflow, 480);
    EXPECT_DOUBLE_EQ(wider.originX, 600);
    EXPECT_DOUBLE_EQ(wider.portrait().center().x, 1475);
}

TEST(SettingsRoomTest, WallpaperTilesCoverTheWallAndAnEmptyWallHasNone) {
    EXPECT_EQ(settingsWallpaperTiles(1000, 596).rows, 2);
    EXPECT_EQ(settingsWallpaperTiles(1000, 596).columns, 3);
    EXPECT_EQ(settingsWallpaperTiles(840, 420).columns, 2);
    EXPECT_EQ(settingsWallpaperTiles(1000, 0).rows, 0);
    EXPECT_EQ(settingsWallpaperTiles(1000, 0).columns, 0);
}

TEST(SettingsRoomTest, TheRunnerRecedesFromItsNearEdgeToItsFarEdge) {
    for (const double origin : {0.0, 150.0}) {
        const auto runner = SettingsRunner::of(1000, origin);
        EXPECT_DOUBLE_EQ(runner.length, 2400);  // never shorter, even in a narrow room
        const Point farLeft = runner.project({0, 0});
        EXPECT_NEAR(farLeft.x, origin + 320, 1e-9);
        EXPECT_NEAR(farLeft.y, 22, 1e-9);
        const Point nearLeft = runner.project({0, 400});
        EXPECT_NEAR(nearLeft.x, origin + 40, 1e-9);
        EXPECT_NEAR(nearLeft.y, 92, 1e-9);
        // The near edge is the far edge widened by 136/101.
        const double farWidth = runner.project({100, 0}).x - farLeft.x;
        const double nearWidth = runner.project({100, 400}).x - nearLeft.x;
        EXPECT_NEAR(farWidth, 100, 1e-9);
        EXPECT_NEAR(nearWidth, 100 * 136.0 / 101, 1e-9);
    }
    EXPECT_DOUBLE_EQ(SettingsRunner::of(2000, 0).length, 2800);
}

}  // namespace
}  // namespace rizi::room
