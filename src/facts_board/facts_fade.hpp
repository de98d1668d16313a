#pragma once

// The fades at the edges of the scrolled facts: behind an edge with more content beyond it,
// chips fade out over 16 points, so a cut-off row reads as "more this way". The stops of one
// vertical opacity ramp over the whole visible area, from its top (0) to its bottom (1).

#include <vector>

namespace rizi::facts_board {

struct FadeStop {
    double location = 0;  // 0 at the top edge, 1 at the bottom
    double opacity = 1;
};

struct FactsFadeMetrics {
    static constexpr double kFadeHeight = 16;
    static constexpr int kFadeStops = 9;  // per fade, at 0, 1/8, …, 1 of its height
    // A fade shows only once the content has moved more than this.
    static constexpr double kSlack = 1;
};

// The top fade shows once the content is scrolled down (offset > 1); the bottom one while
// content lies below the visible part. Without either, one opaque stop pair.
[[nodiscard]] std::vector<FadeStop> factsFadeStops(double viewportHeight, double scrollOffset, double contentHeight);

}  // namespace rizi::facts_board
