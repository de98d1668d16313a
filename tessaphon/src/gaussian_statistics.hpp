#pragma once

// The sufficient statistics of a diagonal Gaussian over cepstral frames: count, sums and sums of
// squares. Two sets add up to the statistics of their union, so clusters merge in constant time.

#include <array>
#include <cmath>
#include <cstddef>

#include "features.hpp"

namespace tessaphon {

struct GaussianStatistics {
    double count = 0;
    std::array<double, kCepstrumSize> sum{};
    std::array<double, kCepstrumSize> squares{};

    void add(const float* cepstrum) {
        count += 1;
        for (std::size_t k = 0; k < kCepstrumSize; ++k) {
            sum[k] += cepstrum[k];
            squares[k] += static_cast<double>(cepstrum[k]) * cepstrum[k];
        }
    }
    void remove(const float* cepstrum) {
        count -= 1;
        for (std::size_t k = 0; k < kCepstrumSize; ++k) {
            sum[k] -= cepstrum[k];
            squares[k] -= static_cast<double>(cepstrum[k]) * cepstrum[k];
        }
    }
    void add(const GaussianStatistics& other) {
        count += other.count;
        for (std::size_t k = 0; k < kCepstrumSize; ++k) {
            sum[k] += other.sum[k];
            squares[k] += other.squares[k];
        }
    }
    // The logarithm of the covariance's determinant. Variances are floored so that a few
    // identical frames (digital silence, clipping) cannot make it minus infinity.
    [[nodiscard]] double logDeterminant() const {
        double product = 1;
        for (std::size_t k = 0; k < kCepstrumSize; ++k) product *= variance(k);
        return std::log(product);
    }

    [[nodiscard]] double mean(std::size_t k) const { return sum[k] / count; }
    [[nodiscard]] double variance(std::size_t k) const {
        const double m = mean(k);
        const double v = squares[k] / count - m * m;
        return v > kVarianceFloor ? v : kVarianceFloor;
    }

    static constexpr double kVarianceFloor = 1e-4;
};

// How much better two sets of frames are described by one Gaussian each than by one together
// (the generalised likelihood ratio), in nats; 0 when they are alike.
[[nodiscard]] inline double splitGain(const GaussianStatistics& a, const GaussianStatistics& b, double logDeterminantA,
                                      double logDeterminantB) {
    GaussianStatistics both = a;
    both.add(b);
    return 0.5 * (both.count * both.logDeterminant() - a.count * logDeterminantA - b.count * logDeterminantB);
}

}  // namespace tessaphon
