#pragma once

// Where each fragment of one record stream starts on the continuous clock. The time a fragment
// was captured (its arrival less the stream latency reported with it) wavers with scheduling, so
// only the first one's is taken as it is: later fragments start where the frames before them
// end. That anchor is taken afresh at once after the stream lost samples (a hole, an overrun of
// our ring, a move), and when the observed times stay away from the predicted ones by more than
// 4 ms over several fragments in a row that arrived spread out (a stall delivers its backlog at
// once): lateness from scheduling passes, a clock's drift does not.
// Such a shift stays far below the 50 ms that would make the pipeline start a new converter.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rizi::audio {

struct SourceFragment {
    std::size_t frames = 0;
    double arrival = 0;          // continuous clock, seconds: when the read callback took the fragment
    double latency = 0;          // seconds: how long before its arrival the fragment's first frame was captured
    bool discontinuous = false;  // samples were lost before it: a hole, our ring's overrun, a move
};

class SourceTimeline final {
public:
    // How far observed times may stray from the predicted ones, and for how many fragments in a
    // row, before the anchor moves.
    static constexpr double kDriftBound = 0.004;
    static constexpr int kPersistentFragments = 5;
    // ...and their arrivals must span at least this share of the sound before the last of them.
    static constexpr double kSpreadShare = 0.5;

    explicit SourceTimeline(std::uint32_t rate);

    // The time of the fragment's first frame, in seconds on the continuous clock.
    [[nodiscard]] double place(const SourceFragment& fragment);

private:
    double anchorAt(double time, std::size_t frames);

    std::uint32_t rate_;
    std::optional<double> anchor_;
    std::int64_t framesSinceAnchor_ = 0;
    int strayCount_ = 0;  // fragments in a row beyond the bound, on the side of strayLate_
    bool strayLate_ = false;
    double leastStray_ = 0;         // the smallest observed − predicted of that run
    double strayStartArrival_ = 0;  // when the run's first fragment arrived
    std::int64_t strayFrames_ = 0;  // the run's frames before its latest fragment
};

}  // namespace rizi::audio
