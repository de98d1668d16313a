// The number of speakers, decided top-down.
//
// All speech starts as one group. A group is split in two: the clusters of the first grouping
// within it merge by Ward's rule on their speaker models until two are left, and those two are
// refined as in k-means, every segment going to the half whose speaker model gives its frames the
// higher likelihood, until none moves (when that split does not stand, the other two pairings of
// the last three clusters are refined and tried in turn, then, for the whole recording, each
// cluster of the first grouping alone against the rest). The split stands when both halves hold at least the
// smallest speaker's speech and their full-covariance Gaussians diverge by at least the split
// divergence, raised for short halves; the halves are then refined once more under those
// Gaussians, and each is split in turn.
//
// Why this measure: the divergence is per frame, so it does not grow or shrink with the length of
// the session; a half of many segments averages over what was said, so two halves of one voice
// lie close (about 0.3 to 1.6 nats in the sessions the tests make, more in halves of a few seconds)
// while two voices, even two similar male ones under steady noise, lie nearly 3 nats apart or more. The first
// grouping's information criterion, by contrast, counts frames: given long enough, it finds any two clusters of one
// voice different, and it once took a short segment's fit to a large cluster for agreement. Why the halves are refined
// under the speaker models and measured under the Gaussians: refined under the Gaussians, the halves of one voice would
// be drawn apart by what is said until they diverge as two voices do. And why top-down: small clusters of one voice can
// lie far apart (a line said twice, a few replies alike), but the decision is only ever taken between halves large
// enough to speak for a voice.

#include "speaker_grouping.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace tessaphon {

namespace {

using Members = std::vector<std::size_t>;
using Sides = std::vector<std::uint8_t>;  // 0 or 1, one per member

class SpeakerGrouping final {
public:
    SpeakerGrouping(const std::vector<Segment>& segments, const std::vector<std::size_t>& first,
                    const SpeakerModels& models, const Thresholds& thresholds)
        : segments_(segments),
          first_(first),
          models_(models),
          thresholds_(thresholds),
          smallestFrames_(thresholds.groupingSmallestSeconds / kFrameSeconds),
          shortHalfFrames_(thresholds.groupingShortHalfSeconds / kFrameSeconds) {
        components_.reserve(segments.size());
        ScatterStatistics all;
        for (const auto& segment : segments) {
            auto statistics = models.empty();
            for (std::size_t v = segment.voicedFirst; v < segment.voicedEnd; ++v) models.add(statistics, v);
            components_.push_back(std::move(statistics));
            all.add(segment.statistics);
        }
        ridge_ = covarianceRidge(all);
    }

