#pragma once

// Frame features of 16 kHz mono audio: 25 ms frames every 10 ms, each with its level (dB of
// the mean square, 0 dB = a full-scale square wave) and its mel-frequency cepstrum.

#include <cstddef>
#include <vector>

namespace tessaphon {

inline constexpr int kSampleRate = 16'000;
inline constexpr std::size_t kFrameLength = 400;  // 25 ms
inline constexpr std::size_t kFrameStep = 160;    // 10 ms
inline constexpr double kFrameSeconds = static_cast<double>(kFrameStep) / kSampleRate;
// Cepstral coefficients 1 to 19: the spectral envelope without the overall level, which says
// more about the distance to the microphone than about the speaker.
inline constexpr std::size_t kCepstrumSize = 19;

// The seconds a frame stands for: its middle 10 ms.
[[nodiscard]] inline double frameStartSeconds(std::size_t frame) {
    return (static_cast<double>(frame * kFrameStep) + (kFrameLength - kFrameStep) / 2.0) / kSampleRate;
}

struct FrameFeatures {
    std::size_t frameCount = 0;
    std::vector<float> levels;   // frameCount
    std::vector<float> cepstra;  // frameCount × kCepstrumSize, frame by frame
    [[nodiscard]] const float* cepstrum(std::size_t frame) const { return cepstra.data() + frame * kCepstrumSize; }
};

// The features of `count` samples; a sample that is no finite number counts as silence, and
// samples beyond ±1 are clipped.
[[nodiscard]] FrameFeatures extractFeatures(const float* samples, std::size_t count);

// Removes the mean of the given frames' cepstra from every frame (cepstral mean normalisation).
void normaliseCepstralMean(FrameFeatures& features, const std::vector<std::size_t>& frames);

}  // namespace tessaphon
