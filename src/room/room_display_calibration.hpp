#pragma once

// How large the rooms are drawn for a screen, and the main window's first size.

#include <optional>

namespace rizi::room {

struct Size {
    double width = 0;
    double height = 0;
};

// The room scale for a screen's visible frame (without panels): no lower bound, at most 1.
[[nodiscard]] double roomDisplayScale(Size visibleFrame);

// The main window's default size for the primary screen's visible frame (1440 by 820 when
// there is no screen): the room at its scale plus the sidebar's 228 points.
[[nodiscard]] Size defaultWindowSize(std::optional<Size> primaryScreenVisibleFrame);

}  // namespace rizi::room
