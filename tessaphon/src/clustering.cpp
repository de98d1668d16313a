// The first grouping of segments, agglomerative, by the Bayesian information criterion (ΔBIC).
// The cost of merging two clusters is the likelihood gain of describing their frames by one
// diagonal Gaussian each rather than one together, less the weighted penalty for the parameters
// that keeping them apart costs. The cheapest pair merges first, so a short segment joins the
// cluster its frames fit best; merging goes on while it pays, and beyond that until no more than
// the largest cluster count remain. This grouping only has to be pure, not final: the speaker
// models decide which clusters are one voice (speaker_models.*), by a measure that does not
// drift with the session's length as the information criterion does.
//
// Each cluster remembers its nearest neighbour, so a merge costs one pass over the clusters
// (plus a rescan for the few whose neighbour it was): the whole is about quadratic in segments
// and independent of their length.

#include "clustering.hpp"

#include "gaussian_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaphon {

namespace {

// The diagonal part of a segment's statistics.
GaussianStatistics diagonal(const ScatterStatistics& scatter) {
    GaussianStatistics statistics;
    statistics.count = scatter.count;
    for (std::size_t k = 0; k < kCepstrumSize; ++k) {
        statistics.sum[k] = scatter.sum[k];
        statistics.squares[k] = scatter.products[k * kCepstrumSize + k];
    }
    return statistics;
}

struct VoiceCluster {
    GaussianStatistics statistics;
    double logDeterminant = 0;
    bool alive = true;
    std::size_t nearest = 0;
    double nearestCost = std::numeric_limits<double>::infinity();
};

class VoiceClustering final {
public:
    VoiceClustering(const std::vector<Segment>& segments, double penaltyWeight, std::size_t largestCount)
        : penaltyWeight_(penaltyWeight), largestCount_(largestCount), parent_(segments.size()) {
        clusters_.reserve(segments.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            parent_[i] = i;
            const auto statistics = diagonal(segments[i].statistics);
            clusters_.push_back(VoiceCluster{statistics, statistics.logDeterminant()});
        }
        for (std::size_t i = 0; i < clusters_.size(); ++i) {
            for (std::size_t j = i + 1; j < clusters_.size(); ++j) offer(i, j, mergeCost(i, j));
        }
    }

    void run() {
        for (std::size_t alive = clusters_.size(); alive > 1; --alive) {
            std::size_t best = clusters_.size();
            for (std::size_t i = 0; i < clusters_.size(); ++i) {
                if (clusters_[i].alive &&
                    (best == clusters_.size() || clusters_[i].nearestCost < clusters_[best].nearestCost)) {
                    best = i;
                }
            }
            if (best == clusters_.size() || !std::isfinite(clusters_[best].nearestCost)) return;
            if (!(clusters_[best].nearestCost < 0) && alive <= largestCount_) return;
            merge(best, clusters_[best].nearest);
        }
    }

    [[nodiscard]] std::vector<std::size_t> labels() {
        std::vector<std::size_t> labels(parent_.size());
        std::vector<std::size_t> numberOfRoot(parent_.size(), std::numeric_limits<std::size_t>::max());
        std::size_t next = 0;
        for (std::size_t i = 0; i < parent_.size(); ++i) {
            const std::size_t root = find(i);
            if (numberOfRoot[root] == std::numeric_limits<std::size_t>::max()) numberOfRoot[root] = next++;
            labels[i] = numberOfRoot[root];
        }
        return labels;
    }

private:
    // ΔBIC: the likelihood gain of keeping two clusters apart less the penalty for a second
    // Gaussian's means and variances. Below 0, one Gaussian describes them better.
    [[nodiscard]] double mergeCost(std::size_t a, std::size_t b) const {
        const auto& first = clusters_[a];
        const auto& second = clusters_[b];
        const double gain = splitGain(first.statistics, second.statistics, first.logDeterminant, second.logDeterminant);
        const double count = first.statistics.count + second.statistics.count;
        const double penalty = penaltyWeight_ * static_cast<double>(kCepstrumSize) * std::log(std::max(count, 1.0));
        return gain - penalty;
    }

    void offer(std::size_t a, std::size_t b, double cost) {
        if (cost < clusters_[a].nearestCost) {
            clusters_[a].nearestCost = cost;
            clusters_[a].nearest = b;
        }
        if (cost < clusters_[b].nearestCost) {
            clusters_[b].nearestCost = cost;
            clusters_[b].nearest = a;
        }
    }

    void rescan(std::size_t a) {
        auto& cluster = clusters_[a];
        cluster.nearestCost = std::numeric_limits<double>::infinity();
        for (std::size_t b = 0; b < clusters_.size(); ++b) {
            if (b == a || !clusters_[b].alive) continue;
            const double cost = mergeCost(a, b);
            if (cost < cluster.nearestCost) {
                cluster.nearestCost = cost;
                cluster.nearest = b;
            }
        }
    }

    void merge(std::size_t into, std::size_t from) {
        auto& target = clusters_[into];
        target.statistics.add(clusters_[from].statistics);
        target.logDeterminant = target.statistics.logDeterminant();
        clusters_[from].alive = false;
        parent_[from] = into;
        target.nearestCost = std::numeric_limits<double>::infinity();

        std::vector<std::size_t> stale;
        for (std::size_t k = 0; k < clusters_.size(); ++k) {
            auto& other = clusters_[k];
            if (k == into || !other.alive) continue;
            const double cost = mergeCost(into, k);
            if (cost < target.nearestCost) {
                target.nearestCost = cost;
                target.nearest = k;
            }
            const bool pointedHere = other.nearest == into || other.nearest == from;
            if (cost <= other.nearestCost) {
                // Every other cost of k is unchanged and no lower than its old nearest one.
                other.nearestCost = cost;
                other.nearest = into;
            } else if (pointedHere) {
                stale.push_back(k);
            }
        }
        for (const std::size_t k : stale) rescan(k);
    }

    std::size_t find(std::size_t segment) {
        while (parent_[segment] != segment) {
            parent_[segment] = parent_[parent_[segment]];
            segment = parent_[segment];
        }
        return segment;
    }

    double penaltyWeight_;
    std::size_t largestCount_;
    std::vector<VoiceCluster> clusters_;
    std::vector<std::size_t> parent_;
};

}  // namespace

std::vector<std::size_t> clusterSegments(const std::vector<Segment>& segments, const Thresholds& thresholds) {
    VoiceClustering clustering(segments, thresholds.clusteringPenaltyWeight, thresholds.clusteringLargestClusterCount);
    clustering.run();
    return clustering.labels();
}

}  // namespace tessaphon
