#pragma once

// What the audio tools share: a 16 kHz mono WAV file as a recording's chunk stream carries it
// (chunks of 5120 samples, the last one shorter, each with its position at its end and the time
// it was made), and how they print seconds.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/inference_chunk_stream.hpp"
#include "audio/inference_chunks.hpp"
#include "base/clock.hpp"
#include "base/result.hpp"
#include "ui_kit/wav_reader.hpp"

namespace rizi::tools {

[[nodiscard]] inline Result<std::vector<audio::AudioChunk>, std::string> wavChunks(const std::filesystem::path& file,
                                                                                   const Clock& clock) {
    auto clip = ui_kit::readWav(file);
    if (!clip) {
        return fail(std::string(clip.error() == ui_kit::WavError::unreadable
                                    ? "the file could not be read"
                                    : "the file is not a WAV file this tool reads"));
    }
    if (clip->sampleRate != 16'000 || clip->channels != 1)
        return fail(std::string("the file is not 16 kHz mono audio"));
    constexpr std::size_t kSize = audio::AudioInferenceChunker::kChunkSampleCount;
    const auto& samples = clip->samples;
    std::vector<audio::AudioChunk> chunks;
    chunks.reserve((samples.size() + kSize - 1) / kSize);
    for (std::size_t first = 0; first < samples.size(); first += kSize) {
        const std::size_t end = std::min(samples.size(), first + kSize);
        chunks.push_back(audio::AudioChunk{
            .samples = std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(first),
                                          samples.begin() + static_cast<std::ptrdiff_t>(end)),
            .filePosition = static_cast<double>(end) / audio::InferenceChunkStream::kSampleRate,
            .timestamp = clock.now(),
        });
    }
    return chunks;
}

// Seconds as the audio tools print them: two decimals.
[[nodiscard]] inline std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

}  // namespace rizi::tools
