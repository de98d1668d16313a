#include "ui_kit/pulse_sound_output.hpp"

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/executor.hpp"
#include "base/log.hpp"
#include "support/temp_dir.hpp"
#include "ui_kit/interface_sounds.hpp"

namespace rizi::ui_kit {
namespace {

TEST(PulseAudioSoundOutput, WithoutAServerSoundsAreDroppedAndTheFailureLoggedOnce) {
    std::vector<std::string> lines;
    const auto previous =
        log::setSinkForTesting([&lines](log::Level, std::string_view line) { lines.emplace_back(line); });
    {
        rizi::testing::TempDir folder;
        ManualExecutor queue;
        PulseAudioSoundOutput output(queue, "unix:" + (folder / "no-server").string());
        auto player = output.makePlayer(SoundClip{48'000, 1, std::vector<float>(480, 0.5f)}, "card-expand");
        ASSERT_NE(player, nullptr);  // the sound is kept for when a server appears
        EXPECT_FALSE(player->start());
        EXPECT_FALSE(player->start());
        EXPECT_FALSE(player->isPlaying());
        player->stop();
    }
    log::setSinkForTesting(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("category=InterfaceSounds"), std::string::npos);
}

// ---- Through a real sound server ------------------------------------------------------------------
// tests/support/with_pulseaudio.sh starts a private server with a null sink and names the sink.

struct SimpleDeleter {
    void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};

std::size_t sinkInputCount() {
    std::unique_ptr<FILE, int (*)(FILE*)> listing(::popen("pactl list short sink-inputs", "r"), ::pclose);
    if (!listing) return 0;
    std::size_t count = 0;
    for (int character = 0; (character = std::fgetc(listing.get())) != EOF;) count += character == '\n';
    return count;
}

TEST(InterfaceSoundsPlayback, AnEffectReachesTheSoundServerAtTheLevelledPeakAndLetsGo) {
    const char* sink = std::getenv("RIZI_TEST_SOUND_SINK");
    if (!sink) GTEST_SKIP() << "needs the private sound server of tests/support/with_pulseaudio.sh";

    // Record what the sink plays, 10 ms at a time.
    constexpr std::uint32_t kRate = 48'000;
    constexpr std::size_t kChunk = kRate / 100;
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kRate, 1};
    const pa_buffer_attr attributes{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                    static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                    static_cast<std::uint32_t>(kChunk * sizeof(float))};
    int error = 0;
    const std::string monitor = std::string(sink) + ".monitor";
    std::unique_ptr<pa_simple, SimpleDeleter> recorder(pa_simple_new(
        nullptr, "rizi-test", PA_STREAM_RECORD, monitor.c_str(), "monitor", &format, nullptr, &attributes, &error));
    ASSERT_NE(recorder, nullptr) << pa_strerror(error);

    // The program's own player: its own audio queue, the sound server, the shipped sounds. Time
    // stands still so a slow machine cannot age the request out.
    InterfaceSounds::Environment environment;
    const ContinuousInstant start = ContinuousClock::now();
    environment.uptime = [start] { return start; };
    InterfaceSounds sounds(std::move(environment));
    sounds.setApplicationActive(true);
    sounds.play(InterfaceSounds::Effect::recordOpen);

    // Listen for up to 5 s of sink output: the sound, then silence with its stream released.
    float peak = 0;
    std::size_t soundingChunks = 0;
    bool released = false;
    std::vector<float> chunk(kChunk);
    for (int index = 0; index < 500 && !released; ++index) {
        ASSERT_EQ(pa_simple_read(recorder.get(), chunk.data(), chunk.size() * sizeof(float), &error), 0)
            << pa_strerror(error);
        float chunkPeak = 0;
        for (const float sample : chunk) chunkPeak = std::max(chunkPeak, std::fabs(sample));
        peak = std::max(peak, chunkPeak);
        if (chunkPeak > 0.001f) ++soundingChunks;
        released = soundingChunks > 0 && chunkPeak == 0 && sinkInputCount() == 0;
    }
    EXPECT_GT(soundingChunks, 0u) << "nothing reached the sink";
    // The sink resamples (48 kHz to its own rate and back) and stores 16-bit samples.
    EXPECT_NEAR(peak, kLevelledSoundPeak, 0.0015f);
    EXPECT_TRUE(released) << "the finished sound's stream was never let go";
}

}  // namespace
}  // namespace rizi::ui_kit
