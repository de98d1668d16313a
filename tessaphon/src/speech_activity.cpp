// Speech activity from frame levels. The noise floor falls at once to any quieter frame and
// rises slowly otherwise; it is tracked forwards and backwards and the lower of the two is kept,
// so a recording that starts with speech still finds its floor in the pause that follows.

#include "speech_activity.hpp"

#include <algorithm>
#include <cmath>

#include "features.hpp"

namespace tessaphon {

namespace {

std::size_t framesFor(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds / kFrameSeconds));
}

std::vector<float> trackNoiseFloor(const std::vector<float>& levels, double risePerFrame) {
    const std::size_t count = levels.size();
    std::vector<float> floor(count);
    double tracked = levels.front();
    for (std::size_t i = 0; i < count; ++i) {
        tracked = std::min<double>(tracked + risePerFrame, levels[i]);
        floor[i] = static_cast<float>(tracked);
    }
    tracked = levels.back();
    for (std::size_t i = count; i-- > 0;) {
        tracked = std::min<double>(tracked + risePerFrame, levels[i]);
        floor[i] = std::min(floor[i], static_cast<float>(tracked));
    }
    return floor;
}

// The level that the given share of the frames stays below.
double levelQuantile(std::vector<float> levels, double quantile) {
    const auto at = static_cast<std::size_t>(quantile * static_cast<double>(levels.size() - 1));
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(at), levels.end());
    return levels[at];
}

}  // namespace

std::vector<SpeechStretch> findSpeech(const std::vector<float>& levels, const Thresholds& thresholds) {
    std::vector<SpeechStretch> stretches;
    if (levels.empty()) return stretches;
    const auto floor = trackNoiseFloor(levels, thresholds.activityFloorRiseDecibelsPerSecond * kFrameSeconds);
    const double speechLevel = levelQuantile(levels, thresholds.activitySpeechLevelQuantile);
    const std::size_t hangover = framesFor(thresholds.activityHangoverSeconds);
    const std::size_t lead = framesFor(thresholds.activityLeadSeconds);
    const std::size_t bridge = framesFor(thresholds.activityBridgeSeconds);
    const std::size_t minimumVoiced = std::max<std::size_t>(1, framesFor(thresholds.activityMinimumSpeechSeconds));

    auto keep = [&](SpeechStretch& stretch) {
        if (stretch.voiced.size() >= minimumVoiced) stretches.push_back(std::move(stretch));
        stretch = SpeechStretch{};
    };

    SpeechStretch current;
    bool open = false;
    std::size_t lastVoiced = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double margin =
            std::clamp(thresholds.activityMarginFraction * (speechLevel - floor[i]),
                       thresholds.activitySmallestMarginDecibels, thresholds.activityLargestMarginDecibels);
        const double threshold = std::max<double>(floor[i] + margin, thresholds.activityMinimumLevelDecibels);
        if (levels[i] <= threshold) continue;
        // A pause longer than the hangover and the bridge together ends the stretch.
        if (open && i - lastVoiced > hangover + bridge) {
            current.end = std::min(levels.size(), lastVoiced + 1 + hangover);
            keep(current);
            open = false;
        }
        if (!open) {
            // Speech starts a little before its first loud frame (a soft consonant, a breath), and
            // a recognizer places its first word there; never back into the stretch before.
            const std::size_t previousEnd = stretches.empty() ? 0 : stretches.back().end;
            current.first = std::max(previousEnd, i > lead ? i - lead : 0);
            open = true;
        }
        current.voiced.push_back(i);
        lastVoiced = i;
    }
    if (open) {
        current.end = std::min(levels.size(), lastVoiced + 1 + hangover);
        keep(current);
    }
    return stretches;
}

}  // namespace tessaphon
