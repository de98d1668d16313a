#include "audio/source_timeline.hpp"

#include <algorithm>
#include <cmath>

#include "base/contracts.hpp"

namespace rizi::audio {

SourceTimeline::SourceTimeline(std::uint32_t rate) : rate_(rate) {
    RIZI_EXPECTS(rate > 0);
}

double SourceTimeline::place(const SourceFragment& fragment) {
    const double observed = fragment.arrival - fragment.latency;
    if (!anchor_ || fragment.discontinuous) return anchorAt(observed, fragment.frames);

    const double predicted = *anchor_ + static_cast<double>(framesSinceAnchor_) / rate_;
    const double stray = observed - predicted;
    if (std::abs(stray) <= kDriftBound) {
        strayCount_ = 0;
    } else {
        const bool late = stray > 0;
        if (strayCount_ == 0 || late != strayLate_) {
            strayCount_ = 0;
            strayLate_ = late;
            leastStray_ = stray;
            strayStartArrival_ = fragment.arrival;
            strayFrames_ = 0;
        }
        // Scheduling only ever makes a fragment look late, so the earliest of the run is the
        // closest to when its samples were really captured.
        leastStray_ = std::min(leastStray_, stray);
        // Fragments held up by a stall arrive together, each looking later than the next: a
        // run counts only once its arrivals spread over time as the sound they carry does.
        const double runSeconds = static_cast<double>(strayFrames_) / rate_;
        const bool spread = fragment.arrival - strayStartArrival_ >= kSpreadShare * runSeconds;
        if (++strayCount_ >= kPersistentFragments && spread) {
            return anchorAt(predicted + leastStray_, fragment.frames);
        }
        strayFrames_ += static_cast<std::int64_t>(fragment.frames);
    }
    framesSinceAnchor_ += static_cast<std::int64_t>(fragment.frames);
    return predicted;
}

double SourceTimeline::anchorAt(double time, std::size_t frames) {
    anchor_ = time;
    framesSinceAnchor_ = static_cast<std::int64_t>(frames);
    strayCount_ = 0;
    return time;
}

}  // namespace rizi::audio
