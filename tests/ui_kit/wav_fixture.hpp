/*
 * Small builders that nest: samples and format fields become chunk bodies, putChunk frames them,
 * and riff wraps the joined chunks into a file image. Numbers are written low byte first whatever
 * the host's byte order. Nothing is validated, so a test can also combine parts into a file that a
 * reader must refuse.
 */
#pragma once

// Builds WAV files byte by byte, so a test can make exactly the file it needs.

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace rizi::ui_kit::testing {

using Bytes = std::vector<std::uint8_t>;

inline void putU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// For example, 0x12345678 is written as 78 56 34 12.
inline void putU32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The tag must be four characters long. The size field holds the body's real length, without the
// pad byte that brings an odd body to an even length: 3 bytes of body take 8 + 3 + 1 = 12 in the
// file.
inline void putChunk(Bytes& out, std::string_view tag, const Bytes& body) {
    out.insert(out.end(), tag.begin(), tag.end());
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) out.push_back(0);
}

// The byte rate and the frame size are derived from the other fields: 2 channels at 44100 and 16
// bits give 176400 and 4. The division drops fractions, so 4-bit mono gets a frame size of 0.
inline Bytes formatChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes body;
    putU16(body, tag);
    putU16(body, channels);
    putU32(body, rate);
    putU32(body, rate * channels * bits / 8);
    putU16(body, static_cast<std::uint16_t>(channels * bits / 8));
    putU16(body, bits);
    return body;
}

inline Bytes riff(const Bytes& chunks) {
    Bytes out{'R', 'I', 'F', 'F'};
    // Counts the WAVE tag and the chunks, but not the 8 bytes of RIFF tag and size before them.
    putU32(out, static_cast<std::uint32_t>(4 + chunks.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

inline Bytes pcm16Samples(const std::vector<std::int16_t>& samples) {
    Bytes body;
    // The cast keeps the two's complement bits, so -32768 is written as 00 80.
    for (const auto sample : samples) putU16(body, static_cast<std::uint16_t>(sample));
    return body;
}

inline Bytes floatSamples(const std::vector<float>& samples) {
    Bytes body;
    for (const float sample : samples) putU32(body, std::bit_cast<std::uint32_t>(sample));
    return body;
}

// A whole 32-bit float file.
inline Bytes floatWav(std::uint16_t channels, std::uint32_t rate, const std::vector<float>& samples) {
    Bytes chunks;
    putChunk(chunks, "fmt ", formatChunk(3, channels, rate, 32));
    putChunk(chunks, "data", floatSamples(samples));
    return riff(chunks);
}

// `frames` mono float frames of a sine with the given peak (0 gives silence).
inline Bytes toneWav(std::uint32_t rate, std::size_t frames, float peak) {
    std::vector<float> samples(frames);
    for (std::size_t index = 0; index < frames; ++index) {
        samples[index] = peak * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * index / rate));
    }
    // The sine may miss its top between two samples, so the peak is planted in the middle. Silence
    // is left untouched.
    if (frames > 0 && peak != 0) samples[frames / 2] = peak;  // the peak exactly, once
    return floatWav(1, rate, samples);
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace rizi::ui_kit::testing
