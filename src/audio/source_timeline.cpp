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
        }
        // Scheduling only ever makes a fragment look late, so the earliest of the run is the
        // closest to when its samples were really captured.
        leastStray_ = std::min(leastStray_, stray);
        if (++strayCount_ >= kPersistentFragments) return anchorAt(predicted + leastStray_, fragment.frames);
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