    std::vector<std::size_t> run() {
        std::vector<std::size_t> speakers(segments_.size(), 0);
        Members all(segments_.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        // Depth first, the halves waiting on a stack: each split adds one speaker, up to the most
        // the first grouping could tell apart.
        std::vector<Members> pending{std::move(all)};
        std::size_t groups = 1;
        std::size_t next = 0;
        while (!pending.empty()) {
            Members members = std::move(pending.back());
            pending.pop_back();
            if (groups < thresholds_.clusteringLargestClusterCount) {
                if (auto halves = halve(members, groups == 1)) {
                    ++groups;
                    pending.push_back(std::move(halves->second));
                    pending.push_back(std::move(halves->first));
                    continue;
                }
            }
            for (const std::size_t i : members) speakers[i] = next;
            ++next;
        }
        return speakers;
    }

private:
    // The two halves of `members` when they are two voices.
    std::optional<std::pair<Members, Members>> halve(const Members& members, bool whole) const {
        double frames = 0;
        for (const std::size_t m : members) frames += segments_[m].statistics.count;
        if (frames < 2 * smallestFrames_) return std::nullopt;
        // Ward's last merge may join the wrong two of the last three clusters, and the refinement
        // then settles between them instead of between the voices; the other two ways of pairing
        // those three are tried next. Each of the three may still hold both voices, so for the
        // whole recording each cluster of the first grouping alone is tried last, before it is
        // taken for one voice. Not below it: there those seeds split one voice's half in two (a
        // 30-minute two-voice session came out as four speakers).
        for (auto& sides : seedSides(members, whole)) {
            if (!refineUnderModels(members, sides) || !standsAsTwoVoices(members, sides)) continue;
            refineUnderGaussians(members, sides);
            std::pair<Members, Members> halves;
            for (std::size_t m = 0; m < members.size(); ++m) {
                (sides[m] == 0 ? halves.first : halves.second).push_back(members[m]);
            }
            if (halves.first.empty() || halves.second.empty()) return std::nullopt;
            return halves;
        }
        return std::nullopt;
    }

    // Both halves hold at least the smallest speaker's speech and their Gaussians diverge enough.
    [[nodiscard]] bool standsAsTwoVoices(const Members& members, const Sides& sides) const {
        const auto left = scatter(members, sides, 0);
        const auto right = scatter(members, sides, 1);
        const double smaller = std::min(left.count, right.count);
        if (smaller < smallestFrames_) return false;
        // Two short halves of one voice diverge more by what was said in them than long ones do:
        // a half of the short-half length must diverge twice as much as a long one.
        const double least = thresholds_.groupingSplitDivergence * (1 + shortHalfFrames_ / smaller);
        return symmetricDivergence(fitGaussian(left, ridge_), fitGaussian(right, ridge_)) >= least;
    }

    // The statistics of the members on one side.
    [[nodiscard]] ScatterStatistics scatter(const Members& members, const Sides& sides, std::uint8_t side) const {
        ScatterStatistics sum;
        for (std::size_t m = 0; m < members.size(); ++m) {
            if (sides[m] == side) sum.add(segments_[members[m]].statistics);
        }
        return sum;
    }

    // First splits of `members`, none when they hold only one cluster of the first grouping: those
    // clusters merged by Ward's rule on their speaker models until three are left, then Ward's own
    // last merge first and the other two pairings of the three after it; then, for the whole
    // recording, each cluster of the first grouping against all the others, in the order of their
    // first segments, where that is not a split already listed. Ward's rule weighs the
    // distance of two models by both clusters' sizes (n₁n₂ / (n₁ + n₂)), so small clusters merge
    // first and the ones left are large, however far an odd handful of segments lies from the rest.
    [[nodiscard]] std::vector<Sides> seedSides(const Members& members, bool whole) const {
        std::vector<std::size_t> clusterOf(members.size());
        std::vector<std::size_t> clusterIds;
        for (std::size_t m = 0; m < members.size(); ++m) {
            const std::size_t id = first_[members[m]];
            auto at = std::find(clusterIds.begin(), clusterIds.end(), id);
            if (at == clusterIds.end()) at = clusterIds.insert(clusterIds.end(), id);
            clusterOf[m] = static_cast<std::size_t>(at - clusterIds.begin());
        }
        if (clusterIds.size() < 2) return {};
        std::vector<ComponentStatistics> clusters(clusterIds.size(), models_.empty());
        for (std::size_t m = 0; m < members.size(); ++m) clusters[clusterOf[m]].add(components_[members[m]]);
        std::vector<std::vector<float>> means;
        for (const auto& cluster : clusters) means.push_back(models_.adaptedMeans(cluster));
        std::vector<std::size_t> root(clusters.size());
        for (std::size_t c = 0; c < root.size(); ++c) root[c] = c;
        std::vector<bool> alive(clusters.size(), true);
        // The cheapest merge among the clusters alive.
        const auto cheapestPair = [&] {
            double cheapest = std::numeric_limits<double>::infinity();
            std::pair<std::size_t, std::size_t> pair{0, 0};
            for (std::size_t a = 0; a < clusters.size(); ++a) {
                for (std::size_t b = a + 1; b < clusters.size(); ++b) {
                    if (!alive[a] || !alive[b]) continue;
                    const double na = clusters[a].frames;
                    const double nb = clusters[b].frames;
                    const double cost = na * nb / (na + nb) * models_.distance(means[a], means[b]);
                    if (cost < cheapest) {
                        cheapest = cost;
                        pair = {a, b};
                    }
                }
            }
            return pair;
        };
        for (std::size_t left = clusters.size(); left > 3; --left) {
            const auto [into, from] = cheapestPair();
            clusters[into].add(clusters[from]);
            means[into] = models_.adaptedMeans(clusters[into]);
            alive[from] = false;
            for (auto& r : root) {
                if (r == from) r = into;
            }
        }
        // Each pairing puts one of the clusters left alone on its side, the others on the other.
        std::vector<std::size_t> lone;
        if (clusterIds.size() == 2) {
            lone.push_back(1);
        } else {
            const auto [a, b] = cheapestPair();
            for (std::size_t c = 0; c < clusters.size(); ++c) {
                if (alive[c] && c != a && c != b) lone.push_back(c);
            }
            lone.push_back(a);
            lone.push_back(b);
        }
        // Sides are numbered so that the first member is on side 0: one split is listed once.
        std::vector<Sides> seeds;
        const auto addSeed = [&](const auto& isAlone) {
            const bool firstAlone = isAlone(0);
            Sides sides(members.size());
            for (std::size_t m = 0; m < members.size(); ++m) sides[m] = isAlone(m) == firstAlone ? 0 : 1;
            if (std::find(seeds.begin(), seeds.end(), sides) == seeds.end()) seeds.push_back(std::move(sides));
        };
        for (const std::size_t alone : lone) {
            addSeed([&](std::size_t m) { return root[clusterOf[m]] == alone; });
        }
        for (std::size_t alone = 0; whole && alone < clusterIds.size(); ++alone) {
            addSeed([&](std::size_t m) { return clusterOf[m] == alone; });
        }
        return seeds;
    }

    // k-means under the halves' speaker models, segment by segment; false when a half empties.
    bool refineUnderModels(const Members& members, Sides& sides) const {
        for (std::size_t pass = 0; pass < thresholds_.groupingIterations; ++pass) {
            std::array<ComponentStatistics, 2> halves{models_.empty(), models_.empty()};
            for (std::size_t m = 0; m < members.size(); ++m) halves[sides[m]].add(components_[members[m]]);
            if (halves[0].frames == 0 || halves[1].frames == 0) return false;
            const std::array<std::vector<float>, 2> means{models_.adaptedMeans(halves[0]),
                                                          models_.adaptedMeans(halves[1])};
            bool moved = false;
            for (std::size_t m = 0; m < members.size(); ++m) {
                const auto& segment = segments_[members[m]];
                double preference = 0;  // how much likelier under the second half than under the first
                for (std::size_t v = segment.voicedFirst; v < segment.voicedEnd; ++v) {
                    preference += models_.logLikelihood(v, means[1]) - models_.logLikelihood(v, means[0]);
                }
                const std::uint8_t side = preference > 0 ? 1 : 0;
                moved = moved || side != sides[m];
                sides[m] = side;
            }
            if (!moved) return true;
        }
        return true;
    }

    // k-means under the halves' full-covariance Gaussians: once two voices are found, these place
    // the segments between them best, on little speech as on much.
    void refineUnderGaussians(const Members& members, Sides& sides) const {
        for (std::size_t pass = 0; pass < thresholds_.groupingIterations; ++pass) {
            const auto left = scatter(members, sides, 0);
            const auto right = scatter(members, sides, 1);
            if (left.count == 0 || right.count == 0) return;
            const std::array<FullGaussian, 2> halves{fitGaussian(left, ridge_), fitGaussian(right, ridge_)};
            bool moved = false;
            for (std::size_t m = 0; m < members.size(); ++m) {
                const auto& frames = segments_[members[m]].statistics;
                const std::uint8_t side = logLikelihood(halves[1], frames) > logLikelihood(halves[0], frames) ? 1 : 0;
                moved = moved || side != sides[m];
                sides[m] = side;
            }
            if (!moved) return;
        }
    }

    const std::vector<Segment>& segments_;
    const std::vector<std::size_t>& first_;
    const SpeakerModels& models_;
    const Thresholds& thresholds_;
    double smallestFrames_;
    double shortHalfFrames_;
    std::vector<ComponentStatistics> components_;  // each segment's, under the background model
    std::array<double, kCepstrumSize> ridge_{};
};

}  // namespace

std::vector<std::size_t> groupSpeakers(const std::vector<Segment>& segments, const std::vector<std::size_t>& first,
                                       const SpeakerModels& models, const Thresholds& thresholds) {
    return SpeakerGrouping(segments, first, models, thresholds).run();
}

}  // namespace tessaphon
