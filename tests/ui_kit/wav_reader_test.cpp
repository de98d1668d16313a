/*
 * Feeds decodeWav with files built in memory and checks either the decoded floats or the exact
 * error. The accepted files show how samples are scaled and how unknown chunks are skipped. The
 * refused ones each break one thing, which pins the error reported for it. readWav is tried just
 * with a path that does not exist.
 */
#include "ui_kit/wav_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.hpp"
#include "ui_kit/wav_fixture.hpp"

namespace rizi::ui_kit {
namespace {

using namespace testing;

// The 16-bit samples are divided by 32768, so 16384 becomes 0.5 and 32767 stays just below 1.
// Dividing by a power of two is exact in float, which allows comparing with equality.
TEST(WavReader, DecodesIntegerAndFloatSamplesPastOtherChunks) {
    // Stereo 16-bit, with an odd-sized chunk (and its pad byte) before the samples.
    Bytes chunks;
    putChunk(chunks, "fmt ", formatChunk(1, 2, 44'100, 16));
    // A reader that took the size of 3 at its word and ignored the pad byte would look for the
    // next chunk one byte too early.
    putChunk(chunks, "LIST", Bytes{'a', 'b', 'c'});
    putChunk(chunks, "data", pcm16Samples({0, 16384, -32768, 32767}));
    auto integer = decodeWav(riff(chunks));
    ASSERT_TRUE(integer);
    EXPECT_EQ(integer->sampleRate, 44'100u);
    EXPECT_EQ(integer->channels, 2);
    // Four samples over two channels make two frames.
    EXPECT_EQ(integer->frameCount(), 2u);
    EXPECT_EQ(integer->samples, (std::vector<float>{0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}));

    auto floating = decodeWav(floatWav(1, 48'000, {0.25f, -0.75f, 1.5f}));
    ASSERT_TRUE(floating);
    EXPECT_EQ(floating->sampleRate, 48'000u);
    // Float samples pass through unscaled, and 1.5 is not clamped to 1.
    EXPECT_EQ(floating->samples, (std::vector<float>{0.25f, -0.75f, 1.5f}));
}

TEST(WavReader, RefusesFilesItCannotReadWhole) {
    const auto withFormat = [](const Bytes& format, const Bytes& data) {
        Bytes chunks;
        putChunk(chunks, "fmt ", format);
        putChunk(chunks, "data", data);
        return riff(chunks);
    };
    // 52 bytes long: 12 of RIFF header, 24 of format chunk and 16 of data chunk. Dropping 3 leaves
    // 5 of the 8 sample bytes. Keeping the first 16 ends right after the format chunk's tag,
    // before its size.
    const Bytes good = withFormat(formatChunk(1, 1, 8'000, 16), pcm16Samples({1, 2, 3, 4}));
    const auto cut = [&good](std::size_t drop) { return Bytes(good.begin(), good.end() - static_cast<long>(drop)); };
    Bytes dataFirst;
    putChunk(dataFirst, "data", pcm16Samples({1, 2}));
    putChunk(dataFirst, "fmt ", formatChunk(1, 1, 8'000, 16));
    Bytes noData;
    putChunk(noData, "fmt ", formatChunk(1, 1, 8'000, 16));
    // Mono 16-bit needs 2 bytes per frame, so 3 bytes leave one over. The pad byte in the file
    // does not count towards the chunk's size.
    Bytes oddBytes = withFormat(formatChunk(1, 1, 8'000, 16), Bytes{1, 2, 3});

    const struct {
        std::string name;
        Bytes bytes;
        WavError error;
    } cases[] = {
        {"empty", {}, WavError::notWave},
        {"another container", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, WavError::notWave},
        {"8-bit integer", withFormat(formatChunk(1, 1, 8'000, 8), Bytes{1, 2}), WavError::unsupportedFormat},
        {"24-bit integer", withFormat(formatChunk(1, 1, 8'000, 24), Bytes{1, 2, 3}), WavError::unsupportedFormat},
        {"64-bit float", withFormat(formatChunk(3, 1, 8'000, 64), Bytes(8, 0)), WavError::unsupportedFormat},
        {"compressed", withFormat(formatChunk(2, 1, 8'000, 4), Bytes{1, 2}), WavError::unsupportedFormat},
        {"no channels", withFormat(formatChunk(1, 0, 8'000, 16), Bytes{}), WavError::malformed},
        {"no sample rate", withFormat(formatChunk(1, 1, 0, 16), Bytes{}), WavError::malformed},
        {"samples before their format", riff(dataFirst), WavError::malformed},
        {"no samples", riff(noData), WavError::malformed},
        {"samples cut short", cut(3), WavError::truncated},
        {"chunk header cut short", Bytes(good.begin(), good.begin() + 16), WavError::truncated},
        {"half a frame", oddBytes, WavError::truncated},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto result = decodeWav(testCase.bytes);
        // Must stop the test here, since reading the error is meaningful only when decoding has
        // failed.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), testCase.error);
    }

    rizi::testing::TempDir folder;
    // The folder is new and nothing is written to it, so the file cannot be there.
    auto missing = readWav(folder / "missing.wav");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), WavError::unreadable);
}

}  // namespace
}  // namespace rizi::ui_kit
