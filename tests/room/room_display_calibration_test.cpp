/*
 * The room's scale is the smaller of two ratios, (width − 228) / 1480 and (height − 80) / 980, and
 * it is capped at 1. The default window size turns such a scale back into points. A calibration
 * object remembers the last screen it measured and answers with a scale when the screen's name or
 * full size differs from that.
 */
#include "room/room_display_calibration.hpp"

#include <gtest/gtest.h>

namespace rizi::room {
namespace {

TEST(RoomDisplayCalibrationTest, ScaleRule) {
    // Width binds here: (400 − 228) / 1480 is 0.116, while (600 − 80) / 980 would allow 0.531.
    EXPECT_NEAR(roomDisplayScale({400, 600}), 172.0 / 1480.0, 1e-12);  // 0.1162...
    EXPECT_DOUBLE_EQ(roomDisplayScale({1708, 1060}), 1.0);
    EXPECT_DOUBLE_EQ(roomDisplayScale({3000, 2000}), 1.0);
    // 228 − 228 leaves no width at all, and the answer is then full scale instead of 0.
    EXPECT_DOUBLE_EQ(roomDisplayScale({228, 900}), 1.0) << "too narrow to measure";
    EXPECT_DOUBLE_EQ(roomDisplayScale({1200, 80}), 1.0) << "too short to measure";
    EXPECT_NEAR(roomDisplayScale({1708, 570}), 490.0 / 980.0, 1e-12) << "height can bind";
}

TEST(RoomDisplayCalibrationTest, DefaultWindowSize) {
    const auto big = defaultWindowSize(Size{1708, 1060});
    EXPECT_DOUBLE_EQ(big.width, 1708);
    EXPECT_DOUBLE_EQ(big.height, 980) << "the 80 points of chrome are not added back";

    const auto fallback = defaultWindowSize(std::nullopt);
    // The fallback is 740 high, a scale of 740 / 980 = 0.7551, and the width follows as 1480 ×
    // 0.7551 + 228 = 1345.55.
    EXPECT_NEAR(fallback.width, 1345.55, 0.01);
    EXPECT_NEAR(fallback.height, 740.0, 0.01);
}

TEST(RoomDisplayCalibrationTest, ANewScaleOnlyForAnotherScreenOrAnotherFullSize) {
    RoomDisplayCalibration calibration;
    const ScreenMeasure first{"DP-1", {1920, 1080}, {1000, 900}};
    ASSERT_TRUE(calibration.measure(first).has_value());
    // A fresh object is needed for the value, since the first one has already recorded this screen
    // and would answer with nothing.
    EXPECT_NEAR(*RoomDisplayCalibration().measure(first), 772.0 / 1480.0, 1e-12);  // 0.5216...

    EXPECT_FALSE(calibration.measure(first).has_value()) << "nothing changed";
    EXPECT_FALSE(calibration.measure({"DP-1", {1920, 1080}, {1708, 1060}}).has_value())
        << "the visible area alone changed";
    // Another screen of the same size, a resized screen, a screen without a name and back.
    const auto other = calibration.measure({"HDMI-1", {1920, 1080}, {1000, 900}});
    ASSERT_TRUE(other.has_value());
    EXPECT_NEAR(*other, 772.0 / 1480.0, 1e-12);
    const auto resized = calibration.measure({"HDMI-1", {2560, 1440}, {1708, 1060}});
    ASSERT_TRUE(resized.has_value());
    EXPECT_EQ(*resized, 1.0);
    // The size is the same as before; losing the name is what counts as another screen.
    EXPECT_TRUE(calibration.measure({std::nullopt, {2560, 1440}, {1708, 1060}}).has_value());
    EXPECT_FALSE(calibration.measure({std::nullopt, {2560, 1440}, {400, 600}}).has_value())
        << "two screens without names count as the same";
}

}  // namespace
}  // namespace rizi::room
