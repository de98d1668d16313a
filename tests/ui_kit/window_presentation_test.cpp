/*
 * Covers the presentation rules as plain values, without a window. measureWindowPresentation
 * derives the next value from the previous one and two heights, WindowPresentationValue stores a
 * value and signals when it changes, and fullScreenSidebarToggleLayout turns it into sizes for the
 * toggle button.
 */
#include "ui_kit/window_presentation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rizi::ui_kit {
namespace {

// Outside full screen the height is frame minus content: 800 - 740 = 60, and 700 - 655.5 = 44.5. A
// difference of 0 or less is not taken as a height, and in full screen the previous height is
// carried over whatever the difference is.
TEST(WindowPresentationTest, MeasurementRule) {
    struct Case {
        const char* name;
        WindowPresentation previous;
        bool fullScreen;
        double frame;
        double content;
        WindowPresentation expected;
    };
    const Case cases[] = {
        {"title bar and toolbar", {}, false, 800, 740, {false, 60}},
        {"no title bar keeps the default", {}, false, 800, 800, {false, 52}},
        {"content taller than the frame keeps the last height", {false, 38}, false, 800, 810, {false, 38}},
        {"entering full screen keeps the last height", {false, 38}, true, 1080, 1080, {true, 38}},
        {"full screen never measures", {true, 38}, true, 1080, 1000, {true, 38}},
        {"leaving full screen measures afresh", {true, 38}, false, 700, 655.5, {false, 44.5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(measureWindowPresentation(c.previous, c.fullScreen, c.frame, c.content), c.expected) << c.name;
    }
}

TEST(WindowPresentationTest, ValuePropagatesOnlyChanges) {
    WindowPresentationValue value;
    EXPECT_EQ(value.current(), (WindowPresentation{false, 52}));
    std::vector<WindowPresentation> seen;
    auto connection = value.changed.connect([&](const WindowPresentation& p) { seen.push_back(p); });

    // Equal to the starting value, so it returns false and signals nothing.
    EXPECT_FALSE(value.set({false, 52}));
    EXPECT_TRUE(value.set({false, 38}));
    EXPECT_FALSE(value.set({false, 38}));
    // The height stays at 38; a change of the full-screen flag alone is enough to signal.
    EXPECT_TRUE(value.set({true, 38}));
    EXPECT_EQ(seen, (std::vector<WindowPresentation>{{false, 38}, {true, 38}}));
}

// The first argument is the collapsed state and the second whether the client header is shared.
TEST(WindowPresentationTest, SidebarToggleLayout) {
    const WindowPresentation presentation{true, 44};
    const auto collapsed = fullScreenSidebarToggleLayout(true, false, presentation);
    EXPECT_EQ(collapsed.label, "Show Sidebar");
    EXPECT_EQ((std::pair{collapsed.buttonWidth, collapsed.buttonHeight}), (std::pair{39.5, 36.0}));
    EXPECT_TRUE(collapsed.glass && collapsed.primaryForeground);
    EXPECT_FALSE(collapsed.atTrailingEdge);
    EXPECT_EQ((std::pair{collapsed.rowHeight, collapsed.topPadding}), (std::pair{44.0, 0.0})) << "toolbar height";

    const auto expanded = fullScreenSidebarToggleLayout(false, true, presentation);
    EXPECT_EQ(expanded.label, "Hide Sidebar");
    EXPECT_EQ((std::pair{expanded.buttonWidth, expanded.buttonHeight}), (std::pair{32.0, 32.0}));
    EXPECT_FALSE(expanded.glass || expanded.primaryForeground);
    EXPECT_TRUE(expanded.atTrailingEdge);
    // The header's fixed 38 and 24 take the place of the toolbar height of 44, which matters only
    // when the header is not shared.
    EXPECT_EQ((std::pair{expanded.rowHeight, expanded.topPadding}), (std::pair{38.0, 24.0})) << "client header";
}

}  // namespace
}  // namespace rizi::ui_kit
