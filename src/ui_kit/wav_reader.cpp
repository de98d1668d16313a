/*
 * Turns the bytes of a WAVE file into float samples, or says why it cannot. After the 12-byte
 * header it walks the chunks in file order, checking that each lies within the input before
 * reading its body. A format chunk must come before the data chunk, since its checked values set
 * how samples are read; other chunks are skipped. The first data chunk ends the walk, so nothing
 * after it is looked at.
 */
#include "ui_kit/wav_reader.hpp"

#include <bit>
#include <optional>
#include <string_view>

#include "base/files.hpp"

namespace rizi::ui_kit {
namespace {

constexpr std::uint16_t kIntegerFormat = 1;
constexpr std::uint16_t kFloatFormat = 3;

// Little-endian, like readU32. Neither checks bounds: the caller must know that the bytes from
// `at` exist.
std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Each byte is widened before its shift; a plain int would overflow when the top byte is 128
    // or more.
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

bool hasTag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
    for (std::size_t index = 0; index < tag.size(); ++index) {
        if (bytes[at + index] != static_cast<std::uint8_t>(tag[index])) return false;
    }
    return true;
}

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

}  // namespace

Result<SoundClip, WavError> decodeWav(std::span<const std::uint8_t> bytes) {
    // Bytes 4 to 7 hold the size declared for the whole file. It is not read; the limit is the
    // real length of the input.
    if (bytes.size() < 12 || !hasTag(bytes, 0, "RIFF") || !hasTag(bytes, 8, "WAVE")) return fail(WavError::notWave);

    std::optional<Format> format;
    std::size_t at = 12;
    while (at < bytes.size()) {
        // A chunk header takes 8 bytes, so one to seven stray bytes before any data chunk count as
        // truncated.
        if (bytes.size() - at < 8) return fail(WavError::truncated);
        const std::uint32_t size = readU32(bytes, at + 4);
        const std::size_t body = at + 8;
        // Subtracting on the right keeps a huge declared size from overflowing a sum; `body`
        // cannot pass the end after the check above.
        if (size > bytes.size() - body) return fail(WavError::truncated);

        if (hasTag(bytes, at, "fmt ")) {
            // The fields used lie in the first 16 bytes; a longer format chunk is accepted and its
            // extra bytes are skipped.
            if (size < 16) return fail(WavError::malformed);
            format = Format{readU16(bytes, body), readU16(bytes, body + 2), readU32(bytes, body + 4),
                            readU16(bytes, body + 12), readU16(bytes, body + 14)};
            const bool integer16 = format->tag == kIntegerFormat && format->bitsPerSample == 16;
            const bool float32 = format->tag == kFloatFormat && format->bitsPerSample == 32;
            if (!integer16 && !float32) return fail(WavError::unsupportedFormat);
            // Stereo 16-bit needs a block of 2 * (16 / 8) = 4 bytes. A zero block is refused here
            // too, so the remainder taken in the data branch never divides by zero.
            if (format->channels == 0 || format->sampleRate == 0 ||
                format->blockAlign != format->channels * (format->bitsPerSample / 8)) {
                return fail(WavError::malformed);
            }
        } else if (hasTag(bytes, at, "data")) {
            if (!format) return fail(WavError::malformed);                         // samples before their format
            if (size % format->blockAlign != 0) return fail(WavError::truncated);  // a partial last frame
            SoundClip clip{format->sampleRate, format->channels, {}};
            const std::size_t width = format->bitsPerSample / 8;
            clip.samples.reserve(size / width);
            // The size is a whole number of frames and each frame a whole number of samples, so
            // the last read ends exactly at the chunk's end. An empty chunk gives a clip without
            // samples.
            for (std::size_t offset = body; offset < body + size; offset += width) {
                if (format->tag == kIntegerFormat) {
                    // The signed cast turns 0xFFFF into -1. Dividing by 32768 maps -32768 to
                    // exactly -1 and 32767 to just under 1.
                    clip.samples.push_back(static_cast<float>(static_cast<std::int16_t>(readU16(bytes, offset))) /
                                           32768.0f);
                } else {
                    // Float samples keep their stored bits and are not clamped, so they may lie
                    // outside [-1, 1].
                    clip.samples.push_back(std::bit_cast<float>(readU32(bytes, offset)));
                }
            }
            return clip;
        }
        // Chunks are padded to an even length; a file may end without the pad byte.
        at = body + size + (size % 2);
    }
    return fail(WavError::malformed);  // no data chunk
}

Result<SoundClip, WavError> readWav(const std::filesystem::path& path) {
    auto bytes = files::readFileNoFollow(path);
    if (!bytes) return fail(WavError::unreadable);
    return decodeWav(*bytes);
}

}  // namespace rizi::ui_kit
