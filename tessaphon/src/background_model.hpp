#pragma once

// The session's background model: one mixture of diagonal Gaussians trained on all of the
// session's speech, whatever the voice. Speaker models adapt its means (speaker_models.*), and
// each frame is scored only against the few components it lies closest to.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "features.hpp"

namespace tessaphon {

struct BackgroundModel {
    std::size_t components = 0;
    std::vector<double> weights;          // components
    std::vector<float> means;             // components × kCepstrumSize
    std::vector<float> inverseVariances;  // components × kCepstrumSize
    // log weight − ½ Σ log(2π variance): each component's constant part of a frame's log-likelihood.
    std::vector<double> logConstants;

    [[nodiscard]] const float* mean(std::size_t component) const { return means.data() + component * kCepstrumSize; }
    [[nodiscard]] const float* inverseVariance(std::size_t component) const {
        return inverseVariances.data() + component * kCepstrumSize;
    }
};

// Trains the model on the given frames (at most `trainingFrames` of them, evenly spread), from one
// Gaussian by doubling until `components` (a power of two), with `iterations` passes of
// expectation-maximisation after each doubling. Deterministic: the same frames give the same
// model on every machine. `frames` must not be empty.
[[nodiscard]] BackgroundModel trainBackgroundModel(const FrameFeatures& features,
                                                   const std::vector<std::size_t>& frames, std::size_t components,
                                                   std::size_t trainingFrames, std::size_t iterations);

// Each frame's `width` most likely components under the background model, with their share of
// the frame (posteriors, summing to 1 over the kept components).
struct ComponentAlignment {
    std::size_t width = 0;
    std::vector<std::uint16_t> components;  // frames × width, most likely first
    std::vector<float> posteriors;          // frames × width
};

[[nodiscard]] ComponentAlignment alignFrames(const BackgroundModel& model, const FrameFeatures& features,
                                             const std::vector<std::size_t>& frames, std::size_t width);

// ½ Σ (x − μ)² / σ² of one frame against one mean under one component's variances.
[[nodiscard]] inline double halfMahalanobis(const float* frame, const float* mean, const float* inverseVariance) {
    float sum = 0;
    for (std::size_t k = 0; k < kCepstrumSize; ++k) {
        const float difference = frame[k] - mean[k];
        sum += difference * difference * inverseVariance[k];
    }
    return 0.5 * static_cast<double>(sum);
}

}  // namespace tessaphon
