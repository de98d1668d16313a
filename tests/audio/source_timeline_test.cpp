#include "audio/source_timeline.hpp"

#include <gtest/gtest.h>

#include "audio/recorded_server_stall.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace rizi::audio {
namespace {

constexpr std::uint32_t kRate = 48'000;
constexpr std::size_t kFragmentFrames = 480;  // 10 ms, as the record streams ask for
constexpr double kFragmentSeconds = 0.01;
constexpr double kFirstCapture = 1'000.0;
constexpr double kPromptness = 0.0005;  // how soon after its end a fragment arrives at best
constexpr double kTolerance = 0.005;

// One fragment as the sound server hands it over: when its first frame was truly captured,
// when the read callback took it, and the frames the stream lost just before it.
struct Handed {
    std::size_t frames = kFragmentFrames;
    double captured = 0;
    double arrival = 0;
    std::size_t lostBefore = 0;
    double latency = std::numeric_limits<double>::quiet_NaN();  // NaN: the fragment's length
};

// Fragments of 10 ms captured back to back from kFirstCapture, the nth taken `late(n)` after
// its end (and never before the one before it).
std::vector<Handed> backToBack(int count, const std::function<double(int)>& late) {
    std::vector<Handed> handed;
    double lastArrival = 0;
    for (int n = 0; n < count; ++n) {
        const double captured = kFirstCapture + n * kFragmentSeconds;
        lastArrival = std::max(lastArrival, captured + kFragmentSeconds + kPromptness + late(n));
        handed.push_back(Handed{kFragmentFrames, captured, lastArrival});
    }
    return handed;
}

// The same sequence as a stream of fragments up to `times` as long hands it over: each of its
// fragments joins up to `times` of these, captured one after the other, and is handed over
// when the last of them is. A hole or a break in the capture starts a new one, as it does in
// the server.
std::vector<Handed> coarser(const std::vector<Handed>& handed, std::size_t times) {
    std::vector<Handed> joined;
    std::size_t members = 0;
    for (const Handed& fragment : handed) {
        const bool follows = !joined.empty() && fragment.lostBefore == 0 &&
                             std::abs(joined.back().captured + static_cast<double>(joined.back().frames) / kRate -
                                      fragment.captured) < 1e-6;
        if (follows && members < times) {
            joined.back().frames += fragment.frames;
            joined.back().arrival = std::max(joined.back().arrival, fragment.arrival);
            joined.back().latency = std::numeric_limits<double>::quiet_NaN();
            ++members;
        } else {
            joined.push_back(fragment);
            members = 1;
        }
    }
    return joined;
}

// Where the timeline puts every fragment, in order.
std::vector<double> placedStarts(const std::vector<Handed>& handed) {
    SourceTimeline timeline(kRate);
    std::vector<double> starts;
    for (const Handed& fragment : handed) {
        timeline.skip(fragment.lostBefore);
        const double latency =
            std::isnan(fragment.latency) ? static_cast<double>(fragment.frames) / kRate : fragment.latency;
        for (const double start : timeline.place(SourceFragment{fragment.frames, fragment.arrival, latency})) {
            starts.push_back(start);
        }
    }
    for (const double start : timeline.flush()) starts.push_back(start);
    return starts;
}

// Each sequence the sound server and a busy machine hand over: every fragment must be placed
// within 5 ms of when it was captured, once and in order.
TEST(SourceTimeline, PlacesEveryFragmentWhereItWasCapturedWhateverTheServerDoes) {
    struct Case {
        const char* name;
        std::function<std::vector<Handed>()> handed;
    };
    const std::vector<Case> cases{
        {"late arrivals that pass",
         [] {
             return backToBack(200, [](int n) {
                 if (n >= 40 && n <= 42) return 0.020 - (n - 40) * 0.006;  // three in a row
                 if (n >= 64 && n <= 67) return 0.006;                     // four in a row
                 return n % 7 == 3 ? 0.012 : 0.0;
             });
         }},
        {"fragments that come as a piece and a few frames",
         [] {
             std::vector<Handed> handed;
             for (const Handed& whole : backToBack(300, [](int n) { return n % 9 == 0 ? 0.007 : 0.0; })) {
                 const std::size_t tail = whole.captured > kFirstCapture + 0.5 ? 1 + handed.size() % 3 : 0;
                 handed.push_back(Handed{kFragmentFrames - tail, whole.captured, whole.arrival});
                 if (tail > 0) {
                     const double at = whole.captured + static_cast<double>(kFragmentFrames - tail) / kRate;
                     handed.push_back(Handed{tail, at, whole.arrival});
                 }
             }
             return handed;
         }},
        {"a reader that stalls 116 ms and takes its backlog in pieces over 40 ms",
         [] {
             return backToBack(200, [](int n) {
                 if (n < 30 || n > 44) return 0.0;
                 const double released = 0.416 + 0.01 * ((n - 30) / 4);  // four at a time
                 return std::max(0.0, released - (n + 1) * kFragmentSeconds);
             });
         }},
        {"the server stopped for 4 s, its backlog in bursts over 150 ms",
         [] {
             return backToBack(1'000, [](int n) {
                 if (n < 100 || n >= 500) return 0.0;
                 const double released = 5.0 + 0.15 * ((n - 100) / 40) / 10.0;  // ten bursts
                 return std::max(0.0, released - (n + 1) * kFragmentSeconds);
             });
         }},
        {"a reader that falls 13.2 s behind over 22 s and stays there",
         [] { return backToBack(4'000, [](int n) { return std::clamp((n - 1'000) * 0.006, 0.0, 13.2); }); }},
        {"a reader that falls 13.2 s behind over 22 s, then catches up",
         [] {
             return backToBack(4'000, [](int n) {
                 if (n < 3'200) return std::max(0.0, (n - 1'000) * 0.006);
                 return std::max(0.0, 13.2 - (n - 3'200) * 0.05);  // its backlog, five times as fast
             });
         }},
        {"a source that stops for 1.5 s without a word and resumes",
         [] {
             auto handed = backToBack(300, [](int) { return 0.0; });
             for (std::size_t n = 120; n < handed.size(); ++n) {
                 handed[n].captured += 1.5;
                 handed[n].arrival += 1.5;
             }
             return handed;
         }},
        {"a source that stops twice, 80 ms and 3 s",
         [] {
             auto handed = backToBack(600, [](int n) { return n % 11 == 5 ? 0.008 : 0.0; });
             for (std::size_t n = 0; n < handed.size(); ++n) {
                 const double paused = (n >= 150 ? 0.08 : 0.0) + (n >= 400 ? 3.0 : 0.0);
                 handed[n].captured += paused;
                 handed[n].arrival += paused;
             }
             return handed;
         }},
        {"a clock 1100 ppm fast",
         [] {
             auto handed = backToBack(3'000, [](int) { return 0.0; });
             for (Handed& fragment : handed) {
                 const double drift = (fragment.captured - kFirstCapture) * -0.0011;
                 fragment.captured += drift;
                 fragment.arrival += drift;
             }
             return handed;
         }},
        {"a clock 1100 ppm slow",
         [] {
             auto handed = backToBack(3'000, [](int) { return 0.0; });
             for (Handed& fragment : handed) {
                 const double drift = (fragment.captured - kFirstCapture) * 0.0011;
                 fragment.captured += drift;
                 fragment.arrival += drift;
             }
             return handed;
         }},
        {"five fragments lost in our ring while the reader was behind",
         [] {
             auto handed = backToBack(300, [](int n) { return n >= 100 && n < 130 ? (130 - n) * 0.01 : 0.0; });
             handed.erase(handed.begin() + 110, handed.begin() + 115);
             handed[110].lostBefore = 5 * kFragmentFrames;
             return handed;
         }},
        {"a start whose first fragments come late",
         [] { return backToBack(100, [](int n) { return n < 6 ? 0.03 - n * 0.004 : 0.0; }); }},
        {"latencies that cannot be",
         [] {
             auto handed = backToBack(200, [](int) { return 0.0; });
             handed[50].latency = -0.5;
             handed[51].latency = 13.2;
             handed[52].latency = std::numeric_limits<double>::infinity();
             handed[53].latency = 0.001;  // shorter than the fragment itself
             return handed;
         }},
    };
    // In 10 ms fragments, in the 20 ms the record streams ask for, and as a server that hands
    // over 40 ms at a time does: fewer and later arrivals to judge by.
    for (const Case& row : cases) {
        for (const std::size_t times : {1u, 2u, 4u}) {
            SCOPED_TRACE(std::string(row.name) + ", fragments of " + std::to_string(times * 10) + " ms");
            const std::vector<Handed> handed = coarser(row.handed(), times);
            const std::vector<double> starts = placedStarts(handed);
            ASSERT_EQ(starts.size(), handed.size());
            double worst = 0;
            std::size_t worstAt = 0;
            for (std::size_t n = 0; n < handed.size(); ++n) {
                const double error = std::abs(starts[n] - handed[n].captured);
                if (error > worst) {
                    worst = error;
                    worstAt = n;
                }
            }
            EXPECT_LE(worst, kTolerance) << "fragment " << worstAt << " placed " << starts[worstAt] - kFirstCapture
                                         << " s, captured " << handed[worstAt].captured - kFirstCapture << " s";
        }
    }
}

