#include <gtest/gtest.h>

#include <cmath>

#include "room/wall_clock.hpp"

namespace rizi::room {
namespace {

TEST(WallClockTest, HandsPointByTheHourMinuteAndWholeSecond) {
    struct Case {
        ClockTime time;
        double hour, minute, second;
    };
    for (const auto& c : {Case{{0, 0, 0}, 0, 0, 0}, Case{{12, 0, 0}, 0, 0, 0}, Case{{3, 30, 0}, 105, 180, 0},
                          Case{{9, 15, 45}, 277.875, 94.5, 270}, Case{{23, 59, 59}, 359.991667, 359.9, 354}}) {
        const auto angles = handAngles(c.time);
        EXPECT_NEAR(angles.hour, c.hour, 1e-6) << c.time.hour << ":" << c.time.minute << ":" << c.time.second;
        EXPECT_NEAR(angles.minute, c.minute, 1e-6) << c.time.hour << ":" << c.time.minute;
        EXPECT_DOUBLE_EQ(angles.second, c.second);
    }
}

TEST(WallClockTest, AHandIsMeasuredAgainstTheFacesSideAndTurnsAboutThePivot) {
    // A 200-point face: the hour hand reaches 45 points above the pivot and is 9.2 across at its
    // widest, just above the pivot; its tail rounds off behind the pivot.
    const auto hour = clockHandOutline(kHourHand, 200, 200);
    const Point pivot{100, 98.2};
    EXPECT_NEAR(hour.right[0].x, pivot.x, 1e-9);
    EXPECT_NEAR(pivot.y - hour.right[0].y, 45, 1e-9);
    EXPECT_NEAR(hour.right[2].x - hour.left[1].x, 9.2, 1e-9);
    EXPECT_NEAR(hour.right[2].y, pivot.y - 8, 1e-9);
    EXPECT_NEAR(hour.tailControl.y, pivot.y + 13, 1e-9);
    EXPECT_NEAR(hour.right[3].y, hour.left[0].y, 1e-9);
    EXPECT_NEAR(hour.right[1].x - pivot.x, pivot.x - hour.left[2].x, 1e-9);  // symmetric

    // A rectangle that is not square: lengths follow its shorter side, the pivot both sides.
    const auto wide = clockHandOutline(kSecondHand, 300, 200);
    EXPECT_NEAR(wide.right[0].x, 150, 1e-9);
    EXPECT_NEAR(98.2 - wide.right[0].y, 68.6, 1e-9);
}

TEST(WallClockTest, OnlyThePicturesTintFollowsTheScheme) {
    EXPECT_NE(clockPictureTint(ui_kit::ColorScheme::dark), clockPictureTint(ui_kit::ColorScheme::light));
    EXPECT_LT(clockPictureTint(ui_kit::ColorScheme::dark).red, clockPictureTint(ui_kit::ColorScheme::light).red);
}

}  // namespace
}  // namespace rizi::room
