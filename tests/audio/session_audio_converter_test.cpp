/*
 * Feeds device audio to a converter and checks the 16 kHz single-channel samples that come out.
 * The helper convertAll creates a converter, hands it the interleaved frames in record-sized
 * buffers, drains it and joins the runs into one vector, checking the start time of each run on
 * the way. Two tests measure that vector for length, pitch and position, and a third for samples
 * that were not finite. The last test calls the converter directly, since it is after the errors.
 */
#include "audio/session_audio_converter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

#include "audio/audio_test_signals.hpp"

namespace rizi::audio {
namespace {

using testing::toneAmplitude;
using testing::toneFrames;

struct DeviceFormat {
    const char* name;
    PcmFormat format;
    std::size_t bufferFrames;  // 10 ms, as a record stream hands them over
};

// Built on the first call and kept, so the returned reference stays valid. The mono format must
// stay last: the test of samples that are no number takes back() and uses a frame number directly
// as an index into the floats.
const std::vector<DeviceFormat>& deviceFormats() {
    static const std::vector<DeviceFormat> formats{
        {"48 kHz stereo", PcmFormat{48'000, 2, {"front-left", "front-right"}}, 480},
        {"44.1 kHz mono", PcmFormat{44'100, 1, {"mono"}}, 441},
    };
    return formats;
}

// Everything one converter makes of these frames, given in buffers with their times and drained
// at the end. Each run must begin where the one before it ended.
std::vector<float> convertAll(const DeviceFormat& device, std::span<const float> interleaved, double startTime) {
    const PcmFormat& format = device.format;
    auto converter = SessionAudioConverter::create(format, startTime);
    // ADD_FAILURE does not stop the calling test, which goes on with an empty vector and so has to
    // check the size before it reads samples.
    if (!converter) {
        ADD_FAILURE() << description(converter.error());
        return {};
    }
    std::vector<float> out;
    // ASSERT_TRUE needs a function that returns void, which convertAll is not, hence the lambda. A
    // failed run leaves only the lambda, and the remaining buffers are still given.
    const auto take = [&](const Result<ConvertedSamples, ConversionError>& run) {
        ASSERT_TRUE(run) << description(run.error());
        // The expected start counts the samples collected so far: after 1,600 of them a run must
        // start 0.1 s after startTime. An empty run has to carry the right time too.
        EXPECT_NEAR(run->startTime, startTime + static_cast<double>(out.size()) / 16'000, 1e-9);
        out.insert(out.end(), run->samples.begin(), run->samples.end());
    };
    const std::size_t frames = interleaved.size() / format.channels;
    for (std::size_t first = 0; first < frames; first += device.bufferFrames) {
        // The last buffer may be short: 60,123 frames at 48 kHz make 125 buffers of 480 and one of
        // 123.
        const std::size_t count = std::min(device.bufferFrames, frames - first);
        take(converter->convert(interleaved.subspan(first * format.channels, count * format.channels), format,
                                startTime + static_cast<double>(first) / format.rate));
    }
    take(converter->drain());
    return out;
}

TEST(SessionAudioConverter, KeepsTheSpanAndThePitchOfATone) {
    for (const auto& device : deviceFormats()) {
        SCOPED_TRACE(device.name);
        // 1.25 s and a few frames, so the span is no whole number of output samples.
        const std::size_t frames = device.format.rate * 5 / 4 + 123;
        const double span = static_cast<double>(frames) / device.format.rate;
        const auto out = convertAll(device, toneFrames(device.format, 1'000, 0.5F, 100.0, frames), 100.0);

        // At 44.1 kHz, 55,248 frames span about 20,044.63 output samples, so 20,044 to 20,046
        // pass. The cast to a signed type keeps the difference from wrapping when the output is
        // too short.
        EXPECT_LE(std::llabs(static_cast<long long>(out.size()) - std::llround(span * 16'000)), 1);
        // Half a second from the middle: 500 whole cycles of the tone, 450 and 550 of its neighbours.
        ASSERT_GE(out.size(), 12'000U);
        // Reads samples 2,000 to 9,999, which the size check above guarantees are there, and stays
        // clear of both ends of the output.
        const std::span middle(out.data() + 2'000, 8'000);
        const double expected = 0.5 / device.format.channels;  // the silent channels count in the average
        EXPECT_NEAR(toneAmplitude(middle, 1'000), expected, expected * 0.02);
        // A tone shifted in pitch would lose amplitude at 1,000 Hz and could show up beside it.
        // For stereo the expected 0.25 allows less than 0.0025 here.
        EXPECT_LT(toneAmplitude(middle, 900), expected * 0.01);
        EXPECT_LT(toneAmplitude(middle, 1'100), expected * 0.01);
    }
}

TEST(SessionAudioConverter, PutsAClickWhereItsTimeFalls) {
    for (const auto& device : deviceFormats()) {
        SCOPED_TRACE(device.name);
        const std::size_t frames = device.format.rate;  // one second of silence
        // Falls between two output samples in both formats: at about 4,115.33 for 48 kHz and
        // 4,479.27 for 44.1 kHz. The check below therefore allows one sample either way.
        const std::size_t clickFrame = 12'346;
        std::vector<float> interleaved(frames * device.format.channels, 0.0F);
        // Sets every channel of the one frame, so averaging the channels does not weaken the
        // click.
        std::fill_n(interleaved.begin() + static_cast<std::ptrdiff_t>(clickFrame * device.format.channels),
                    device.format.channels, 1.0F);
        const double start = 50.0;
        const auto out = convertAll(device, interleaved, start);

        const double clickTime = start + static_cast<double>(clickFrame) / device.format.rate;
        // Compares magnitudes, so a negative peak counts as well. An empty output gives 0, which
        // is thousands of samples off and fails the check.
        const auto loudest = std::distance(out.begin(), std::max_element(out.begin(), out.end(), [](float a, float b) {
                                               return std::abs(a) < std::abs(b);
                                           }));
        EXPECT_LE(std::llabs(loudest - std::llround((clickTime - start) * 16'000)), 1);
    }
}

TEST(SessionAudioConverter, ASampleThatIsNoNumberBecomesSilenceBeforeTheFilter) {
    const auto& device = deviceFormats().back();
    auto interleaved = toneFrames(device.format, 1'000, 0.5F, 0.0, device.format.rate);
    // Spoils frames 100, 1,097, 2,094 and so on, NaN and infinity by turns, starting with NaN
    // because 100 / 997 is 0.
    for (std::size_t frame = 100; frame < interleaved.size(); frame += 997) {
        interleaved[frame] =
            (frame / 997) % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    }
    const auto out = convertAll(device, interleaved, 0.0);
    // all_of is true for an empty range, so without this an output of nothing would pass.
    ASSERT_FALSE(out.empty());
    // Any comparison with NaN is false, so one NaN in the output fails this as surely as a loud
    // sample. The limit leaves a little room above the tone's 0.5.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float sample) { return std::abs(sample) < 0.6F; }));
}

TEST(SessionAudioConverter, RefusesWhatItCannotPlaceOrRead) {
    const PcmFormat stereo{48'000, 2, {"front-left", "front-right"}};
    const PcmFormat mono{48'000, 1, {"mono"}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        PcmFormat created;
        double startTime;
        PcmFormat given;
        std::size_t floats;
        double time;
        bool refusedAtCreation;
    };
    // Each row has one thing wrong and the rest valid, so the refusal can be put down to that one
    // thing. The 480 mono floats are whole frames by themselves, for example, and 961 stereo
    // floats are 480 frames and one float over.
    const Case cases[] = {
        {"a start that is no time", stereo, nan, stereo, 960, 0.0, true},
        {"no rate", PcmFormat{0, 2, {}}, 0.0, stereo, 960, 0.0, true},
        {"no channels", PcmFormat{48'000, 0, {}}, 0.0, stereo, 960, 0.0, true},
        {"a map of another channel count", PcmFormat{48'000, 2, {"mono"}}, 0.0, stereo, 960, 0.0, true},
        {"a buffer of another format", stereo, 0.0, mono, 480, 0.0, false},
        {"a buffer at no time", stereo, 0.0, stereo, 960, std::numeric_limits<double>::infinity(), false},
        {"a buffer ending in half a frame", stereo, 0.0, stereo, 961, 0.0, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto converter = SessionAudioConverter::create(row.created, row.startTime);
        // Also makes sure that the rows meant for convert get a converter, so they cannot pass
        // through a refusal at creation.
        ASSERT_EQ(!converter, row.refusedAtCreation);
        if (!converter) {
            EXPECT_EQ(converter.error(), ConversionError{AudioCaptureError::invalidInputFormat()});
            continue;
        }
        const auto converted = converter->convert(std::vector<float>(row.floats, 0.1F), row.given, row.time);
        ASSERT_FALSE(converted);
        EXPECT_EQ(converted.error(), ConversionError{AudioCaptureError::invalidInputFormat()});
    }
}

}  // namespace
}  // namespace rizi::audio
