#include "ui_kit/card_loading_border.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace rizi::ui_kit {
namespace {

const ContinuousInstant kStart{std::chrono::hours(5)};

ContinuousInstant at(double s) {
    return kStart + seconds(s);
}

struct Expected {
    double date;
    double head;
    double opacity;
};

void expectFrames(const CardLoadingTrace& trace, const std::vector<Expected>& cases) {
    for (const auto& c : cases) {
        const auto frame = trace.frame(at(c.date));
        EXPECT_NEAR(frame.head, c.head, 1e-6) << "head at " << c.date;
        EXPECT_NEAR(frame.opacity, c.opacity, 1e-6) << "opacity at " << c.date;
    }
}

TEST(CardLoadingTrace, GrowsHoldsFadesAndStartsAgain) {
    const CardLoadingTrace trace{3.2, std::nullopt, kStart, false};
    expectFrames(trace, {
                            {0.0, 0.0, 1.0},
                            {-2.0, 0.0, 1.0},  // a date before the start counts as the start
                            {1.3, 0.5, 1.0},
                            {2.6, 1.0, 1.0},
                            {2.75, 1.0, 1.0},
                            {3.0, 1.0, 0.5},
                            {3.2, 0.0, 1.0},
                            {3.2 + 1.3, 0.5, 1.0},
                        });
    // A cycle of 0 or less runs like one of 0.1 s.
    for (const double cycle : {0.0, -4.0, 0.1}) {
        const CardLoadingTrace quick{cycle, std::nullopt, kStart, false};
        EXPECT_NEAR(quick.frame(at(0.1 * 1.3 / 3.2)).head, 0.5, 1e-9) << cycle;
    }
}

TEST(CardLoadingTrace, FinishingCompletesTheLineAndFadesItOut) {
    // Finishing mid-growth: the loop stops where it stood, the rest is covered with an ease-out.
    const CardLoadingTrace growing{3.2, at(1.3), kStart, false};
    expectFrames(growing, {
                              {1.3, 0.5, 1.0},
                              {1.3 + 0.13, 1.0 - 0.5 * 0.125, 1.0},
                              {1.3 + 0.26, 1.0, 1.0},
                              {1.3 + 0.32, 1.0, 0.5},
                              {1.3 + 0.38, 1.0, 0.0},
                              {1.3 + 9.0, 1.0, 0.0},
                          });
    EXPECT_FALSE(growing.hasFinished(at(1.3 + 0.37)));
    EXPECT_TRUE(growing.hasFinished(at(1.3 + 0.381)));

    // Finishing while fading: the opacity comes back with the same ease-out.
    const CardLoadingTrace fading{3.2, at(3.0), kStart, false};
    expectFrames(fading, {{3.0 + 0.13, 1.0, 0.5 + 0.5 * 0.875}, {3.0 + 0.26, 1.0, 1.0}});

    // A finishing date still ahead holds the loop at that date until it comes.
    const CardLoadingTrace ahead{3.2, at(2.0), kStart, false};
    const double g = 2.0 / 2.6;
    const double frozenHead = 1.0 - std::pow(2.0 - 2.0 * g, 3.0) / 2.0;
    expectFrames(ahead, {{0.5, frozenHead, 1.0}, {1.9, frozenHead, 1.0}, {2.0 + 0.26, 1.0, 1.0}});
}

TEST(CardLoadingTrace, WithReducedMotionTheWholeOutlineStandsStill) {
    for (const auto finishing : {std::optional<ContinuousInstant>{}, std::optional{at(1.0)}}) {
        const CardLoadingTrace trace{3.2, finishing, kStart, true};
        expectFrames(trace, {{0.0, 1.0, 0.85}, {1.3, 1.0, 0.85}, {3.0, 1.0, 0.85}, {60.0, 1.0, 0.85}});
        EXPECT_FALSE(trace.hasFinished(at(60.0)));
    }
}

TEST(CardPerimeter, RunsClockwiseFromTheTopMiddleAroundTheInsetCard) {
    constexpr double pi = std::numbers::pi;
    // A card 200 by 40 with a corner radius of 80: 1-point inset, radius half the shorter side.
    const CardPerimeter::Rect capsule{1, 1, 198, 38};
    const CardPerimeter wide(80);
    EXPECT_EQ(wide.radius(capsule), 19.0);
    EXPECT_NEAR(wide.length(capsule), 2 * (198 - 38) + 2 * pi * 19, 1e-9);
    const auto start = wide.pointAt(capsule, 0.0);
    const auto half = wide.pointAt(capsule, 0.5);
    EXPECT_NEAR(start.x, 100, 1e-9);
    EXPECT_NEAR(start.y, 1, 1e-9);
    EXPECT_NEAR(half.x, 100, 1e-9);
    EXPECT_NEAR(half.y, 39, 1e-9);

    for (const double radius : {0.0, 1.0, -3.0}) {
        const CardPerimeter square(radius);
        EXPECT_EQ(square.radius(capsule), 0.0);
        EXPECT_NEAR(square.length(capsule), 2 * (198 + 38), 1e-9);
        const auto corner = square.pointAt(capsule, 99.0 / square.length(capsule));
        EXPECT_NEAR(corner.x, 199, 1e-9);
        EXPECT_NEAR(corner.y, 1, 1e-9);
    }

    // Halfway round the top-right corner: the arc bends down and right, as seen on screen.
    const CardPerimeter::Rect card{1, 1, 98, 58};
    const CardPerimeter rounded(11);
    const double total = rounded.length(card);
    const auto onArc = rounded.pointAt(card, (39 + pi * 10 / 4) / total);
    EXPECT_NEAR(onArc.x, 89 + 10 * std::cos(-pi / 4), 1e-9);
    EXPECT_NEAR(onArc.y, 11 + 10 * std::sin(-pi / 4), 1e-9);

    // A trimmed outline is exactly that share of the length, ending where pointAt says.
    for (const double share : {0.0, 0.13, 0.5, 0.999, 1.0}) {
        double covered = 0;
        const auto pieces = rounded.trimmed(card, share);
        for (const auto& piece : pieces) covered += piece.length();
        EXPECT_NEAR(covered, share * total, 1e-9) << share;
        if (!pieces.empty()) {
            EXPECT_NEAR(pieces.back().end.x, rounded.pointAt(card, share).x, 1e-9);
        }
    }
}

}  // namespace
}  // namespace rizi::ui_kit