// The sequence a real stall of the bed's server gave: the backlog comes at once and our ring
// refuses part of it. A fragment cannot start after it arrived less its length (beyond the few
// milliseconds a null sink renders ahead), so none may be placed later than that; taking the
// first fragment after the refused ones as just captured put this source 2 s late for 2 s, and
// the mix dropped the other source meanwhile.
TEST(SourceTimeline, ARealServerStallLeavesNoFragmentAfterItsOwnArrival) {
    constexpr double kRenderedAhead = 0.01;
    SourceTimeline timeline(testing::kRecordedStallRate);
    std::vector<double> latestStarts;  // arrival less length, per fragment
    std::vector<double> starts;
    for (const testing::RecordedFragment& fragment : testing::kRecordedServerStall) {
        if (fragment.hole) {
            timeline.skip(fragment.frames);
            continue;
        }
        const double length = static_cast<double>(fragment.frames) / testing::kRecordedStallRate;
        const double arrival = kFirstCapture + static_cast<double>(fragment.arrivalMicros) / 1e6;
        latestStarts.push_back(arrival - length);
        for (const double start : timeline.place(SourceFragment{fragment.frames, arrival, length})) {
            starts.push_back(start);
        }
    }
    for (const double start : timeline.flush()) starts.push_back(start);
    ASSERT_EQ(starts.size(), latestStarts.size());
    double latest = -std::numeric_limits<double>::infinity();
    std::size_t latestAt = 0;
    for (std::size_t n = 0; n < starts.size(); ++n) {
        if (starts[n] - latestStarts[n] > latest) {
            latest = starts[n] - latestStarts[n];
            latestAt = n;
        }
    }
    EXPECT_LE(latest, kRenderedAhead) << "fragment " << latestAt << " placed " << latest << " s after it arrived";
}

// Fragments wait only while they are judged: the start for 0.2 s of sound, then nothing while
// they are in line, and never more than 0.15 s of sound while a reader falls behind.
TEST(SourceTimeline, HoldsFragmentsOnlyWhileItJudgesThem) {
    SourceTimeline timeline(kRate);
    const auto handed = backToBack(200, [](int n) { return std::max(0, n - 60) * 0.006; });
    std::size_t placed = 0;
    for (std::size_t n = 0; n < handed.size(); ++n) {
        placed += timeline.place(SourceFragment{handed[n].frames, handed[n].arrival, kFragmentSeconds}).size();
        const std::size_t waiting = n + 1 - placed;
        if (n + 1 < 20) {
            EXPECT_EQ(placed, 0u) << n;
        } else if (n < 60) {
            EXPECT_EQ(waiting, 0u) << n;
        } else {
            EXPECT_LE(static_cast<double>(waiting) * kFragmentSeconds, SourceTimeline::kMostHeldSound + 1e-9) << n;
        }
    }
    EXPECT_EQ(placed + timeline.flush().size(), handed.size());
}

}  // namespace
}  // namespace rizi::audio
