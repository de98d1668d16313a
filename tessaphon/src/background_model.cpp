// Training the background model: start from the Gaussian of all training frames, split every
// component in two along its standard deviations, refine by expectation-maximisation, repeat. No
// random start, so the model depends on the audio alone.

#include "background_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace tessaphon {

namespace {

// A split moves the two halves this many standard deviations apart from the parent's mean.
constexpr double kSplitOffset = 0.2;
// Variances stay above this share of the training frames' own, so that a component that fits a
// few near-identical frames (digital silence, a click) cannot become a spike.
constexpr double kVarianceFloorShare = 0.01;
// A component that takes fewer frames than this keeps its parameters through a pass.
constexpr double kLeastOccupancy = 2.0 * kCepstrumSize;
// The floor keeps the logarithm of a weight finite: a component that took no frames gets
// log(1e-6), about -13.8, and not minus infinity.
constexpr double kLeastWeight = 1e-6;
// Posteriors below this are left out of a pass's sums; they change nothing measurable.
constexpr double kNegligiblePosterior = 1e-5;

using Vector = std::array<double, kCepstrumSize>;

// Writes a component's four entries together, so that logConstants always matches the weight and
// variances beside it. Every variance must be above 0, since it is both inverted and put through a
// logarithm.
void setComponent(BackgroundModel& model, std::size_t component, double weight, const Vector& mean,
                  const Vector& variance) {
    model.weights[component] = std::max(weight, kLeastWeight);
    double logVariances = 0;
    for (std::size_t k = 0; k < kCepstrumSize; ++k) {
        model.means[component * kCepstrumSize + k] = static_cast<float>(mean[k]);
        model.inverseVariances[component * kCepstrumSize + k] = static_cast<float>(1 / variance[k]);
        logVariances += std::log(2 * std::numbers::pi * variance[k]);
    }
    model.logConstants[component] = std::log(model.weights[component]) - 0.5 * logVariances;
}

// Clears the model rather than growing it: old entries are overwritten with zeros. Each component
// must then go through setComponent before a frame is scored against it.
void resize(BackgroundModel& model, std::size_t components) {
    model.components = components;
    model.weights.assign(components, 0);
    model.means.assign(components * kCepstrumSize, 0);
    model.inverseVariances.assign(components * kCepstrumSize, 0);
    model.logConstants.assign(components, 0);
}

// Returns a copy in double precision, so a caller can pass it back to setComponent, which
// overwrites the very entries it was read from.
Vector meanOf(const BackgroundModel& model, std::size_t component) {
    Vector mean{};
    for (std::size_t k = 0; k < kCepstrumSize; ++k) mean[k] = model.mean(component)[k];
    return mean;
}

Vector varianceOf(const BackgroundModel& model, std::size_t component) {
    Vector variance{};
    for (std::size_t k = 0; k < kCepstrumSize; ++k)
        variance[k] = 1 / static_cast<double>(model.inverseVariance(component)[k]);
    return variance;
}

// Every component becomes two, moved apart along its standard deviations.
BackgroundModel doubled(const BackgroundModel& model) {
    BackgroundModel split;
    // The halves of component c go to 2c and 2c + 1, so the new model is filled without gaps.
    resize(split, 2 * model.components);
    for (std::size_t c = 0; c < model.components; ++c) {
        const Vector mean = meanOf(model, c);
        const Vector variance = varianceOf(model, c);
        Vector up = mean;
        Vector down = mean;
        for (std::size_t k = 0; k < kCepstrumSize; ++k) {
            // With mean 1 and variance 4 the standard deviation is 2, so the halves start at 1.4
            // and 0.6. Without this offset they would be identical, take equal shares of every
            // frame and never part.
            up[k] += kSplitOffset * std::sqrt(variance[k]);
            down[k] -= kSplitOffset * std::sqrt(variance[k]);
        }
        // Halving the weight keeps the total: 0.5 becomes 0.25 twice. Both halves start with the
        // parent's variance, and the passes that follow refit it.
        setComponent(split, 2 * c, model.weights[c] / 2, up, variance);
        setComponent(split, 2 * c + 1, model.weights[c] / 2, down, variance);
    }
    return split;
}

// Each component's log-likelihood of one frame, into `out`; returns their log-sum-exp.
double componentLogLikelihoods(const BackgroundModel& model, const float* frame, double* out) {
    // The largest value is taken out before exponentiating, because exp(-1000) underflows to 0 and
    // its logarithm would be minus infinity. With it removed the largest term is exp(0) = 1: two
    // components at -1000 give -1000 + log 2, about -999.31.
    double best = -std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < model.components; ++c) {
        out[c] = model.logConstants[c] - halfMahalanobis(frame, model.mean(c), model.inverseVariance(c));
        best = std::max(best, out[c]);
    }
    double sum = 0;
    for (std::size_t c = 0; c < model.components; ++c) sum += std::exp(out[c] - best);
    return best + std::log(sum);
}

