/*
 * The list's background widget is rendered into an image and judged by single pixels at points
 * worked out from its own layout. One picture with everything on is compared with one after the
 * surface, rug and pendant are switched off; a comparison of the same point is what shows that a
 * piece has gone. The wall clock is a child widget, so its place, its mouse handling and its
 * visibility to assistive tools are asked of it directly. The surface is also painted alone,
 * without the widget, to separate the floor's width from the baseboard's.
 */
#include "room/views/client_list_background.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "room/room_rug.hpp"
#include "room/views/wall_clock.hpp"
#include "room/views/widget_shot.hpp"

namespace rizi::room {
namespace {

using ui_kit::ColorScheme;

// The room at its design size, so that scene points are view points.
class ClientListBackgroundTest : public ::testing::Test {
protected:
    ClientListBackgroundTest() {
        clock.drive(main);
        room.resize(1480, 980);
    }

    [[nodiscard]] QImage shot() { return shotOf(room); }

    // The room is given both the clock and the executor, so they are declared before it: members
    // are built in this order and destroyed in reverse.
    ManualExecutor main;
    FakeClock clock;
    ClientListBackground room{clock, main};
};

TEST_F(ClientListBackgroundTest, TheFlagsLeaveOutOnlyTheSurfaceTheRugAndTheLamp) {
    const auto layout = room.layout();
    // The floor far right, where it has faded in fully.
    const QPoint floor(1460, int(layout.floorTop() + 0.8 * layout.floorDepth()));
    const Rect fixture = fixtureFrame(ClientPendantStyle::woven, layout);
    const QPoint lamp(int(fixture.x + fixture.width / 2), int(fixture.y + fixture.height / 2));
    const ClientRoomRugGeometry rug(layout, kRugMaterialSize);
    Point rugCentre{0, 0};
    // The corners are averaged, a quarter of each, to find a point well inside the rug: about
    // (1245, 52.5).
    for (const Point& corner : rug.projectedOutline())
        rugCentre = {rugCentre.x + corner.x / 4, rugCentre.y + corner.y / 4};
    // The rug's projection measures y from the floor's top, so floorTop() is added to reach view
    // coordinates: 876 + 52.5.
    const QPoint onRug(int(rugCentre.x), int(layout.floorTop() + rugCentre.y));
    const QPoint chair(int(layout.chairCenterX()), int(layout.chairStandingLine() - 0.4 * layout.chairHeight()));

    const QImage everything = shot();
    // Setting RIZI_RENDER_DIRECTORY also keeps the full picture for looking at. No check depends
    // on it, and without the variable nothing is written.
    if (const char* directory = std::getenv("RIZI_RENDER_DIRECTORY"))
        everything.save(QStringLiteral("%1/client-list-background.png").arg(QString::fromLocal8Bit(directory)));
    EXPECT_EQ(everything.pixelColor(floor).alpha(), 255);
    room.setIncludesSurface(false);
    room.setIncludesRug(false);
    room.setIncludesPendant(false);
    const QImage bare = shot();
    EXPECT_EQ(bare.pixelColor(200, 300).alpha(), 0) << "no surface: the wall is transparent";
    EXPECT_LT(bare.pixelColor(floor).alpha(), 255) << "only the floor's light lies there";
    EXPECT_NE(bare.pixelColor(onRug), everything.pixelColor(onRug)) << "no rug";
    EXPECT_NE(bare.pixelColor(lamp), everything.pixelColor(lamp)) << "no lamp";
    // The chair, the fig and the clock whatever the flags say.
    EXPECT_EQ(bare.pixelColor(chair).alpha(), 255);
    const QRect face = room.wallClock().geometry();
    EXPECT_GT(bare.pixelColor(face.center()).alpha(), 0);
    const Rect fig = layout.plantFrame();
    // One painted pixel in the fig's middle column is enough, so the picture may have gaps. The
    // scan runs from y 508 to about 822 and ends before the floor's top at 876.
    bool figShows = false;
    for (int y = int(fig.y + fig.height * 0.2); y < int(fig.y + fig.height * 0.8) && !figShows; y += 4)
        figShows = bare.pixelColor(int(fig.x + fig.width / 2), y).alpha() > 0;
    EXPECT_TRUE(figShows);
}

TEST_F(ClientListBackgroundTest, TheClockHangsAtItsScenePointAndIsTheOnlyThingRead) {
    room.setHorizontalOffset(-200);
    // Centred on (offset + 1333.84, height − 550), 158 points square.
    const QRect face = room.wallClock().geometry();
    // QRect::center() works on whole pixels with a right edge of left + width − 1, so it falls
    // short of the true middle; the added half and the tolerance of 1 make up for that and for
    // rounding.
    EXPECT_NEAR(face.center().x() + 0.5, -200 + 1333.84, 1);
    EXPECT_NEAR(face.center().y() + 0.5, 980 - 550, 1);
    EXPECT_NEAR(face.width(), 158, 1);
    EXPECT_TRUE(room.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(room.wallClock().testAttribute(Qt::WA_TransparentForMouseEvents));

    // A widget that has not been shown reports itself as invisible, so the room has to be shown
    // before the clock's state means anything.
    room.show();
    const auto clockRead = [&] { return !QAccessible::queryAccessibleInterface(&room.wallClock())->state().invisible; };
    EXPECT_TRUE(clockRead());
    room.setClockAccessible(false);
    EXPECT_FALSE(clockRead());
    // Taking the clock away from assistive tools must not hide the widget or stop its ticking.
    EXPECT_TRUE(room.wallClock().isTicking()) << "still shown and going";
    room.setClockAccessible(true);
    EXPECT_TRUE(clockRead());
}

TEST(ClientListRoomSurfaceTest, ANarrowerFloorLeavesTheBaseboardFullWidth) {
    const ClientListRoomLayout layout{{1480, 980}, 0, kRoomSceneSize};
    QImage image(1480, 980, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that painting has ended before pixels are read.
        QPainter painter(&image);
        ClientListRoomSurface{layout, 0.0, 600.0, true}.paint(painter, {}, ColorScheme::light);
    }
    // Both heights are tried at x 1000, beyond the 600 given for the floor: y 928 is mid-floor and
    // y 836 is on the baseboard.
    const int onFloor = int(layout.floorTop() + layout.floorDepth() / 2);
    const int onBoard = int(layout.floorTop() - 40);
    EXPECT_GT(image.pixelColor(300, onFloor).alpha(), 0);
    EXPECT_EQ(image.pixelColor(1000, onFloor).alpha(), 0) << "past the floor's width";
    EXPECT_EQ(image.pixelColor(1000, onBoard).alpha(), 255) << "the baseboard runs on";
}

}  // namespace
}  // namespace rizi::room
