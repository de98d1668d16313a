#include "room/client_navigation_room.hpp"

#include <gtest/gtest.h>

#include "room/room_floor.hpp"

namespace rizi::room {
namespace {

TEST(ClientNavigationRoomTest, TheViewsNumbersBecomeRoomUnitsAtTheRoomScale) {
    const auto room = ClientNavigationRoom::of({{900, 700}, 40, 1200, 228, 0.5});
    EXPECT_DOUBLE_EQ(room.width, 1800);
    EXPECT_DOUBLE_EQ(room.height, 1400);
    EXPECT_DOUBLE_EQ(room.travel, 2400);
    EXPECT_DOUBLE_EQ(room.sceneShift, 80);
    EXPECT_DOUBLE_EQ(room.overflow, 456);

    // The list room's scene spans both rooms; the lamp hangs in the list room alone.
    EXPECT_DOUBLE_EQ(room.listLayout().size.width, 4200);
    EXPECT_DOUBLE_EQ(room.pendantLayout().size.width, 2400);
    EXPECT_DOUBLE_EQ(room.listLayout().floorTop(), room.floorLine());
    // The baseboard runs from the overflow's start under both rooms, its bottom on the floor line.
    const Rect board = room.baseboard();
    EXPECT_DOUBLE_EQ(board.x, -456);
    EXPECT_DOUBLE_EQ(board.width, 456 + 2400 + 1800);
    EXPECT_DOUBLE_EQ(board.bottom(), 1400 - 104);
    EXPECT_DOUBLE_EQ(room.detailRoom().x, 2400);
}

TEST(ClientNavigationRoomTest, TheDetailBackdropPlacesItsPlantAndFloor) {
    struct Case {
        const char* name;
        ClientDetailBackdrop backdrop;
        double plantHeight;
        double plantX;
        double floorDepth;
    };
    const Case cases[] = {
        {"the usual floor", {1000, 700, std::nullopt, 62}, 618, 1000 - 430, 80.5},
        {"a horizon gives the floor's depth", {1000, 700, 596.0, 62}, 618, 1000 - 430, 104},
        {"a horizon below the bottom leaves no floor", {1000, 700, 750.0, 62}, 618, 1000 - 430, 0},
        {"a clearance taller than the room leaves no plant", {1000, 100, std::nullopt, 90}, 0, 1000 - 18, 68},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.backdrop.plantHeight(), c.plantHeight) << c.name;
        EXPECT_DOUBLE_EQ(c.backdrop.plantBox().x, c.plantX) << c.name;
        EXPECT_DOUBLE_EQ(c.backdrop.floorDepth(), c.floorDepth) << c.name;
    }
    const ClientDetailBackdrop usual{1000, 700, std::nullopt, 62};
    EXPECT_DOUBLE_EQ(usual.plantBox().width, 412);
    EXPECT_DOUBLE_EQ(usual.footX(), 570 + 0.858 * 412);
    EXPECT_DOUBLE_EQ(usual.floorLightWidth(), 4.5 * 0.19 * 412);
}

TEST(ClientNavigationRoomTest, TheWeatherWindowShowsOnlyWhereTheViewDoes) {
    // View 1000 by 900, travel 1200, scene shift 50: the window is 600 by 450 from (152⅓, 120).
    const auto room = ClientNavigationRoom::of({{1000, 900}, 50, 1200, 0, 1});
    const Rect window = room.weatherWindow();
    EXPECT_NEAR(window.x, 152.333333, 1e-6);
    EXPECT_DOUBLE_EQ(window.y, 120);
    EXPECT_DOUBLE_EQ(window.width, 600);
    EXPECT_DOUBLE_EQ(window.height, 450);

    // The list room in view: all of it.
    const auto whole = room.visibleWindowRegion({0, 0, 1000, 900});
    ASSERT_TRUE(whole.has_value());
    EXPECT_DOUBLE_EQ(whole->width, 600);
    // A record open: the view shows x 1200 on, far past the window.
    EXPECT_FALSE(room.visibleWindowRegion({1200, 0, 1000, 900}).has_value());
    // Half of it past the view's leading edge: only the other half, in the window's coordinates.
    const auto half = room.visibleWindowRegion({452.333333, 0, 1000, 900});
    ASSERT_TRUE(half.has_value());
    EXPECT_NEAR(half->x, 300, 1e-6);
    EXPECT_NEAR(half->width, 300, 1e-6);
    EXPECT_DOUBLE_EQ(half->height, 450);
}

TEST(ClientNavigationRoomTest, TheClientRoomFloorIsAsDeepAsItsRoomAllows) {
    EXPECT_DOUBLE_EQ(clientRoomFloorDepth(400, std::nullopt), 68);
    EXPECT_DOUBLE_EQ(clientRoomFloorDepth(800, std::nullopt), 92);
    EXPECT_DOUBLE_EQ(clientRoomFloorDepth(1000, std::nullopt), 104);
    EXPECT_DOUBLE_EQ(clientRoomFloorDepth(1000, 30.0), 30);
}

}  // namespace
}  // namespace rizi::room
