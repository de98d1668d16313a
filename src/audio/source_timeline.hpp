#pragma once

// Where each fragment of one record stream starts on the continuous clock. A fragment cannot
// arrive before its samples were captured, so its arrival less its length (the observed start)
// is a bound: the truth is that or earlier, later only by the scheduling that delayed it. The
// frames between fragments are exact. So a stream starts where its promptest early fragment
// puts it, and later fragments start where the frames before them end (holes and lost
// fragments included), until the observed starts say otherwise:
//   - earlier, beyond 4 ms, for 40 ms of sound: the frames were placed too late (a clock that
//     runs fast), and move back to the promptest of them;
//   - later, beyond 4 ms: a delay (a busy machine, a stalled server delivering its backlog,
//     a reader falling behind) or lost time (a source that paused and resumed without a word,
//     a clock that runs slow). The run is held back and judged by what follows: once its
//     promptest observed start has held still for 0.1 s of arrivals and of sound, and the
//     newest fragments still reach it, the stream lost time and moves on by it, held fragments
//     included; a backlog never holds still (each burst is prompter than the last) and a
//     reader falling behind never reaches back, so after 0.15 s of held sound those stay on
//     their frames. A forward move is further bounded by the longest silence of the source
//     since it was last in line, plus what a clock may drift: lateness built up little by
//     little is no lost time. A silence is a step of lateness longer than most of the fragment
//     it came with, which a reader falling behind does not make at any fragment size.
// A stream's start is held the same way, for 0.2 s of sound, so one late fragment there does
// not shift the source for good.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rizi::audio {

struct SourceFragment {
    std::size_t frames = 0;
    double arrival = 0;  // continuous clock, seconds: when the read callback took the fragment
    // Seconds before its arrival the fragment's first frame was captured. A value that is not a
    // number, shorter than the fragment or longer than kMostLatency is not believed: the
    // fragment is then taken to end when it arrived.
    double latency = 0;
};

class SourceTimeline final {
public:
    static constexpr double kDriftBound = 0.004;
    static constexpr double kEarlySound = 0.04;
    static constexpr double kSteadySpan = 0.1;
    static constexpr double kMostHeldSound = 0.15;
    static constexpr double kStartSound = 0.2;
    static constexpr double kMostStartSound = 0.3;
    static constexpr double kMostDrift = 0.002;  // 2000 ppm, far past any sound card's clock
    static constexpr double kMostLatency = 10.0;
    // A step later than this share of its fragment's length is a silence of the source, not a
    // reader falling behind (and beyond twice the drift bound: 8 ms for 10 ms fragments).
    static constexpr double kSlowReaderShare = 0.8;

    explicit SourceTimeline(std::uint32_t rate);

    // Takes the next fragment; returns the start times (seconds on the continuous clock) decided
    // with it, for the oldest fragments not placed yet, in order: none while they are held, and
    // then all of them at once. Valid until the next call.
    [[nodiscard]] std::span<const double> place(const SourceFragment& fragment);
    // The stream lost this many frames before its next fragment (a hole, our ring's overrun):
    // time runs on through them.
    void skip(std::size_t frames);
    // Places every held fragment with what is known so far, when the stream ends.
    [[nodiscard]] std::span<const double> flush();

private:
    struct Held {
        std::int64_t offset;  // frames from the held run's first frame to this fragment's
        double arrival;
        double start;  // where this fragment's observed start puts the run's first frame
    };

    [[nodiscard]] double seconds(std::int64_t frames) const { return static_cast<double>(frames) / rate_; }
    [[nodiscard]] double predicted(std::int64_t frames) const { return *anchor_ + seconds(frames); }
    void hold(double observed, double arrival);
    [[nodiscard]] bool steady(double arrival) const;
    void judge(double arrival, bool final);
    void release(std::optional<double> runStart);

    const std::uint32_t rate_;
    std::optional<double> anchor_;   // the time of frame 0; none until the start is placed
    std::int64_t frames_ = 0;        // frames since frame 0, through the last fragment taken
    std::int64_t anchorFrames_ = 0;  // where the anchor was last set, for the drift allowance

    // The run being held: from its first fragment on, none placed yet.
    std::vector<Held> held_;
    std::int64_t runFirst_ = 0;  // frame index of the run's first frame
    bool runEarly_ = false;
    bool runAfterLine_ = false;     // the fragment before the run was in line
    double prompt_ = 0;             // the promptest run start any held fragment gives
    double stillPrompt_ = 0;        // the promptest start when it last moved by more than the bound
    double stillArrival_ = 0;       // ...the arrival then
    std::int64_t stillFrames_ = 0;  // ...and the run's frames then

    // How far the observed starts stood from the frames at the last fragment, and the longest
    // silence of the source (its largest step later) since they were last in line.
    double lastStray_ = 0;
    bool lastInLine_ = false;
    double longestSilence_ = 0;

    std::vector<double> decided_;
};

}  // namespace rizi::audio
