#include "facts_board/facts_fade.hpp"

#include <algorithm>

namespace rizi::facts_board {
namespace {

// Smoothstep: soft at both ends of the ramp.
double easedOpacity(double t) {
    return t * t * (3 - 2 * t);
}

}  // namespace

std::vector<FadeStop> factsFadeStops(double viewportHeight, double scrollOffset, double contentHeight) {
    using Metrics = FactsFadeMetrics;
    std::vector<FadeStop> stops;
    if (viewportHeight <= 0) return {{0, 1}, {1, 1}};
    const bool top = scrollOffset > Metrics::kSlack;
    const bool bottom = viewportHeight + scrollOffset + Metrics::kSlack < contentHeight;
    // Two fades never overlap: on a very short area each takes at most half.
    const double fade = std::min(Metrics::kFadeHeight, viewportHeight / 2) / viewportHeight;
    const int last = Metrics::kFadeStops - 1;
    if (top) {
        for (int index = 0; index <= last; ++index) {
            const double t = static_cast<double>(index) / last;
            stops.push_back({t * fade, easedOpacity(t)});
        }
    } else {
        stops.push_back({0, 1});
    }
    if (bottom) {
        for (int index = last; index >= 0; --index) {
            const double t = static_cast<double>(index) / last;
            stops.push_back({1 - t * fade, easedOpacity(t)});
        }
    } else {
        stops.push_back({1, 1});
    }
    return stops;
}

}  // namespace rizi::facts_board
