// Full-covariance Gaussians: fitting by Cholesky factorisation, and log-likelihoods and
// divergences straight from sufficient statistics.

#include "full_gaussian.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaphon {

namespace {

constexpr std::size_t D = kCepstrumSize;
// A pivot of the factorisation never falls below this; the ridge keeps it far above in practice.
constexpr double kLeastPivot = 1e-12;
constexpr double kRidgeShare = 0.01;

// The inverse and the log-determinant of a symmetric positive definite matrix, through its
// Cholesky factor L (the matrix is L Lᵀ, so its inverse is L⁻ᵀ L⁻¹).
double invertSymmetric(const std::array<double, kCovarianceSize>& matrix,
                       std::array<double, kCovarianceSize>& inverse) {
    std::array<double, kCovarianceSize> lower{};
    double logDeterminant = 0;
    for (std::size_t i = 0; i < D; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            double value = matrix[i * D + j];
            for (std::size_t k = 0; k < j; ++k) value -= lower[i * D + k] * lower[j * D + k];
            if (i == j) {
                const double pivot = std::sqrt(std::max(value, kLeastPivot));
                lower[i * D + i] = pivot;
                logDeterminant += 2 * std::log(pivot);
            } else {
                lower[i * D + j] = value / lower[j * D + j];
            }
        }
    }
    // L⁻¹, lower triangular, column by column.
    std::array<double, kCovarianceSize> lowerInverse{};
    for (std::size_t j = 0; j < D; ++j) {
        lowerInverse[j * D + j] = 1 / lower[j * D + j];
        for (std::size_t i = j + 1; i < D; ++i) {
            double value = 0;
            for (std::size_t k = j; k < i; ++k) value -= lower[i * D + k] * lowerInverse[k * D + j];
            lowerInverse[i * D + j] = value / lower[i * D + i];
        }
    }
    for (std::size_t i = 0; i < D; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            double value = 0;
            for (std::size_t k = i; k < D; ++k) value += lowerInverse[k * D + i] * lowerInverse[k * D + j];
            inverse[i * D + j] = value;
            inverse[j * D + i] = value;
        }
    }
    return logDeterminant;
}

// tr(A B) of two symmetric matrices.
double traceOfProduct(const std::array<double, kCovarianceSize>& a, const std::array<double, kCovarianceSize>& b) {
    double trace = 0;
    for (std::size_t i = 0; i < kCovarianceSize; ++i) trace += a[i] * b[i];
    return trace;
}

}  // namespace

void ScatterStatistics::add(const float* cepstrum) {
    count += 1;
    for (std::size_t i = 0; i < D; ++i) {
        const double x = cepstrum[i];
        sum[i] += x;
        double* row = products.data() + i * D;
        for (std::size_t j = 0; j <= i; ++j) row[j] += x * cepstrum[j];
    }
}

void ScatterStatistics::add(const ScatterStatistics& other) {
    count += other.count;
    for (std::size_t i = 0; i < D; ++i) sum[i] += other.sum[i];
    for (std::size_t i = 0; i < kCovarianceSize; ++i) products[i] += other.products[i];
}

std::array<double, kCepstrumSize> covarianceRidge(const ScatterStatistics& all) {
    std::array<double, kCepstrumSize> ridge{};
    if (all.count <= 0) return ridge;
    for (std::size_t i = 0; i < D; ++i) {
        const double mean = all.sum[i] / all.count;
        ridge[i] = kRidgeShare * std::max(all.products[i * D + i] / all.count - mean * mean, 0.0);
    }
    return ridge;
}

FullGaussian fitGaussian(const ScatterStatistics& statistics, const std::array<double, kCepstrumSize>& ridge) {
    FullGaussian gaussian;
    const double count = statistics.count;
    for (std::size_t i = 0; i < D; ++i) gaussian.mean[i] = statistics.sum[i] / count;
    // Frames add to the lower triangle only; the upper one mirrors it here.
    for (std::size_t i = 0; i < D; ++i) {
        for (std::size_t j = 0; j <= i; ++j) {
            const double value = statistics.products[i * D + j] / count - gaussian.mean[i] * gaussian.mean[j];
            gaussian.covariance[i * D + j] = value;
            gaussian.covariance[j * D + i] = value;
        }
        gaussian.covariance[i * D + i] += ridge[i];
    }
    gaussian.logDeterminant = invertSymmetric(gaussian.covariance, gaussian.precision);
    for (std::size_t i = 0; i < D; ++i) {
        double value = 0;
        for (std::size_t j = 0; j < D; ++j) value += gaussian.precision[i * D + j] * gaussian.mean[j];
        gaussian.precisionMean[i] = value;
        gaussian.meanPrecisionMean += gaussian.mean[i] * value;
    }
    return gaussian;
}

double logLikelihood(const FullGaussian& gaussian, const ScatterStatistics& frames) {
    // Σ (x − μ)ᵀ P (x − μ) = tr(P Σ x xᵀ) − 2 (P μ)ᵀ Σ x + n μᵀ P μ, with only the lower
    // triangle of Σ x xᵀ kept: its off-diagonal entries count twice.
    double quadratic = 0;
    for (std::size_t i = 0; i < D; ++i) {
        const double* products = frames.products.data() + i * D;
        const double* precision = gaussian.precision.data() + i * D;
        for (std::size_t j = 0; j < i; ++j) quadratic += 2 * precision[j] * products[j];
        quadratic += precision[i] * products[i];
        quadratic -= 2 * gaussian.precisionMean[i] * frames.sum[i];
    }
    quadratic += frames.count * gaussian.meanPrecisionMean;
    const double constant = static_cast<double>(D) * std::log(2 * std::numbers::pi) + gaussian.logDeterminant;
    return -0.5 * (frames.count * constant + quadratic);
}

double frameLogLikelihood(const FullGaussian& gaussian, const float* cepstrum) {
    std::array<double, D> difference{};
    for (std::size_t i = 0; i < D; ++i) difference[i] = cepstrum[i] - gaussian.mean[i];
    double quadratic = 0;
    for (std::size_t i = 0; i < D; ++i) {
        const double* precision = gaussian.precision.data() + i * D;
        double row = 0;
        for (std::size_t j = 0; j < i; ++j) row += precision[j] * difference[j];
        quadratic += difference[i] * (2 * row + precision[i] * difference[i]);
    }
    const double constant = static_cast<double>(D) * std::log(2 * std::numbers::pi) + gaussian.logDeterminant;
    return -0.5 * (constant + quadratic);
}

double symmetricDivergence(const FullGaussian& a, const FullGaussian& b) {
    double distance = 0;
    for (std::size_t i = 0; i < D; ++i) {
        for (std::size_t j = 0; j < D; ++j) {
            distance +=
                (a.mean[i] - b.mean[i]) * (a.precision[i * D + j] + b.precision[i * D + j]) * (a.mean[j] - b.mean[j]);
        }
    }
    const double traces = traceOfProduct(b.precision, a.covariance) + traceOfProduct(a.precision, b.covariance);
    return 0.25 * (traces - 2 * static_cast<double>(D) + distance);
}

}  // namespace tessaphon
