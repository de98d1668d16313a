#include "vault/unlock_reveal.hpp"

#include <gtest/gtest.h>

namespace rizi::vault {
namespace {

TEST(UnlockRevealTest, TheHoleGrowsPastTheWindowOnEverySide) {
    struct Case {
        CardSize window;
        CardSize card;
        double scale;
    };
    const Case cases[] = {
        {{1200, 800}, {440, 360}, 1.15 * 1200 / 440},  // wider than tall: the width decides
        {{500, 1400}, {440, 360}, 1.15 * 1400 / 360},  // taller than wide: the height decides
        {{1200, 800}, {0, 0}, 1.15 * 1200},            // a card not laid out yet counts as one point
    };
    for (const auto& step : cases) {
        const double scale = unlockRevealScale(step.window, step.card);
        EXPECT_DOUBLE_EQ(scale, step.scale);
        EXPECT_GT(std::max(step.card.width, 1.0) * scale, step.window.width);
        EXPECT_GT(std::max(step.card.height, 1.0) * scale, step.window.height);
    }
}

}  // namespace
}  // namespace rizi::vault
