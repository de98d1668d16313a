#include "facts_board/facts_fade.hpp"

#include <gtest/gtest.h>

namespace rizi::facts_board {
namespace {

struct Edges {
    bool top;
    bool bottom;
};

// Which edges fade: a fade is a run of nine stops that starts or ends transparent.
Edges fadedEdges(const std::vector<FadeStop>& stops) {
    return {stops.front().opacity == 0, stops.back().opacity == 0};
}

TEST(FactsFadeTest, AnEdgeFadesOnlyWithMoreContentBeyondIt) {
    const struct {
        const char* name;
        double viewport, offset, content;
        Edges expected;
    } cases[] = {
        {"all of it fits", 100, 0, 100, {false, false}},
        {"more below", 100, 0, 180, {false, true}},
        {"scrolled by one point only", 100, 1, 180, {false, true}},
        {"in the middle", 100, 40, 180, {true, true}},
        {"at the end", 100, 80, 180, {true, false}},
        {"within a point of the end", 100, 79.5, 180, {true, false}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto stops = factsFadeStops(test.viewport, test.offset, test.content);
        const auto edges = fadedEdges(stops);
        EXPECT_EQ(edges.top, test.expected.top);
        EXPECT_EQ(edges.bottom, test.expected.bottom);
        for (std::size_t index = 1; index < stops.size(); ++index) {
            EXPECT_LE(stops[index - 1].location, stops[index].location);
        }
    }
}

TEST(FactsFadeTest, AFadeRisesSmoothlyOverSixteenPoints) {
    const auto stops = factsFadeStops(100, 40, 180);
    ASSERT_EQ(stops.size(), 18u);
    // The top fade: 0 at the edge, 1 at 16 points in, eased (half way is one half).
    EXPECT_DOUBLE_EQ(stops[0].location, 0);
    EXPECT_DOUBLE_EQ(stops[8].location, 0.16);
    EXPECT_DOUBLE_EQ(stops[8].opacity, 1);
    EXPECT_DOUBLE_EQ(stops[4].opacity, 0.5);
    EXPECT_LT(stops[1].opacity, 0.125) << "soft at the edge";
    // The bottom fade mirrors it.
    EXPECT_DOUBLE_EQ(stops[9].location, 0.84);
    EXPECT_DOUBLE_EQ(stops[17].location, 1);
    EXPECT_DOUBLE_EQ(stops[13].opacity, 0.5);
    // A very short area splits between its fades rather than overlapping them.
    const auto shortStops = factsFadeStops(20, 5, 60);
    EXPECT_DOUBLE_EQ(shortStops[8].location, 0.5);
    EXPECT_DOUBLE_EQ(shortStops[9].location, 0.5);
}

}  // namespace
}  // namespace rizi::facts_board
