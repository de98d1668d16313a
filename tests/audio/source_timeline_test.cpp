#include "audio/source_timeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace rizi::audio {
namespace {

constexpr std::size_t kFragmentFrames = 480;  // 10 ms at 48 kHz
constexpr double kFragmentSeconds = 0.01;
constexpr double kFirstCapture = 1'000.0;
constexpr double kStreamLatency = 0.02;

// Where the anchor moved: the fragment and how far its start moved from the prediction.
using Reanchor = std::pair<int, double>;

TEST(SourceTimeline, FollowsTheFramesThroughJitterAndMovesOnlyForDriftOrLostSamples) {
    struct Case {
        const char* name;
        int fragments;
        // When fragment n's first frame appears to have been captured (its arrival less the
        // latency), seconds after the first.
        std::function<double(int)> observed;
        int holeAt;  // the fragment after lost samples, or -1
        std::vector<Reanchor> expected;
    };
    const Case cases[] = {
        {"late arrivals that pass",
         200,
         [](int n) {
             double late = n % 7 == 3 ? 0.012 : 0.0;
             if (n >= 40 && n <= 42) late = 0.020 - (n - 40) * 0.006;  // three in a row
             if (n >= 64 && n <= 67) late = 0.006;                     // four in a row
             return n * kFragmentSeconds + late;
         },
         -1,
         {}},
        {"a steady 6 ms earlier from fragment 20 on",
         100,
         [](int n) { return n * kFragmentSeconds - (n >= 20 ? 0.006 : 0.0); },
         -1,
         {{24, -0.006}}},
        // 1100 ppm: the observed times run 11 µs a fragment ahead; the first fragment past 4 ms
        // is the 364th, and five in a row move the anchor by its distance.
        {"a clock that drifts",
         1'000,
         [](int n) { return n * kFragmentSeconds * 1.0011; },
         -1,
         {{368, 364 * 11e-6}, {732, 364 * 11e-6}}},
        // An 80 ms stall: fragments 30 to 36 arrive with 37, each looking later than the next.
        // That passes; the steady 6 ms that follows moves the anchor once its arrivals spread.
        {"a backlog delivered at once, then a steady 6 ms later",
         100,
         [](int n) {
             if (n >= 30 && n < 37) return 37 * kFragmentSeconds;
             return n * kFragmentSeconds + (n >= 37 ? 0.006 : 0.0);
         },
         -1,
         {{43, 0.006}}},
        {"samples lost before fragment 50",
         100,
         [](int n) { return n * kFragmentSeconds + (n >= 50 ? 0.2 : 0.0); },
         50,
         {{50, 0.2}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        SourceTimeline timeline(48'000);
        std::vector<Reanchor> reanchors;
        double predicted = 0;
        for (int n = 0; n < row.fragments; ++n) {
            const double start = timeline.place(SourceFragment{
                kFragmentFrames, kFirstCapture + row.observed(n) + kStreamLatency, kStreamLatency, n == row.holeAt});
            if (n == 0) {
                EXPECT_DOUBLE_EQ(start, kFirstCapture);
            } else if (std::abs(start - predicted) > 1e-9) {
                reanchors.emplace_back(n, start - predicted);
            }
            predicted = start + kFragmentSeconds;
        }
        ASSERT_EQ(reanchors.size(), row.expected.size());
        for (std::size_t index = 0; index < reanchors.size(); ++index) {
            EXPECT_EQ(reanchors[index].first, row.expected[index].first);
            EXPECT_NEAR(reanchors[index].second, row.expected[index].second, 1e-6);
        }
    }
}

}  // namespace
}  // namespace rizi::audio
