#include "audio/session_audio_pipeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/audio_test_signals.hpp"

namespace rizi::audio {
namespace {

using testing::longestRunOfZeros;
using testing::toneAmplitude;
using testing::toneFrames;

const PcmFormat kComputerOutput{48'000, 2, {"front-left", "front-right"}};
const PcmFormat kRoomMicrophone{44'100, 1, {"mono"}};

// A pipeline and everything it hands out.
class PipelineRun {
public:
    // `seconds` of a tone from `source`, in 10 ms buffers from `startTime` on.
    void play(SessionAudioSource source, const PcmFormat& format, double frequency, double startTime, double seconds) {
        const std::size_t bufferFrames = format.rate / 100;
        const auto buffers = static_cast<std::size_t>(std::llround(seconds * 100));
        for (std::size_t index = 0; index < buffers; ++index) {
            const double time = startTime + static_cast<double>(index) / 100;
            const auto result =
                pipeline.acceptBuffer(source, toneFrames(format, frequency, 0.5F, time, bufferFrames), format, time);
            ASSERT_TRUE(result) << description(result.error());
        }
    }
    const std::vector<float>& flushed() {
        pipeline.flushPipeline();
        return out;
    }

    std::vector<float> out;
    SessionAudioPipeline pipeline{
        [this](std::span<const float> samples) { out.insert(out.end(), samples.begin(), samples.end()); }};
};

long long distanceFrom(std::size_t count, double seconds) {
    return std::llabs(static_cast<long long>(count) - std::llround(seconds * 16'000));
}

TEST(SessionAudioPipeline, AJumpOrAFormatChangeStartsAFreshConverterAndSmallJitterDoesNot) {
    struct Case {
        const char* name;
        SessionAudioSource source;
        PcmFormat second;  // the format of the second half second
        double jump;       // how much later than the first half's end it starts
        double outputSeconds;
        bool gapOfSilence;
    };
    const Case cases[] = {
        // The old converter hands back its tail and a new one starts at the new time, so the
        // jump stays in the output as silence.
        {"a jump of 0.06 s", SessionAudioSource::system, kComputerOutput, 0.06, 1.06, true},
        // The converter runs on: the second half follows the first directly.
        {"a jump of 0.04 s", SessionAudioSource::system, kComputerOutput, 0.04, 1.0, false},
        {"the microphone's format changes", SessionAudioSource::microphone, kRoomMicrophone, 0.0, 1.0, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PipelineRun run;
        run.play(row.source, kComputerOutput, 440, 10.0, 0.5);
        run.play(row.source, row.second, 440, 10.5 + row.jump, 0.5);
        const auto& out = run.flushed();
        EXPECT_LE(distanceFrom(out.size(), row.outputSeconds), 2);
        if (row.gapOfSilence) {
            EXPECT_LE(distanceFrom(longestRunOfZeros(out), row.jump), 2);
        } else {
            EXPECT_LE(longestRunOfZeros(out), 2U);
        }
    }
}

TEST(SessionAudioPipeline, AMutedMicrophoneAddsSilenceOfItsOwnLength) {
    const auto record = [](bool muted) {
        PipelineRun run;
        run.pipeline.setMuted(muted);
        for (int index = 0; index < 100; ++index) {
            const double time = 20.0 + index / 100.0;
            run.play(SessionAudioSource::microphone, kRoomMicrophone, 440, time, 0.01);
            run.play(SessionAudioSource::system, kComputerOutput, 1'000, time, 0.01);
        }
        return run.flushed();
    };
    const auto unmuted = record(false);
    const auto muted = record(true);
    ASSERT_EQ(muted.size(), unmuted.size());
    ASSERT_GE(muted.size(), 12'000U);
    // Half a second from the middle: whole cycles of both tones.
    const std::span mutedMiddle(muted.data() + 2'000, 8'000);
    const std::span unmutedMiddle(unmuted.data() + 2'000, 8'000);
    EXPECT_NEAR(toneAmplitude(unmutedMiddle, 440), 0.5, 0.01);
    EXPECT_LT(toneAmplitude(mutedMiddle, 440), 0.001);
    EXPECT_NEAR(toneAmplitude(mutedMiddle, 1'000), toneAmplitude(unmutedMiddle, 1'000), 0.001);
}

TEST(SessionAudioPipeline, APauseIsLeftOutOfTheStreamWithoutAGapOrSilence) {
    PipelineRun run;
    run.play(SessionAudioSource::system, kComputerOutput, 440, 30.0, 0.5);
    run.pipeline.setPaused(true);
    // The pause flushed first: the whole half second is out, nothing held back.
    EXPECT_LE(distanceFrom(run.out.size(), 0.5), 1);
    const std::size_t beforePause = run.out.size();
    run.play(SessionAudioSource::system, kComputerOutput, 440, 30.5, 30.0);
    EXPECT_EQ(run.out.size(), beforePause);

    run.pipeline.setPaused(false);
    run.play(SessionAudioSource::system, kComputerOutput, 440, 60.5, 0.5);
    const auto& out = run.flushed();
    EXPECT_LE(distanceFrom(out.size(), 1.0), 2);
    EXPECT_LE(longestRunOfZeros(out), 2U);
}

}  // namespace
}  // namespace rizi::audio
