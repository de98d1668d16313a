#include "room/views/wall_clock.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"

namespace rizi::room {
namespace {

constexpr int kSide = 400;

QImage face(const ClockTime& time, ui_kit::ColorScheme scheme = ui_kit::ColorScheme::light,
            QSize size = {kSide, kSide}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintWallClockFace(painter, QRectF(QPointF(0, 0), QSizeF(size)), time, scheme);
    return image;
}

// The darkest lightness around the point `radius` (a share of the side) from the pivot in the
// direction `degrees` clockwise from 12 o'clock.
int darkestAlong(const QImage& image, double degrees, double radius) {
    const double angle = degrees * std::numbers::pi / 180;
    const int x = static_cast<int>(std::lround(kSide * (0.5 + radius * std::sin(angle))));
    const int y = static_cast<int>(std::lround(kSide * (0.491 - radius * std::cos(angle))));
    int darkest = 255;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) darkest = std::min(darkest, image.pixelColor(x + dx, y + dy).lightness());
    return darkest;
}

constexpr int kHandLightness = 110;  // the hands are dark brown on a cream dial

TEST(WallClockFaceTest, HandsStandWhereTheTimeSendsThem) {
    struct Case {
        ClockTime time;
        double hour, minute, second;
    };
    for (const auto& c : {Case{{0, 0, 0}, 0, 0, 0}, Case{{12, 0, 0}, 0, 0, 0}, Case{{3, 30, 0}, 105, 180, 0},
                          Case{{9, 15, 45}, 277.875, 94.5, 270}}) {
        const QImage image = face(c.time);
        const std::string when = std::to_string(c.time.hour) + ":" + std::to_string(c.time.minute);
        EXPECT_LT(darkestAlong(image, c.hour, 0.16), kHandLightness) << when;
        EXPECT_LT(darkestAlong(image, c.minute, 0.27), kHandLightness) << when;
        EXPECT_LT(darkestAlong(image, c.second, 0.255), kHandLightness) << when;
    }
    // Where no hand points the dial shows.
    const QImage midnight = face({0, 0, 0});
    for (const double empty : {60.0, 105.0, 180.0, 277.875})
        EXPECT_GT(darkestAlong(midnight, empty, 0.16), kHandLightness) << empty;
}

TEST(WallClockFaceTest, TheFaceIsTheLargestSquareCentredInItsFrame) {
    const QImage image = face({3, 30, 0}, ui_kit::ColorScheme::light, {300, 200});
    // 200 square from x 50: nothing on either side of it but a trace of its shadows.
    for (const int x : {5, 295}) EXPECT_EQ(image.pixelColor(x, 100).alpha(), 0) << x;
    for (const int x : {60, 240}) EXPECT_EQ(image.pixelColor(x, 98).alpha(), 255) << x;
    EXPECT_EQ(image.pixelColor(150, 60).alpha(), 255);
    // The hour hand at 105° (45 points long): dark 30 points out, clear 60 points out.
    const double angle = 105 * std::numbers::pi / 180;
    const QPointF pivot(150, 98.2);
    const auto at = [&](double r) {
        return image.pixelColor(static_cast<int>(pivot.x() + r * std::sin(angle)),
                                static_cast<int>(pivot.y() - r * std::cos(angle)));
    };
    EXPECT_LT(at(30).lightness(), kHandLightness);
    EXPECT_GT(at(60).lightness(), kHandLightness);
}

TEST(WallClockFaceTest, TheDarkSchemeTintsOnlyThePicture) {
    const QImage light = face({3, 30, 0}, ui_kit::ColorScheme::light);
    const QImage dark = face({3, 30, 0}, ui_kit::ColorScheme::dark);
    // The dial under no hand is darker...
    EXPECT_LT(dark.pixelColor(kSide / 2 - 60, kSide / 2 - 60).lightness(),
              light.pixelColor(kSide / 2 - 60, kSide / 2 - 60).lightness());
    // ...the cap and the middle of a hand are not.
    EXPECT_EQ(dark.pixel(kSide / 2, static_cast<int>(0.491 * kSide)),
              light.pixel(kSide / 2, static_cast<int>(0.491 * kSide)));
    const double angle = 180 * std::numbers::pi / 180;
    const int x = static_cast<int>(std::lround(kSide * (0.5 + 0.2 * std::sin(angle))));
    const int y = static_cast<int>(std::lround(kSide * (0.491 - 0.2 * std::cos(angle))));
    EXPECT_EQ(dark.pixel(x, y), light.pixel(x, y));
}

TEST(WallClockFaceTest, TheTimeIsReadInTheLocalesStandardStyleWithSeconds) {
    const auto utc = LocalCalendar::inZone("UTC");
    ASSERT_TRUE(utc.has_value());
    const Date afternoon = Date::fromUnixSeconds(1'767'279'845);  // 2026-01-01 15:04:05 UTC
    QString spoken = spokenClockTime(afternoon, *utc, "en_US");
    spoken.replace(QChar(0x202F), QLatin1Char(' '));  // newer locale data puts a narrow space before PM
    EXPECT_EQ(spoken, QStringLiteral("3:04:05 PM"));
    EXPECT_EQ(spokenClockTime(afternoon, *utc, "de_DE"), QStringLiteral("15:04:05"));
}

class WallClockTest : public ::testing::Test {
protected:
    WallClockTest() {
        clock.drive(main);
        wallClock.resize(158, 158);
    }
    [[nodiscard]] QString announcedTime() {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&wallClock);
        return face != nullptr ? face->text(QAccessible::Value) : QString();
    }

    ManualExecutor main;
    FakeClock clock;
    WallClock wallClock{clock, main};
};

TEST_F(WallClockTest, BeatsOnceASecondFromItsMakingAndOnlyWhileShown) {
    const Date made = clock.now();
    clock.advance(seconds(0.4));
    EXPECT_FALSE(wallClock.isTicking());  // not shown yet

    wallClock.show();
    EXPECT_TRUE(wallClock.isTicking());
    clock.advance(seconds(0.6));  // the first beat falls a whole second after the making
    EXPECT_DOUBLE_EQ(wallClock.shownDate().secondsSince(made), 1.0);
    const QString first = announcedTime();
    clock.advance(seconds(0.999));
    EXPECT_DOUBLE_EQ(wallClock.shownDate().secondsSince(made), 1.0);
    clock.advance(seconds(0.001));
    EXPECT_DOUBLE_EQ(wallClock.shownDate().secondsSince(made), 2.0);
    EXPECT_EQ(wallClock.accessibleName(), QStringLiteral("Current time"));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(announcedTime(), first);  // the seconds are read out

    wallClock.hide();
    EXPECT_FALSE(wallClock.isTicking());
    clock.advance(seconds(5));
    EXPECT_DOUBLE_EQ(wallClock.shownDate().secondsSince(made), 2.0);

    // Back on screen: the time of now at once, then beats still on the making's whole seconds.
    clock.advance(seconds(0.25));
    wallClock.show();
    EXPECT_DOUBLE_EQ(wallClock.shownDate().secondsSince(made), 7.25);
    clock.advance(seconds(0.75));
    EXPECT_DOUBLE_EQ(wallClock.shownDate().secondsSince(made), 8.0);
}

TEST_F(WallClockTest, AMinimisedWindowStopsTheBeat) {
    wallClock.show();
    EXPECT_TRUE(wallClock.isTicking());
    wallClock.showMinimized();
    EXPECT_FALSE(wallClock.isTicking());
    wallClock.showNormal();
    EXPECT_TRUE(wallClock.isTicking());
}

}  // namespace
}  // namespace rizi::room
