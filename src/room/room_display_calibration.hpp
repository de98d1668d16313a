#pragma once

// How large the rooms are drawn for a screen, and the main window's first size.

#include <optional>
#include <string>

namespace rizi::room {

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

// The room scale for a screen's visible frame (without panels): no lower bound, at most 1.
[[nodiscard]] double roomDisplayScale(Size visibleFrame);

// The main window's default size for the primary screen's visible frame (1440 by 820 when
// there is no screen): the room at its scale plus the sidebar's 228 points.
[[nodiscard]] Size defaultWindowSize(std::optional<Size> primaryScreenVisibleFrame);

// The screen that shows a window, as the calibration reads it.
struct ScreenMeasure {
    std::optional<std::string> identity;  // the platform's name for the screen, when it has one
    Size fullSize;                        // the whole screen
    Size visibleSize;                     // without the desktop's panels
};

// Follows the screen that shows the main window and gives a new room scale when the window is on
// another screen or its screen's full size changed. A change of the visible area alone (a panel
// shown, hidden or resized) keeps the scale, so the rooms do not jump with the desktop's panels.
class RoomDisplayCalibration final {
public:
    // The scale for `screen`, or nothing when the same screen was measured at the same full size.
    [[nodiscard]] std::optional<double> measure(const ScreenMeasure& screen);

private:
    std::optional<std::string> screenIdentity_;
    std::optional<Size> screenSize_;
};

}  // namespace rizi::room
