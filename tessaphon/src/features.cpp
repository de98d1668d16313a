// Mel-frequency cepstra with a real FFT of our own: pre-emphasis, a Hamming window, a 512-point
// power spectrum, 24 triangular mel bands from 100 Hz to 7.6 kHz, their logarithm and a DCT.

#include "features.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tessaphon {

namespace {

// Turns audio samples into one level and one cepstrum per overlapping frame, and can then shift
// all cepstra so that chosen frames average zero. extractFeatures builds the FFT tables, band
// weights, DCT basis and window once per call, then takes each frame from samples through spectrum
// and band energies to its row of the result. The scratch buffers are reused from frame to frame.
// normaliseCepstralMean edits a finished result in place, so extraction has to come first.
constexpr std::size_t kFftSize = 512;
constexpr std::size_t kSpectrumBins = kFftSize / 2 + 1;
constexpr std::size_t kMelBands = 24;
constexpr double kLowestMelHertz = 100;
constexpr double kHighestMelHertz = 7600;
constexpr float kPreEmphasis = 0.97F;
// Keeps the logarithms finite in digital silence (-120 dB).
constexpr double kLevelFloor = 1e-12;
constexpr float kBandEnergyFloor = 1e-10F;

// A radix-2 FFT of n/2 complex points that yields the power spectrum of n real ones.
class RealPowerSpectrum final {
public:
    RealPowerSpectrum() {
        for (std::size_t i = 0; i < kHalf; ++i) {
            std::size_t reversed = 0;
            // Mirrors the eight bits of the index: i = 6 (00000110) becomes 96 (01100000).
            for (std::size_t bit = 1, mirror = kHalf >> 1; bit < kHalf; bit <<= 1, mirror >>= 1) {
                if ((i & bit) != 0) reversed |= mirror;
            }
            reversal_[i] = reversed;
        }
        for (std::size_t k = 0; k < kHalf; ++k) {
            const double angle = -2 * std::numbers::pi * static_cast<double>(k) / kHalf;
            halfTwiddleRe_[k] = static_cast<float>(std::cos(angle));
            halfTwiddleIm_[k] = static_cast<float>(std::sin(angle));
        }
        // Runs one entry further than the half-size table because the spectrum has 257 bins, both
        // ends included.
        for (std::size_t k = 0; k <= kHalf; ++k) {
            const double angle = -2 * std::numbers::pi * static_cast<double>(k) / kFftSize;
            fullTwiddleRe_[k] = static_cast<float>(std::cos(angle));
            fullTwiddleIm_[k] = static_cast<float>(std::sin(angle));
        }
    }

