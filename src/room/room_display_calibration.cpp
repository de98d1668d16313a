/*
 * Fits the room into what a screen leaves after the sidebar's width and a fixed height are taken
 * off. The window size and the calibration share that one scale function, and the calibration
 * remembers the last screen it measured.
 */
#include "room/room_display_calibration.hpp"

#include <algorithm>

namespace rizi::room {
namespace {
constexpr double kSidebarWidth = 228;
constexpr double kVerticalChrome = 80;
constexpr double kRoomWidth = 1480;
constexpr double kRoomHeight = 980;
constexpr Size kFallbackScreen{1440, 820};
}  // namespace

double roomDisplayScale(Size visibleFrame) {
    if (visibleFrame.width <= kSidebarWidth || visibleFrame.height <= kVerticalChrome) return 1.0;
    // The tighter side decides: 1440 by 820 gives the smaller of 1212 / 1480 and 740 / 980, about
    // 0.755.
    return std::min({(visibleFrame.width - kSidebarWidth) / kRoomWidth,
                     (visibleFrame.height - kVerticalChrome) / kRoomHeight, 1.0});
}

Size defaultWindowSize(std::optional<Size> primaryScreenVisibleFrame) {
    const double scale = roomDisplayScale(primaryScreenVisibleFrame.value_or(kFallbackScreen));
    return Size{kRoomWidth * scale + kSidebarWidth, kRoomHeight * scale};
}

std::optional<double> RoomDisplayCalibration::measure(const ScreenMeasure& screen) {
    // The stored size starts empty, so the first call gives a scale even for a screen without an
    // identity.
    if (screen.identity == screenIdentity_ && screenSize_ == screen.fullSize) return std::nullopt;
    screenIdentity_ = screen.identity;
    screenSize_ = screen.fullSize;
    return roomDisplayScale(screen.visibleSize);
}

}  // namespace rizi::room
