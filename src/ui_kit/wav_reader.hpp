#pragma once

// A small reader for the interface's own sound files: RIFF/WAVE with 16-bit integer or 32-bit
// float samples, any rate and channel count. Everything else is refused, as is a file whose
// declared sizes run past its end.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace rizi::ui_kit {

// Decoded samples, interleaved by frame, in [-1, 1] for integer sources.
struct SoundClip {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::vector<float> samples;

    [[nodiscard]] std::size_t frameCount() const { return channels == 0 ? 0 : samples.size() / channels; }
};

enum class WavError {
    unreadable,         // the file could not be read (missing, not a regular file, I/O error)
    notWave,            // no RIFF/WAVE header
    unsupportedFormat,  // a sample format other than 16-bit integer or 32-bit float
    malformed,          // missing or inconsistent format or data chunk
    truncated,          // a chunk runs past the end of the file
};

[[nodiscard]] Result<SoundClip, WavError> decodeWav(std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<SoundClip, WavError> readWav(const std::filesystem::path& path);

}  // namespace rizi::ui_kit
