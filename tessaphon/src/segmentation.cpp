// Change detection: inside a stretch, two adjacent windows of voiced frames slide along; where
// their means lie furthest apart, by more than the threshold, the voice changes. The distance is
// the squared difference of the means per dimension, in units of that dimension's variance over
// all speech, averaged over the dimensions. (The windows' full Gaussians were tried too: their
// variances follow what is being said more than who says it.) The windows' sums are updated as
// they slide, so each position costs the same whatever the window's length and the whole pass
// is linear in frames.

#include "segmentation.hpp"

#include "gaussian_statistics.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaphon {

namespace {

// Positions (indices into the stretch's voiced frames) where the voice changes.
std::vector<std::size_t> findChanges(const SpeechStretch& stretch, const FrameFeatures& features,
                                     const std::array<double, kCepstrumSize>& inverseVariance, std::size_t window,
                                     std::size_t step, double threshold) {
    std::vector<std::size_t> changes;
    const std::size_t voiced = stretch.voiced.size();
    if (voiced < 2 * window) return changes;
    auto cepstrum = [&](std::size_t index) { return features.cepstrum(stretch.voiced[index]); };

    GaussianStatistics left;
    GaussianStatistics right;
    for (std::size_t i = 0; i < window; ++i) left.add(cepstrum(i));
    for (std::size_t i = window; i < 2 * window; ++i) right.add(cepstrum(i));
    std::vector<std::size_t> positions;
    std::vector<double> distances;
    for (std::size_t at = window;;) {
        double distance = 0;
        for (std::size_t k = 0; k < kCepstrumSize; ++k) {
            const double difference = (left.sum[k] - right.sum[k]) / static_cast<double>(window);
            distance += difference * difference * inverseVariance[k];
        }
        positions.push_back(at);
        distances.push_back(distance / kCepstrumSize);
        if (at + window + step > voiced) break;
        for (std::size_t i = 0; i < step; ++i, ++at) {
            left.remove(cepstrum(at - window));
            left.add(cepstrum(at));
            right.remove(cepstrum(at));
            right.add(cepstrum(at + window));
        }
    }
    // A change is the highest distance within a window's length on either side.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (distances[i] <= threshold) continue;
        bool highest = true;
        for (std::size_t j = i; j-- > 0 && positions[i] - positions[j] < window;) {
            if (distances[j] >= distances[i]) highest = false;
        }
        for (std::size_t j = i + 1; j < positions.size() && positions[j] - positions[i] < window; ++j) {
            if (distances[j] > distances[i]) highest = false;
        }
        if (highest) changes.push_back(positions[i]);
    }
    return changes;
}

// The changes, with pieces longer than `longest` voiced frames cut into equal parts: a change
// that went unnoticed then spoils only a short piece.
std::vector<std::size_t> withEvenCuts(const std::vector<std::size_t>& changes, std::size_t voiced,
                                      std::size_t longest) {
    std::vector<std::size_t> cuts;
    std::size_t from = 0;
    auto cutEvenly = [&](std::size_t to) {
        const std::size_t parts = (to - from + longest - 1) / longest;
        for (std::size_t part = 1; part < parts; ++part) cuts.push_back(from + (to - from) * part / parts);
        from = to;
    };
    for (const std::size_t change : changes) {
        cutEvenly(change);
        cuts.push_back(change);
    }
    cutEvenly(voiced);
    return cuts;
}

Segment makeSegment(const SpeechStretch& stretch, const FrameFeatures& features, std::size_t from, std::size_t to,
                    std::size_t firstFrame, std::size_t endFrame, std::size_t voicedOffset) {
    Segment segment{firstFrame, endFrame, voicedOffset + from, voicedOffset + to, {}};
    for (std::size_t i = from; i < to; ++i) segment.statistics.add(features.cepstrum(stretch.voiced[i]));
    return segment;
}

}  // namespace

std::vector<Segment> segmentSpeech(const std::vector<SpeechStretch>& stretches, const FrameFeatures& features,
                                   const Thresholds& thresholds) {
    const auto window =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(thresholds.changeWindowSeconds / kFrameSeconds)));
    const auto step =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(thresholds.changeStepSeconds / kFrameSeconds)));
    const auto longest = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::lround(thresholds.changeLongestSegmentSeconds / kFrameSeconds)));
    GaussianStatistics speech;
    for (const auto& stretch : stretches) {
        for (const std::size_t frame : stretch.voiced) speech.add(features.cepstrum(frame));
    }
    std::array<double, kCepstrumSize> inverseVariance{};
    if (speech.count > 0) {
        for (std::size_t k = 0; k < kCepstrumSize; ++k) inverseVariance[k] = 1 / speech.variance(k);
    }
    std::vector<Segment> segments;
    std::size_t voicedOffset = 0;
    for (const auto& stretch : stretches) {
        std::size_t from = 0;
        std::size_t firstFrame = stretch.first;
        const auto changes = findChanges(stretch, features, inverseVariance, window, step, thresholds.changeDistance);
        for (const std::size_t change : withEvenCuts(changes, stretch.voiced.size(), longest)) {
            const std::size_t changeFrame = stretch.voiced[change];
            segments.push_back(makeSegment(stretch, features, from, change, firstFrame, changeFrame, voicedOffset));
            from = change;
            firstFrame = changeFrame;
        }
        segments.push_back(
            makeSegment(stretch, features, from, stretch.voiced.size(), firstFrame, stretch.end, voicedOffset));
        voicedOffset += stretch.voiced.size();
    }
    return segments;
}

}  // namespace tessaphon
