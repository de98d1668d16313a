#pragma once

// A speaker's model: the background model with its means moved towards the speaker's frames
// (maximum a posteriori adaptation), so that every speaker shares the background model's
// components, weights and variances and differs only where its frames say so. A frame is scored
// on its few most likely background components alone.

#include <cstddef>
#include <vector>

#include "background_model.hpp"
#include "features.hpp"

namespace tessaphon {

// What some voiced frames say about each background component: the soft count of frames it takes
// and the sum of those frames. Two sets add up to the statistics of their union.
struct ComponentStatistics {
    double frames = 0;
    std::vector<double> occupancy;  // components
    std::vector<double> sums;       // components × kCepstrumSize

    ComponentStatistics() = default;
    explicit ComponentStatistics(std::size_t components)
        : occupancy(components, 0), sums(components * kCepstrumSize, 0) {}
    void add(const ComponentStatistics& other);
};

// Models over the voiced frames `frames` (frame indices in time order), aligned to the background
// model by `alignment`; voiced frames are named by their position in `frames`.
class SpeakerModels final {
public:
    SpeakerModels(const FrameFeatures& features, const std::vector<std::size_t>& frames,
                  const BackgroundModel& background, const ComponentAlignment& alignment, double relevanceFactor)
        : features_(features),
          frames_(frames),
          background_(background),
          alignment_(alignment),
          relevance_(relevanceFactor) {}

    [[nodiscard]] ComponentStatistics empty() const { return ComponentStatistics(background_.components); }
    void add(ComponentStatistics& statistics, std::size_t voiced) const;
    // The adapted means, components × kCepstrumSize: each component moves towards its frames' mean
    // as far as the relevance factor lets the frames it takes outweigh the background model.
    [[nodiscard]] std::vector<float> adaptedMeans(const ComponentStatistics& statistics) const;
    // The log-likelihood of one voiced frame under a model with these means.
    [[nodiscard]] double logLikelihood(std::size_t voiced, const std::vector<float>& means) const;
    // The divergence of two models' means in nats per frame, weighted by the background model's
    // components: an upper bound of their Kullback-Leibler divergence.
    [[nodiscard]] double distance(const std::vector<float>& a, const std::vector<float>& b) const;

private:
    const FrameFeatures& features_;
    const std::vector<std::size_t>& frames_;
    const BackgroundModel& background_;
    const ComponentAlignment& alignment_;
    double relevance_;
};

}  // namespace tessaphon