// One pass. All frames are first shared out under the unchanged model, and the parameters are
// replaced after that, so the order of the frames matters for rounding alone.
void expectationMaximisation(BackgroundModel& model, const FrameFeatures& features,
                             const std::vector<std::size_t>& frames, const Vector& varianceFloor) {
    const std::size_t components = model.components;
    std::vector<double> occupancy(components, 0);
    std::vector<double> sums(components * kCepstrumSize, 0);
    std::vector<double> squares(components * kCepstrumSize, 0);
    std::vector<double> likelihoods(components);
    for (const std::size_t frame : frames) {
        const float* x = features.cepstrum(frame);
        const double total = componentLogLikelihoods(model, x, likelihoods.data());
        for (std::size_t c = 0; c < components; ++c) {
            // The total is the log-sum over all components, so these shares of one frame sum to 1
            // before the negligible ones are dropped.
            const double posterior = std::exp(likelihoods[c] - total);
            if (posterior < kNegligiblePosterior) continue;
            occupancy[c] += posterior;
            double* sum = sums.data() + c * kCepstrumSize;
            double* square = squares.data() + c * kCepstrumSize;
            for (std::size_t k = 0; k < kCepstrumSize; ++k) {
                sum[k] += posterior * x[k];
                square[k] += posterior * x[k] * x[k];
            }
        }
    }
    const double count = static_cast<double>(frames.size());
    for (std::size_t c = 0; c < components; ++c) {
        // A starved component keeps its mean and variance but still takes its new, smaller weight.
        // Leaving here also keeps an occupancy of 0 out of the divisions below.
        if (occupancy[c] < kLeastOccupancy) {
            setComponent(model, c, occupancy[c] / count, meanOf(model, c), varianceOf(model, c));
            continue;
        }
        Vector mean{};
        Vector variance{};
        for (std::size_t k = 0; k < kCepstrumSize; ++k) {
            mean[k] = sums[c * kCepstrumSize + k] / occupancy[c];
            // Variance as the mean square less the squared mean: a mean square of 5 with mean 2
            // gives 1. For near-identical frames rounding can push the difference to 0 or below,
            // and the floor then keeps it positive.
            variance[k] = std::max(squares[c * kCepstrumSize + k] / occupancy[c] - mean[k] * mean[k], varianceFloor[k]);
        }
        setComponent(model, c, occupancy[c] / count, mean, variance);
    }
    // Weights floored for starved components no longer sum to exactly 1; they are put right.
    const double weightSum = std::accumulate(model.weights.begin(), model.weights.end(), 0.0);
    // The posteriors skipped as negligible also pull the sum slightly off 1, and this corrects
    // both effects. Each log constant contains its log weight, so dividing the weight means
    // subtracting log(weightSum) there; changing one without the other would skew the scores.
    for (std::size_t c = 0; c < components; ++c) {
        model.weights[c] /= weightSum;
        model.logConstants[c] -= std::log(weightSum);
    }
}

}  // namespace

