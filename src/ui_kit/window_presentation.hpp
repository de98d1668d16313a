#pragma once

// Two facts about the main window that its content lays out by: whether the window is full
// screen, and how tall the title bar with the toolbar is (kept from the last measurement outside
// full screen). The root view measures them and hands them to the views below it.

#include <string_view>

#include "base/signal.hpp"

namespace rizi::ui_kit {

struct WindowPresentation {
    bool isFullScreen = false;
    double toolbarHeight = 52;  // points

    friend bool operator==(const WindowPresentation&, const WindowPresentation&) = default;
};

// One measurement of a window. Outside full screen the title bar and toolbar area is the frame's
// height less the content layout rectangle's; a window without one (difference 0 or less) keeps
// the previous height, and so does a full-screen window.
[[nodiscard]] WindowPresentation measureWindowPresentation(const WindowPresentation& previous, bool isFullScreen,
                                                           double frameHeight, double contentLayoutHeight);

// The value the root view publishes to the views below it: it starts at the default and tells
// its observers only about values that differ from the one it holds.
class WindowPresentationValue final {
public:
    [[nodiscard]] const WindowPresentation& current() const { return current_; }
    // Returns whether the value changed (and `changed` fired).
    bool set(const WindowPresentation& value);

    Signal<WindowPresentation> changed;

private:
    WindowPresentation current_;
};

// The sidebar button shown at the top of the library in full screen. Collapsed: a larger
// glass capsule at the leading edge that shows the sidebar; expanded: a plain button pushed to
// the trailing edge that hides it.
struct FullScreenSidebarToggleLayout {
    static constexpr double horizontalPadding = 12;
    static constexpr double symbolPointSize = 17;
    static constexpr double sharedHeaderRowHeight = 38;
    static constexpr double sharedHeaderTopPadding = 24;

    double buttonWidth = 0;
    double buttonHeight = 0;
    bool atTrailingEdge = false;
    bool glass = false;
    bool primaryForeground = false;  // else the secondary foreground
    std::string_view label;          // tooltip and accessible name
    double rowHeight = 0;
    double topPadding = 0;
};

[[nodiscard]] FullScreenSidebarToggleLayout fullScreenSidebarToggleLayout(bool isCollapsed, bool sharesClientHeader,
                                                                          const WindowPresentation& presentation);

}  // namespace rizi::ui_kit
