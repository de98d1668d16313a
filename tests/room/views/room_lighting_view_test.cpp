#include "room/views/room_lighting.hpp"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include <functional>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "room/views/client_navigation_background.hpp"
#include "room/views/wall_clock.hpp"

namespace rizi::room {
namespace {

using ui_kit::ColorScheme;

QImage paintInto(QSize size, const std::function<void(QPainter&)>& paint) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

const ClientListRoomLayout kDesign{{1480, 980}, 0, kRoomSceneSize};

TEST(RoomLightingPaintTest, TheLampsLightLeavesWithTheLampAndTheDaylightStays) {
    const auto floor = [](bool on) {
        return paintInto({1480, 104}, [&](QPainter& painter) {
            paintFloorLight(painter, kDesign, on, ColorScheme::light);
            paintChairShadows(painter, kDesign, on, ColorScheme::light);
        });
    };
    const QImage lit = floor(true);
    const QImage unlit = floor(false);
    // Under the lamp (x 984.68, 0.53 of the depth) its pool warms the floor only while it is on.
    EXPECT_GT(lit.pixelColor(985, 55).alpha(), unlit.pixelColor(985, 55).alpha());
    // Far right the daylight pool is the same either way; and no lamp shadow falls left of a leg.
    EXPECT_EQ(lit.pixel(1400, 20), unlit.pixel(1400, 20));
    // A back leg: its daylight shadow to the left is the same either way, its lamp shadow to the
    // lower right goes with the lamp.
    const auto shadows = [](bool on) {
        return paintInto({1480, 104},
                         [&](QPainter& painter) { paintChairShadows(painter, kDesign, on, ColorScheme::light); });
    };
    const QImage legsLit = shadows(true);
    const QImage legsUnlit = shadows(false);
    const auto leg = chairLegPoints(kDesign)[2];
    const auto left = daylightShadowTip(leg);
    const QPoint daylightSide(int(left.x + 12), int(left.y - 4));
    EXPECT_GT(legsUnlit.pixelColor(daylightSide).alpha(), 0);
    EXPECT_EQ(legsLit.pixel(daylightSide), legsUnlit.pixel(daylightSide));
    const auto right = lampShadowTip(leg);
    const QPoint lampSide(int(right.x - 4), int(right.y - 2));
    EXPECT_GT(legsLit.pixelColor(lampSide).alpha(), legsUnlit.pixelColor(lampSide).alpha());

    const QImage wall = paintInto({1480, 876}, [](QPainter& painter) {
        paintWallLight(painter, kDesign, ClientPendantStyle::woven, false, ColorScheme::light);
    });
    const QImage wallLit = paintInto({1480, 876}, [](QPainter& painter) {
        paintWallLight(painter, kDesign, ClientPendantStyle::woven, true, ColorScheme::light);
    });
    EXPECT_GT(wallLit.pixelColor(985, 320).alpha(), wall.pixelColor(985, 320).alpha());  // the halo
    // Nothing of the light lies left of scene x 668, and it fades in from there.
    EXPECT_EQ(wallLit.pixelColor(660, 300).alpha(), 0);
    EXPECT_LT(wallLit.pixelColor(680, 30).alpha(), wallLit.pixelColor(800, 30).alpha());
}

TEST(RoomLightingPaintTest, AViewWiderThanTheSceneIsLitToItsEdge) {
    const ClientListRoomLayout wide{{2200, 980}, 0, kRoomSceneSize};
    const QImage wall = paintInto({2200, 876}, [&](QPainter& painter) {
        paintWallLight(painter, wide, ClientPendantStyle::woven, true, ColorScheme::light);
    });
    EXPECT_GT(wall.pixelColor(2190, 40).alpha(), 0);
}

TEST(RoomLightingPaintTest, TheFigAndTheChairStandInTheirFramesAndTheChairDimsInTheDark) {
    const auto props = [](ColorScheme scheme) {
        return paintInto({1480, 980}, [&](QPainter& painter) { paintClientListProps(painter, kDesign, scheme); });
    };
    const QImage light = props(ColorScheme::light);
    // The chair: 333.2 by 499.8 on x 1098.36, standing 24 above the bottom.
    EXPECT_EQ(light.pixelColor(1098, 980 - 24 - 150).alpha(), 255);
    EXPECT_EQ(light.pixelColor(1098, 980 - 24 - 0.94 * 499.8 - 20).alpha(), 0);
    // The fig's basket on scene x 790.8 just above scene y 924.
    EXPECT_EQ(light.pixelColor(791, 910).alpha(), 255);
    const QImage dark = props(ColorScheme::dark);
    EXPECT_LT(dark.pixelColor(1098, 980 - 24 - 150).lightness(), light.pixelColor(1098, 980 - 24 - 150).lightness());
    EXPECT_LT(dark.pixelColor(791, 910).lightness(), light.pixelColor(791, 910).lightness());
}

TEST(ClientNavigationRoomClockTest, TheClockHangsOnTheListRoomsWallAndGoesWithIt) {
    ManualExecutor main;
    FakeClock clock;
    clock.drive(main);
    ui_kit::AnimationClock animations{clock, main};
    ClientNavigationBackground room(animations);
    room.resize(1480, 980);
    room.setTravel(1480);
    room.show();
    WallClock* wallClock = room.wallClock();
    // 158 square on scene point (1333.84, 430).
    EXPECT_NEAR(wallClock->geometry().center().x(), 1333.84, 1.5);
    EXPECT_NEAR(wallClock->geometry().center().y(), 430, 1.5);
    EXPECT_NEAR(wallClock->width(), 158, 1);
    EXPECT_TRUE(wallClock->isVisible());
    EXPECT_TRUE(wallClock->isTicking());

    room.setShowsRecord(true);
    clock.advance(seconds(0.1));
    EXPECT_TRUE(wallClock->isVisible());  // still sliding
    EXPECT_LT(wallClock->geometry().center().x(), 1333.84 - 10);
    clock.advance(seconds(2));
    EXPECT_FALSE(wallClock->isVisible());
    EXPECT_FALSE(wallClock->isTicking());
    room.setShowsRecord(false, false);
    EXPECT_TRUE(wallClock->isTicking());
}

}  // namespace
}  // namespace rizi::room