    // `input`: kFftSize real samples; `power`: kSpectrumBins values.
    void compute(const float* input, float* power) {
        // Packs 512 real samples into 256 complex ones, even samples as real parts and odd ones as
        // imaginary parts. Storing them in bit-reversed order lets the butterflies below work in
        // place.
        for (std::size_t i = 0; i < kHalf; ++i) {
            re_[reversal_[i]] = input[2 * i];
            im_[reversal_[i]] = input[2 * i + 1];
        }
        for (std::size_t size = 2; size <= kHalf; size <<= 1) {
            const std::size_t half = size / 2;
            // One table serves every stage: at size 8 the stride is 32, so k = 1 reads entry 32,
            // an angle of -2π/8.
            const std::size_t stride = kHalf / size;
            for (std::size_t start = 0; start < kHalf; start += size) {
                for (std::size_t k = 0; k < half; ++k) {
                    const float wr = halfTwiddleRe_[k * stride];
                    const float wi = halfTwiddleIm_[k * stride];
                    const std::size_t a = start + k;
                    const std::size_t b = a + half;
                    const float tr = re_[b] * wr - im_[b] * wi;
                    const float ti = re_[b] * wi + im_[b] * wr;
                    // Element b is written first because it needs the old value of a, which the
                    // next two lines overwrite.
                    re_[b] = re_[a] - tr;
                    im_[b] = im_[a] - ti;
                    re_[a] += tr;
                    im_[a] += ti;
                }
            }
        }
        // Untangles the even and odd samples' spectra: X[k] = E[k] + W^k O[k].
        for (std::size_t k = 0; k <= kHalf; ++k) {
            // The half-size spectrum repeats after 256 bins, so k = 0 and k = 256 both read bin 0,
            // while k = 1 pairs bins 1 and 255.
            const std::size_t a = k % kHalf;
            const std::size_t b = (kHalf - k) % kHalf;
            const float evenRe = 0.5F * (re_[a] + re_[b]);
            const float evenIm = 0.5F * (im_[a] - im_[b]);
            const float oddRe = 0.5F * (im_[a] + im_[b]);
            const float oddIm = -0.5F * (re_[a] - re_[b]);
            const float xr = evenRe + fullTwiddleRe_[k] * oddRe - fullTwiddleIm_[k] * oddIm;
            const float xi = evenIm + fullTwiddleRe_[k] * oddIm + fullTwiddleIm_[k] * oddRe;
            power[k] = xr * xr + xi * xi;
        }
    }

private:
    static constexpr std::size_t kHalf = kFftSize / 2;
    std::array<std::size_t, kHalf> reversal_{};
    std::array<float, kHalf> halfTwiddleRe_{};
    std::array<float, kHalf> halfTwiddleIm_{};
    std::array<float, kHalf + 1> fullTwiddleRe_{};
    std::array<float, kHalf + 1> fullTwiddleIm_{};
    // Working storage that each compute call overwrites, so one instance cannot serve two calls at
    // the same time.
    std::array<float, kHalf> re_{};
    std::array<float, kHalf> im_{};
};

double hertzToMel(double hertz) {
    return 2595 * std::log10(1 + hertz / 700);
}
double melToHertz(double mel) {
    return 700 * (std::pow(10, mel / 2595) - 1);
}

// One triangular band: its first bin and the weights from there on.
struct MelBand {
    std::size_t firstBin = 0;
    std::vector<float> weights;
};

std::vector<MelBand> makeMelBands() {
    // Neighbouring bands share edges: band b rises from edge b to b + 1 and falls to b + 2, which
    // is why 24 bands need 26 edges, spaced evenly in mel.
    std::array<double, kMelBands + 2> edges{};
    const double low = hertzToMel(kLowestMelHertz);
    const double high = hertzToMel(kHighestMelHertz);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        edges[i] = melToHertz(low + (high - low) * static_cast<double>(i) / (kMelBands + 1));
    }
    std::vector<MelBand> bands(kMelBands);
    for (std::size_t band = 0; band < kMelBands; ++band) {
        const double left = edges[band];
        const double centre = edges[band + 1];
        const double right = edges[band + 2];
        bool started = false;
        for (std::size_t bin = 0; bin < kSpectrumBins; ++bin) {
            // Bins lie 31.25 Hz apart. Band 0 spans about 100 to 265 Hz with its peak near 178 Hz,
            // so it starts at bin 4 (125 Hz, weight about 0.32) and holds five weights.
            const double hertz = static_cast<double>(bin) * kSampleRate / kFftSize;
            double weight = 0;
            if (hertz > left && hertz < right) {
                weight = hertz <= centre ? (hertz - left) / (centre - left) : (right - hertz) / (right - centre);
            }
            // Zero weights before the triangle are skipped and the first one after it ends the
            // scan, so the stored weights are contiguous from firstBin.
            if (weight <= 0) {
                if (started) break;
                continue;
            }
            if (!started) bands[band].firstBin = bin;
            started = true;
            bands[band].weights.push_back(static_cast<float>(weight));
        }
    }
    return bands;
}

// Rows 1..kCepstrumSize of the orthonormal DCT-II over the mel bands.
std::vector<float> makeCepstrumBasis() {
    std::vector<float> basis(kCepstrumSize * kMelBands);
    // This scale suits every row except row 0, which is left out: the loop's row 0 is DCT row 1.
    const double scale = std::sqrt(2.0 / kMelBands);
    for (std::size_t row = 0; row < kCepstrumSize; ++row) {
        for (std::size_t band = 0; band < kMelBands; ++band) {
            basis[row * kMelBands + band] =
                static_cast<float>(scale * std::cos(std::numbers::pi * static_cast<double>(row + 1) *
                                                    (static_cast<double>(band) + 0.5) / kMelBands));
        }
    }
    return basis;
}

std::array<float, kFrameLength> makeHammingWindow() {
    std::array<float, kFrameLength> window{};
    for (std::size_t i = 0; i < kFrameLength; ++i) {
        // Dividing by the length minus one makes the window symmetric, with 0.08 at both ends.
        window[i] = static_cast<float>(
            0.54 - 0.46 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / (kFrameLength - 1)));
    }
    return window;
}