BackgroundModel trainBackgroundModel(const FrameFeatures& features, const std::vector<std::size_t>& frames,
                                     std::size_t components, std::size_t trainingFrames, std::size_t iterations) {
    // The division rounds up so that the limit holds: 1000 frames with a limit of 300 give stride
    // 4 and 250 training frames, where rounding down would give stride 3 and 334.
    const std::size_t stride =
        std::max<std::size_t>(1, (frames.size() + trainingFrames - 1) / std::max<std::size_t>(1, trainingFrames));
    std::vector<std::size_t> training;
    training.reserve(frames.size() / stride + 1);
    for (std::size_t i = 0; i < frames.size(); i += stride) training.push_back(frames[i]);

    Vector mean{};
    Vector variance{};
    for (const std::size_t frame : training) {
        for (std::size_t k = 0; k < kCepstrumSize; ++k) mean[k] += features.cepstrum(frame)[k];
    }
    for (double& value : mean) value /= static_cast<double>(training.size());
    for (const std::size_t frame : training) {
        for (std::size_t k = 0; k < kCepstrumSize; ++k) {
            const double difference = features.cepstrum(frame)[k] - mean[k];
            variance[k] += difference * difference;
        }
    }
    Vector varianceFloor{};
    for (std::size_t k = 0; k < kCepstrumSize; ++k) {
        // A coefficient that is constant over the training frames has variance 0, whose inverse
        // would be infinite. The lower bound also keeps the floor derived from it above 0.
        variance[k] = std::max(variance[k] / static_cast<double>(training.size()), 1e-6);
        varianceFloor[k] = kVarianceFloorShare * variance[k];
    }

    BackgroundModel model;
    resize(model, 1);
    setComponent(model, 0, 1, mean, variance);
    // The count runs 1, 2, 4 and so on, so a target that is not a power of two is overshot: 5 ends
    // at 8. The passes run before the next split, so that each split starts from fitted
    // components.
    while (model.components < components) {
        model = doubled(model);
        for (std::size_t pass = 0; pass < iterations; ++pass)
            expectationMaximisation(model, features, training, varianceFloor);
    }
    return model;
}

// Row i of the result belongs to frames[i], not to frame number i of the features, so readers must
// use the same frame list in the same order.
ComponentAlignment alignFrames(const BackgroundModel& model, const FrameFeatures& features,
                               const std::vector<std::size_t>& frames, std::size_t width) {
    ComponentAlignment alignment;
    // The cap keeps the partial sort's middle position within the list. Readers must step by
    // alignment.width, which can be smaller than the width asked for.
    alignment.width = std::min(width, model.components);
    alignment.components.resize(frames.size() * alignment.width);
    alignment.posteriors.resize(frames.size() * alignment.width);
    std::vector<double> likelihoods(model.components);
    // Component numbers are kept in 16 bits, so the model may hold at most 65536 components.
    std::vector<std::uint16_t> order(model.components);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        componentLogLikelihoods(model, features.cepstrum(frames[i]), likelihoods.data());
        std::iota(order.begin(), order.end(), std::uint16_t{0});
        // Sorts no further than the kept places. Equal likelihoods go to the lower component
        // number, as partial_sort promises no order among equals and the result would otherwise
        // depend on the library.
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(alignment.width), order.end(),
                          [&](std::uint16_t a, std::uint16_t b) {
                              return likelihoods[a] > likelihoods[b] || (likelihoods[a] == likelihoods[b] && a < b);
                          });
        const double best = likelihoods[order[0]];
        double sum = 0;
        // Summing over the kept components alone makes their posteriors add up to 1: shares of 0.6
        // and 0.3 of the whole mixture become about 0.667 and 0.333.
        for (std::size_t j = 0; j < alignment.width; ++j) sum += std::exp(likelihoods[order[j]] - best);
        for (std::size_t j = 0; j < alignment.width; ++j) {
            alignment.components[i * alignment.width + j] = order[j];
            alignment.posteriors[i * alignment.width + j] =
                static_cast<float>(std::exp(likelihoods[order[j]] - best) / sum);
        }
    }
    return alignment;
}

}  // namespace tessaphon
