/*
 * Turns window measurements into the values the views lay out by. A measurement builds on the
 * previous one, so the toolbar height survives full screen, and the sidebar button's layout uses
 * that height for its row unless it shares the client header.
 */
#include "ui_kit/window_presentation.hpp"

namespace rizi::ui_kit {
namespace {
constexpr double kCollapsedButtonWidth = 39.5;
constexpr double kCollapsedButtonHeight = 36;
constexpr double kExpandedButtonSide = 32;
}  // namespace

WindowPresentation measureWindowPresentation(const WindowPresentation& previous, bool isFullScreen, double frameHeight,
                                             double contentLayoutHeight) {
    WindowPresentation measured = previous;
    if (!isFullScreen) {
        const double difference = frameHeight - contentLayoutHeight;
        // A frame of 800 over a content height of 748 gives a toolbar height of 52.
        if (difference > 0) measured.toolbarHeight = difference;
    }
    measured.isFullScreen = isFullScreen;
    return measured;
}

bool WindowPresentationValue::set(const WindowPresentation& value) {
    if (value == current_) return false;
    // Stored before the signal fires, so an observer that reads current() sees the new value.
    current_ = value;
    changed.emit(current_);
    return true;
}

FullScreenSidebarToggleLayout fullScreenSidebarToggleLayout(bool isCollapsed, bool sharesClientHeader,
                                                            const WindowPresentation& presentation) {
    using Layout = FullScreenSidebarToggleLayout;
    // `isCollapsed` decides the button's look and side, `sharesClientHeader` only the row height
    // and top padding; the two are independent.
    return Layout{
        .buttonWidth = isCollapsed ? kCollapsedButtonWidth : kExpandedButtonSide,
        .buttonHeight = isCollapsed ? kCollapsedButtonHeight : kExpandedButtonSide,
        .atTrailingEdge = !isCollapsed,
        .glass = isCollapsed,
        .primaryForeground = isCollapsed,
        .label = isCollapsed ? "Show Sidebar" : "Hide Sidebar",
        .rowHeight = sharesClientHeader ? Layout::sharedHeaderRowHeight : presentation.toolbarHeight,
        .topPadding = sharesClientHeader ? Layout::sharedHeaderTopPadding : 0,
    };
}

}  // namespace rizi::ui_kit
