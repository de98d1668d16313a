#include "audio/input_level_meter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rizi::audio {
namespace {

// `frames` frames of `channels` channels, every channel 0 holding `first`, the others `others`.
std::vector<float> steadyFrames(std::size_t frames, std::size_t channels, float first, float others = 0.0F) {
    std::vector<float> interleaved(frames * channels, others);
    for (std::size_t at = 0; at < interleaved.size(); at += channels) interleaved[at] = first;
    return interleaved;
}

float decibelsToAmplitude(double decibels) {
    return static_cast<float>(std::pow(10.0, decibels / 20.0));
}

TEST(InputLevelMeter, ReadsTheDecibelScaleWithItsSmoothing) {
    struct Case {
        const char* name;
        double decibels;
        float expected;  // the first reading from a meter at rest
    };
    const Case cases[] = {
        {"full scale", 0.0, 0.9F},
        {"-3 dBFS is the top of the scale", -3.0, 0.9F},
        {"-19 dBFS is half way", -19.0, 0.45F},
        {"-35 dBFS is the bottom", -35.0, 0.0F},
        {"quieter still", -60.0, 0.0F},
    };
    for (const Case& c : cases) {
        InputLevelMeter meter("test");
        meter.add(steadyFrames(InputLevelMeter::kFramesPerReading, 1, decibelsToAmplitude(c.decibels)), 1);
        EXPECT_NEAR(meter.level(), c.expected, 1e-3) << c.name;
    }
    // Digital silence is no number on the scale but its floor.
    InputLevelMeter silent("test");
    silent.add(steadyFrames(InputLevelMeter::kFramesPerReading, 1, 0.0F), 1);
    EXPECT_EQ(silent.level(), 0.0F);
}

TEST(InputLevelMeter, ASteadyLoudInputConvergesToOneAndSilenceFallsToATenth) {
    InputLevelMeter meter("test");
    for (int reading = 0; reading < 8; ++reading) {
        meter.add(steadyFrames(InputLevelMeter::kFramesPerReading, 1, decibelsToAmplitude(-3.0)), 1);
    }
    EXPECT_NEAR(meter.level(), 1.0F, 1e-6);
    const float loud = meter.level();
    meter.add(steadyFrames(InputLevelMeter::kFramesPerReading, 1, decibelsToAmplitude(-40.0)), 1);
    EXPECT_NEAR(meter.level(), loud * 0.1F, 1e-6);
}

TEST(InputLevelMeter, ReadsChannelZeroOnceEach4096FramesHoweverTheyArrive) {
    InputLevelMeter meter("test");
    // Ten-millisecond fragments of a stereo source whose second channel alone is loud: nothing.
    const auto quietLeft = steadyFrames(480, 2, 0.0F, 0.9F);
    for (int fragment = 0; fragment < 20; ++fragment) meter.add(quietLeft, 2);
    EXPECT_EQ(meter.level(), 0.0F) << "only channel 0 is metered";

    // A reading waits for its 4096th frame, across fragments.
    InputLevelMeter split("test");
    const auto loud = steadyFrames(1000, 2, 0.9F);
    for (int fragment = 0; fragment < 4; ++fragment) split.add(loud, 2);
    EXPECT_EQ(split.level(), 0.0F) << "4000 frames make no reading yet";
    split.add(loud, 2);
    EXPECT_NEAR(split.level(), 0.9F, 1e-3);
}

TEST(InputLevelMeter, SilencingDropsTheLevelAndItsSmoothingAtOnce) {
    InputLevelMeter meter("test");
    meter.add(steadyFrames(InputLevelMeter::kFramesPerReading, 1, 1.0F), 1);
    meter.add(steadyFrames(InputLevelMeter::kFramesPerReading / 2, 1, 1.0F), 1);
    meter.silence();
    EXPECT_EQ(meter.level(), 0.0F);
    // Nothing of before the silence carries over: neither the smoothing nor the half reading.
    meter.add(steadyFrames(InputLevelMeter::kFramesPerReading / 2, 1, 1.0F), 1);
    EXPECT_EQ(meter.level(), 0.0F);
    meter.add(steadyFrames(InputLevelMeter::kFramesPerReading / 2, 1, 1.0F), 1);
    EXPECT_NEAR(meter.level(), 0.9F, 1e-6);
}

}  // namespace
}  // namespace rizi::audio
