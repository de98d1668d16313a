/*
 * PulseAudio sample specs and channel maps are turned into the program's own PCM format, or
 * refused, and are also described as text. The two are tested side by side because they are
 * separate answers: a format can be refused and still have a full description. The last test swaps
 * the log sink to catch what a refusal writes.
 */
#include "audio/pcm_format.hpp"

#include <gtest/gtest.h>
#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <optional>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace rizi::audio {
namespace {

pa_channel_map stereoMap() {
    pa_channel_map map{};
    map.channels = 2;
    map.map[0] = PA_CHANNEL_POSITION_FRONT_LEFT;
    map.map[1] = PA_CHANNEL_POSITION_FRONT_RIGHT;
    return map;
}

TEST(PcmFormat, TakesLinearPcmAndDescribesItInTheSoundServersTerms) {
    const pa_channel_map stereo = stereoMap();
    struct Case {
        const char* name;
        pa_sample_spec sampleFormat;
        const pa_channel_map* map;
        // On acceptance these are the channel names of the resulting format, which are filled in
        // even without a map: one channel becomes "mono" while the summary still says
        // layout=absent.
        std::optional<std::vector<std::string>> positions;  // none when refused
        std::string summary;
    };
    // Bytes per frame are channels times bits / 8, so stereo float gives 2 × 32 / 8 = 8. A spec
    // with no rate, no channels, an excessive rate or an invalid sample format has no description
    // at all. μ-law and a map whose count differs from the spec's are described in full and
    // refused all the same.
    const Case cases[] = {
        {"48 kHz stereo float with its map",
         {PA_SAMPLE_FLOAT32LE, 48'000, 2},
         &stereo,
         std::vector<std::string>{"front-left", "front-right"},
         "format=float32le rate=48000.0 channels=2 bits=32 bytes/frame=8 layout=front-left,front-right"},
        {"44.1 kHz mono 16-bit without a map",
         {PA_SAMPLE_S16LE, 44'100, 1},
         nullptr,
         std::vector<std::string>{"mono"},
         "format=s16le rate=44100.0 channels=1 bits=16 bytes/frame=2 layout=absent"},
        {"μ-law is no linear PCM",
         {PA_SAMPLE_ULAW, 8'000, 1},
         nullptr,
         std::nullopt,
         "format=uLaw rate=8000.0 channels=1 bits=8 bytes/frame=1 layout=absent"},
        {"no rate", {PA_SAMPLE_FLOAT32LE, 0, 2}, nullptr, std::nullopt, "No audio stream description"},
        {"no channels", {PA_SAMPLE_FLOAT32LE, 48'000, 0}, nullptr, std::nullopt, "No audio stream description"},
        {"a rate past the server's",
         {PA_SAMPLE_FLOAT32LE, 400'000, 2},
         nullptr,
         std::nullopt,
         "No audio stream description"},
        {"an unknown sample format",
         {PA_SAMPLE_INVALID, 48'000, 2},
         nullptr,
         std::nullopt,
         "No audio stream description"},
        {"a map of another channel count",
         {PA_SAMPLE_FLOAT32LE, 48'000, 1},
         &stereo,
         std::nullopt,
         "format=float32le rate=48000.0 channels=1 bits=32 bytes/frame=4 layout=front-left,front-right"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatSummary(&row.sampleFormat, row.map), row.summary);
        const auto format = makeFormat(row.sampleFormat, row.map);
        // This must stop the test on a mismatch, since the lines after it dereference both the
        // format and the expected positions.
        ASSERT_EQ(format.hasValue(), row.positions.has_value());
        if (!format) {
            // Every refused row gives this same error, whatever the cause; only the summary tells
            // them apart.
            EXPECT_EQ(format.error(), ConversionError{AudioCaptureError::invalidInputFormat()});
            continue;
        }
        EXPECT_EQ(format->rate, row.sampleFormat.rate);
        EXPECT_EQ(format->channelMap, *row.positions);
        // A format that makeFormat accepts must also pass the check made on the finished format.
        EXPECT_TRUE(validatePCM(*format));
    }
    EXPECT_EQ(formatSummary(nullptr, nullptr), "No audio stream description");
}

TEST(PcmFormat, AFloatStreamsFormatReadsAsTheStreamDoes) {
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, 48'000, 6};
    const auto format = makeFormat(sampleFormat, nullptr);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->channelMap.size(), 6U);  // the server's own positions for six channels
    // This overload takes no sample format and describes the samples as 32-bit float.
    EXPECT_EQ(formatSummary(PcmFormat{48'000, 2, {"front-left", "front-right"}}),
              "format=float32le rate=48000.0 channels=2 bits=32 bytes/frame=8 layout=front-left,front-right");
    // An empty channel map only makes the layout absent, whereas a default-constructed format,
    // below, has no description.
    EXPECT_EQ(formatSummary(PcmFormat{44'100, 1, {}}),
              "format=float32le rate=44100.0 channels=1 bits=32 bytes/frame=4 layout=absent");
    EXPECT_EQ(formatSummary(PcmFormat{}), "No audio stream description");
}

TEST(PcmFormat, ARefusedFormatIsLoggedOnOneLine) {
    std::vector<std::string> lines;
    // The sink holds a reference to the local lines, so the previous one is put back before any
    // assertion can leave the test early.
    const auto previous =
        log::setSinkForTesting([&lines](log::Level, std::string_view line) { lines.emplace_back(line); });
    const auto refused = validatePCM(pa_sample_spec{PA_SAMPLE_ALAW, 8'000, 2});
    log::setSinkForTesting(previous);
    EXPECT_FALSE(refused);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("category=SessionAudio"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("level=error"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Rejected PCM"), std::string::npos) << lines[0];
    // The log line has its own spelling: a whole-number rate and bytes_per_frame, where
    // formatSummary writes 8000.0 and bytes/frame. Two 8-bit channels make 2 bytes.
    EXPECT_NE(lines[0].find("format=aLaw rate=8000 channels=2 bits=8 bytes_per_frame=2"), std::string::npos)
        << lines[0];
}

}  // namespace
}  // namespace rizi::audio
