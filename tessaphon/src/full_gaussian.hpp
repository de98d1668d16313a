#pragma once

// Full-covariance Gaussians over cepstral frames, kept as sufficient statistics (count, sums and
// the sums of products of every pair of coefficients) so that a segment's log-likelihood under a
// Gaussian costs the same whatever its length. Over minutes of one voice, the correlations
// between coefficients describe the voice far better than what is being said, which is why the
// speakers are told apart by them (speaker_grouping.*).

#include <array>
#include <cstddef>

#include "features.hpp"

namespace tessaphon {

inline constexpr std::size_t kCovarianceSize = kCepstrumSize * kCepstrumSize;

struct ScatterStatistics {
    double count = 0;
    std::array<double, kCepstrumSize> sum{};
    std::array<double, kCovarianceSize> products{};  // Σ x xᵀ, row by row

    void add(const float* cepstrum);
    void add(const ScatterStatistics& other);
};

struct FullGaussian {
    std::array<double, kCepstrumSize> mean{};
    std::array<double, kCovarianceSize> covariance{};
    std::array<double, kCovarianceSize> precision{};  // the covariance's inverse
    std::array<double, kCepstrumSize> precisionMean{};
    double meanPrecisionMean = 0;  // μᵀ Σ⁻¹ μ
    double logDeterminant = 0;     // of the covariance
};

// What fitGaussian adds to a covariance's diagonal: a hundredth of each coefficient's variance
// over `all` (all speech), enough to keep a Gaussian of a few identical frames proper and too
// little to blur a voice.
[[nodiscard]] std::array<double, kCepstrumSize> covarianceRidge(const ScatterStatistics& all);

// The Gaussian of the statistics' frames, `ridge` added to the covariance's diagonal so that a
// few frames, or frames that repeat, still give a proper one. The statistics must hold at least
// one frame.
[[nodiscard]] FullGaussian fitGaussian(const ScatterStatistics& statistics,
                                       const std::array<double, kCepstrumSize>& ridge);

// The log-likelihood of all the statistics' frames under the Gaussian, in nats.
[[nodiscard]] double logLikelihood(const FullGaussian& gaussian, const ScatterStatistics& frames);

// The log-likelihood of one frame under the Gaussian.
[[nodiscard]] double frameLogLikelihood(const FullGaussian& gaussian, const float* cepstrum);

// The mean of the Kullback-Leibler divergences of each Gaussian from the other, in nats per frame:
// 0 for one Gaussian, and the same for a minute of two voices as for an hour.
[[nodiscard]] double symmetricDivergence(const FullGaussian& a, const FullGaussian& b);

}  // namespace tessaphon
