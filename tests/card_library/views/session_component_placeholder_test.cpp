// Where the grey bars that stand for a card's content lie, for a wide and a very narrow area.

#include "card_library/views/session_component_placeholder.hpp"

#include <gtest/gtest.h>

namespace rizi::card_library {
namespace {

TEST(SessionComponentPlaceholderTest, BarsFollowTheirFractionsAndGroups) {
    const auto wide = sessionComponentPlaceholderBars(QRectF(10, 20, 200, 150));
    const double widths[] = {160, 192, 134, 168, 160, 110};
    const double lefts[] = {26, 10, 10, 26, 10, 10};   // the first of each group 16 in
    const double tops[] = {20, 41, 62, 92, 113, 134};  // 13 apart, 9 more above the fourth
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_NEAR(wide[row].width(), widths[row], 1e-9);
        EXPECT_EQ(wide[row].left(), lefts[row]);
        EXPECT_EQ(wide[row].top(), tops[row]);
        EXPECT_EQ(wide[row].height(), 8);
    }
    // Too narrow for the indent: the indented bars shrink to nothing rather than turn over.
    const auto narrow = sessionComponentPlaceholderBars(QRectF(0, 0, 10, 150));
    EXPECT_EQ(narrow[0].width(), 0);
    EXPECT_EQ(narrow[3].width(), 0);
    EXPECT_NEAR(narrow[1].width(), 9.6, 1e-9);
}

}  // namespace
}  // namespace rizi::card_library
