// Frame-level resegmentation: each speaker one full-covariance Gaussian over its frames, and a
// Viterbi pass over the voiced frames.
//
// Why Viterbi: each frame's speaker is chosen together with its neighbours', at a price for every
// change of speaker (lower across a pause, where turns usually change), so a reply of half a
// second goes to the voice it fits even with no pause around it, a turn change lands where the
// voices change rather than where a segment happened to be cut, and a few frames that happen to
// fit the other voice do not start a turn. The number of speakers is settled before
// (speaker_grouping.*) and is not decided here.

#include "resegmentation.hpp"

#include <algorithm>

#include "full_gaussian.hpp"

namespace tessaphon {

namespace {

class Resegmentation final {
public:
    Resegmentation(const FrameFeatures& features, const SpeechFrames& speech, const Thresholds& thresholds)
        : features_(features),
          speech_(speech),
          thresholds_(thresholds),
          smallestFrames_(thresholds.groupingSmallestSeconds / kFrameSeconds) {}

    std::vector<std::uint32_t> run(std::vector<std::uint32_t> labels) {
        for (std::size_t pass = 0;; ++pass) {
            const auto groups = statistics(labels);
            // Speakers with enough speech keep a model; the frames of the others are reassigned.
            std::vector<std::uint32_t> kept;
            std::vector<FullGaussian> gaussians;
            ScatterStatistics all;
            for (const auto& group : groups) all.add(group);
            const auto ridge = covarianceRidge(all);
            std::uint32_t largest = 0;
            for (std::uint32_t g = 0; g < groups.size(); ++g) {
                if (groups[g].count > groups[largest].count) largest = g;
                if (groups[g].count >= smallestFrames_ && groups[g].count > 0) {
                    kept.push_back(g);
                    gaussians.push_back(fitGaussian(groups[g], ridge));
                }
            }
            if (kept.size() <= 1) {
                std::fill(labels.begin(), labels.end(), kept.empty() ? largest : kept.front());
                break;
            }
            const bool dropped = kept.size() < groups.size();
            if (pass >= thresholds_.resegmentationIterations && !dropped) break;
            auto next = viterbi(gaussians);
            for (auto& label : next) label = kept[label];
            if (next == labels) break;
            labels = std::move(next);
        }
        return labels;
    }

private:
    // Each speaker's statistics, by speaker number.
    [[nodiscard]] std::vector<ScatterStatistics> statistics(const std::vector<std::uint32_t>& labels) const {
        const std::uint32_t count = labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
        std::vector<ScatterStatistics> groups(count);
        for (std::size_t t = 0; t < labels.size(); ++t) groups[labels[t]].add(features_.cepstrum(speech_.frames[t]));
        return groups;
    }

    // The most likely speaker of every voiced frame, a change of speaker costing the switch
    // penalty (the pause penalty where a pause lies between two frames).
    [[nodiscard]] std::vector<std::uint32_t> viterbi(const std::vector<FullGaussian>& gaussians) const {
        // Backpointers are bytes: the first grouping never leaves more than 64 speakers.
        const std::size_t groups = gaussians.size();
        const std::size_t frames = speech_.frames.size();
        std::vector<std::uint8_t> from(frames * groups);
        std::vector<double> path(groups);
        std::vector<double> next(groups);
        for (std::size_t t = 0; t < frames; ++t) {
            const float* x = features_.cepstrum(speech_.frames[t]);
            if (t == 0) {
                for (std::size_t g = 0; g < groups; ++g) path[g] = frameLogLikelihood(gaussians[g], x);
                continue;
            }
            const double penalty = speech_.afterPause[t] != 0 ? thresholds_.resegmentationPauseSwitchPenalty
                                                              : thresholds_.resegmentationSwitchPenalty;
            const auto leader = static_cast<std::size_t>(std::max_element(path.begin(), path.end()) - path.begin());
            for (std::size_t g = 0; g < groups; ++g) {
                const double switched = path[leader] - penalty;
                const bool stays = path[g] >= switched;
                next[g] = (stays ? path[g] : switched) + frameLogLikelihood(gaussians[g], x);
                from[t * groups + g] = static_cast<std::uint8_t>(stays ? g : leader);
            }
            path.swap(next);
        }
        std::vector<std::uint32_t> labels(frames);
        if (frames == 0) return labels;
        auto current = static_cast<std::size_t>(std::max_element(path.begin(), path.end()) - path.begin());
        for (std::size_t t = frames; t-- > 0;) {
            labels[t] = static_cast<std::uint32_t>(current);
            current = from[t * groups + current];
        }
        return labels;
    }

    const FrameFeatures& features_;
    const SpeechFrames& speech_;
    const Thresholds& thresholds_;
    double smallestFrames_;
};

}  // namespace

std::vector<std::uint32_t> resegment(const FrameFeatures& features, const SpeechFrames& speech,
                                     std::vector<std::uint32_t> speakers, const Thresholds& thresholds) {
    return Resegmentation(features, speech, thresholds).run(std::move(speakers));
}

}  // namespace tessaphon
