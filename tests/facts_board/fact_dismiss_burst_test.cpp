#include "facts_board/fact_dismiss_burst.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace rizi::facts_board {
namespace {

// The chip is whole at the start and gone at the end, with no dots at either; halfway the seven
// dots are at their brightest and lie on a flat ellipse lifted by the rise.
TEST(FactDismissBurstTest, TheChipCollapsesIntoDotsThatFlyOutAndFade) {
    const auto start = factDismissStep(0);
    EXPECT_DOUBLE_EQ(start.scale, 1);
    EXPECT_DOUBLE_EQ(start.opacity, 1);
    EXPECT_DOUBLE_EQ(start.blur, 0);
    const auto end = factDismissStep(1);
    EXPECT_NEAR(end.scale, 0.14, 1e-12);
    EXPECT_DOUBLE_EQ(end.opacity, 0);
    EXPECT_DOUBLE_EQ(end.blur, 2);
    EXPECT_DOUBLE_EQ(factDismissStep(1.4).scale, end.scale) << "clamped beyond the end";
    for (const double atRest : {-0.2, 0.0, 1.0, 1.3}) EXPECT_TRUE(factBurstDots(atRest).empty()) << atRest;

    const auto half = factBurstDots(0.5);
    ASSERT_EQ(half.size(), 7u);
    const double spread = 18 * 0.5 + 4;
    for (std::size_t k = 0; k < half.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(half[k].opacity, 0.55, 1e-12);
        EXPECT_NEAR(half[k].radius, (k % 2 == 0 ? 1.7 : 1.1) * 0.75, 1e-12);
        const double x = half[k].center.x / (1.8 * spread);
        const double y = (half[k].center.y + 2.5) / (0.6 * spread);
        EXPECT_NEAR(x * x + y * y, 1, 1e-9) << "on the ellipse round the middle, lifted by 5 x progress";
        EXPECT_LE(std::abs(half[k].center.x) + half[k].radius, kFactBurstReach);
    }
    EXPECT_NEAR(half[0].center.x, 1.8 * spread, 1e-9) << "the first dot flies to the right";
}

}  // namespace
}  // namespace rizi::facts_board
