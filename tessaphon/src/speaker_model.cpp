// Speaker models by maximum a posteriori adaptation of the background model's means.

#include "speaker_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tessaphon {

// Adding sums and counts is enough to merge clusters, so the grouping can join them without going
// back to their frames. Both objects must be sized for the same number of components, as the loops
// follow this one's sizes and index the other unchecked.
void ComponentStatistics::add(const ComponentStatistics& other) {
    frames += other.frames;
    for (std::size_t i = 0; i < occupancy.size(); ++i) occupancy[i] += other.occupancy[i];
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += other.sums[i];
}

void SpeakerModels::add(ComponentStatistics& statistics, std::size_t voiced) const {
    statistics.frames += 1;
    const float* x = features_.cepstrum(frames_[voiced]);
    const std::size_t width = alignment_.width;
    for (std::size_t j = 0; j < width; ++j) {
        // The alignment is a flat table with `width` entries per voiced frame, indexed by position
        // among the voiced frames, while the cepstrum needs the frame index from `frames_`.
        const std::size_t c = alignment_.components[voiced * width + j];
        const double posterior = alignment_.posteriors[voiced * width + j];
        statistics.occupancy[c] += posterior;
        double* sum = statistics.sums.data() + c * kCepstrumSize;
        for (std::size_t k = 0; k < kCepstrumSize; ++k) sum[k] += posterior * x[k];
    }
}

std::vector<float> SpeakerModels::adaptedMeans(const ComponentStatistics& statistics) const {
    std::vector<float> means(background_.components * kCepstrumSize);
    for (std::size_t c = 0; c < background_.components; ++c) {
        // The relevance factor counts as that many extra frames lying at the background mean. With
        // a factor of 10, 30 frames averaging 2 and a background mean of 0, the result is 60 / 40
        // = 1.5. With no frames the background mean stays, provided the factor is above zero.
        const double weight = statistics.occupancy[c] + relevance_;
        for (std::size_t k = 0; k < kCepstrumSize; ++k) {
            const std::size_t i = c * kCepstrumSize + k;
            means[i] = static_cast<float>((statistics.sums[i] + relevance_ * background_.means[i]) / weight);
        }
    }
    return means;
}

double SpeakerModels::logLikelihood(std::size_t voiced, const std::vector<float>& means) const {
    // The alignment keeps at most 8 components a frame (the thresholds' bound).
    std::array<double, 8> terms{};
    // Caps the terms to the array's size; the row offset below still uses the full width.
    const std::size_t width = std::min(alignment_.width, terms.size());
    const float* x = features_.cepstrum(frames_[voiced]);
    double best = -std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < width; ++j) {
        const std::size_t c = alignment_.components[voiced * alignment_.width + j];
        terms[j] = background_.logConstants[c] -
                   halfMahalanobis(x, means.data() + c * kCepstrumSize, background_.inverseVariance(c));
        best = std::max(best, terms[j]);
    }
    double sum = 0;
    // Subtracting the best term makes the largest exponential 1, so the sum cannot underflow to
    // zero: terms of -1000 and -1001 give -1000 + log(1.368), about -999.69.
    for (std::size_t j = 0; j < width; ++j) sum += std::exp(terms[j] - best);
    return best + std::log(sum);
}

double SpeakerModels::distance(const std::vector<float>& a, const std::vector<float>& b) const {
    double total = 0;
    for (std::size_t c = 0; c < background_.components; ++c) {
        // A component that took no frames in either model adds nothing, both means being the
        // background's.
        total += background_.weights[c] * halfMahalanobis(a.data() + c * kCepstrumSize, b.data() + c * kCepstrumSize,
                                                          background_.inverseVariance(c));
    }
    return total;
}

}  // namespace tessaphon