// Audio is nominally within ±1: a sample that is no finite number counts as silence and louder
// ones are clipped, so nothing further on can overflow.
float finiteSample(float sample) {
    return std::isfinite(sample) ? std::clamp(sample, -1.0F, 1.0F) : 0.0F;
}

}  // namespace

FrameFeatures extractFeatures(const float* samples, std::size_t count) {
    FrameFeatures features;
    // Besides returning an empty result for short input, this keeps the unsigned subtraction below
    // from wrapping around.
    if (count < kFrameLength) return features;
    // Only whole frames count: 400 to 559 samples give one frame, 560 give two. Leftover samples
    // at the end are ignored.
    features.frameCount = 1 + (count - kFrameLength) / kFrameStep;
    features.levels.resize(features.frameCount);
    features.cepstra.resize(features.frameCount * kCepstrumSize);

    RealPowerSpectrum spectrum;
    const auto bands = makeMelBands();
    const auto basis = makeCepstrumBasis();
    const auto window = makeHammingWindow();
    // Only the first 400 entries are ever written; the other 112 stay zero and pad the frame to
    // the FFT size.
    std::array<float, kFftSize> frame{};
    std::array<float, kSpectrumBins> power{};
    std::array<float, kMelBands> logBands{};

    for (std::size_t index = 0; index < features.frameCount; ++index) {
        const float* source = samples + index * kFrameStep;
        double squares = 0;
        // Takes the sample just before the frame, so pre-emphasis acts as if it ran over the whole
        // signal. The first frame has none, and reading it would go out of bounds.
        float previous = index == 0 ? 0.0F : finiteSample(source[-1]);
        for (std::size_t i = 0; i < kFrameLength; ++i) {
            const float sample = finiteSample(source[i]);
            // The level is taken before pre-emphasis and windowing, so it reflects the clipped
            // signal itself: a constant 0.1 gives about -20 dB.
            squares += static_cast<double>(sample) * sample;
            frame[i] = (sample - kPreEmphasis * previous) * window[i];
            previous = sample;
        }
        features.levels[index] = static_cast<float>(10 * std::log10(squares / kFrameLength + kLevelFloor));

        spectrum.compute(frame.data(), power.data());
        for (std::size_t band = 0; band < kMelBands; ++band) {
            float energy = 0;
            const auto& weights = bands[band].weights;
            const float* bins = power.data() + bands[band].firstBin;
            for (std::size_t i = 0; i < weights.size(); ++i) energy += weights[i] * bins[i];
            logBands[band] = std::log(std::max(energy, kBandEnergyFloor));
        }
        float* cepstrum = features.cepstra.data() + index * kCepstrumSize;
        for (std::size_t row = 0; row < kCepstrumSize; ++row) {
            const float* basisRow = basis.data() + row * kMelBands;
            float sum = 0;
            // Each basis row sums to zero, so a gain that scales all band energies alike, adding
            // one constant to every logarithm, cancels out here unless a band sits at its floor.
            for (std::size_t band = 0; band < kMelBands; ++band) sum += basisRow[band] * logBands[band];
            cepstrum[row] = sum;
        }
    }
    return features;
}

void normaliseCepstralMean(FrameFeatures& features, const std::vector<std::size_t>& frames) {
    // Without frames there is no mean to take, and dividing by zero would spoil every cepstrum;
    // the features stay as they are.
    if (frames.empty()) return;
    std::array<double, kCepstrumSize> mean{};
    // Each index must be below frameCount, and a repeated index weighs its frame again. The sums
    // are complete before anything is subtracted, so the order of the indices hardly matters.
    for (const std::size_t frame : frames) {
        const float* cepstrum = features.cepstrum(frame);
        for (std::size_t k = 0; k < kCepstrumSize; ++k) mean[k] += cepstrum[k];
    }
    for (double& value : mean) value /= static_cast<double>(frames.size());
    // Frames outside the list are shifted too: if the listed frames hold 2 and 4 in a coefficient,
    // they become -1 and 1, and an unlisted 10 becomes 7. Levels are untouched.
    for (std::size_t frame = 0; frame < features.frameCount; ++frame) {
        float* cepstrum = features.cepstra.data() + frame * kCepstrumSize;
        for (std::size_t k = 0; k < kCepstrumSize; ++k) cepstrum[k] -= static_cast<float>(mean[k]);
    }
}

}  // namespace tessaphon
