/*
 * Checks how interface sounds are levelled, loaded and scheduled, with no sound device involved.
 * The levelling tests call the gain and loading functions directly, on shipped and on generated
 * WAV files. The scheduling tests run a real InterfaceSounds on a hand-driven executor and clock:
 * play() leaves a request on the executor, the test moves the clock, and draining the executor
 * lets logging players write into a shared OutputLog. No sound ends by itself there, so a test
 * ends one by taking its name out of the log's sounding set. The order of request, clock advance
 * and drain decides what a test proves.
 */
#include "ui_kit/interface_sounds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "support/temp_dir.hpp"
#include "ui_kit/wav_fixture.hpp"

namespace rizi::ui_kit {
namespace {

using Effect = InterfaceSounds::Effect;

// ---- Levelling ----------------------------------------------------------------------------------

TEST(InterfaceSoundLevelling, GainBringsEveryPeakToTheSameLevel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // A peak of 0.02 would need more than -1 dB and is capped; back sits 1 dB lower.
    const struct {
        float peak;
        Effect effect;
        // The target peak is 0.025, so a peak of 0.5 needs 0.025 / 0.5 = 0.05. A peak of 0.02
        // would need 1.25 and gets the cap of 10^(-1/20) = 0.8912509 instead; back multiplies by
        // that factor once more, which gives 0.7943282. Zero, negative and non-finite peaks must
        // give 0, so that no infinite or NaN gain reaches the samples.
        float gain;
    } cases[] = {
        {0.5f, Effect::recordOpen, 0.05f},    {0.02f, Effect::factTrash, 0.8912509f},
        {0.5f, Effect::back, 0.044562545f},   {0.02f, Effect::back, 0.7943282f},
        {0.0f, Effect::recordOpen, 0.0f},     {nan, Effect::recordOpen, 0.0f},
        {infinity, Effect::recordOpen, 0.0f}, {-0.5f, Effect::recordOpen, 0.0f},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.peak);
        EXPECT_NEAR(levelledGain(testCase.peak, testCase.effect), testCase.gain, 1e-6f);
    }
}

// Guards the sound files as much as the code: a file peaking below about 0.028 (0.025 / 0.8912509)
// would run into the gain cap, stay under the target and fail here. Replacing a shipped sound with
// a quieter one therefore needs a look at its peak.
TEST(InterfaceSoundLevelling, EveryShippedEffectPeaksAtTheSameLevel) {
    for (const Effect effect : InterfaceSounds::kAllEffects) {
        SCOPED_TRACE(std::string(InterfaceSounds::rawValue(effect)));
        const auto file = interfaceSoundsDirectory() / (std::string(InterfaceSounds::resourceName(effect)) + ".wav");
        const auto sound = loadLevelledSound(file, effect);
        ASSERT_TRUE(sound.has_value()) << file;
        const float target = effect == Effect::back ? kLevelledSoundPeak * kMaximumSoundGain : kLevelledSoundPeak;
        EXPECT_NEAR(*soundPeak(sound->clip) * sound->gain, target, 1e-6f);
    }
}

TEST(InterfaceSoundLevelling, RefusesFilesThatMustNeverPlay) {
    rizi::testing::TempDir folder;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto truncated = testing::toneWav(8'000, 800, 0.5f);
    // Cutting bytes off the finished file leaves its header promising more samples than follow.
    truncated.resize(truncated.size() - 10);
    const struct {
        std::string name;
        testing::Bytes bytes;
        // The length limit is inclusive and counted in frames: at 8,000 frames per second, 16,000
        // frames are exactly two seconds and play, while one frame more is refused.
        bool plays;
    } cases[] = {
        {"exactly two seconds", testing::toneWav(8'000, 16'000, 0.5f), true},
        {"longer than two seconds", testing::toneWav(8'000, 16'001, 0.5f), false},
        {"no frames", testing::toneWav(8'000, 0, 0.5f), false},
        {"silent", testing::toneWav(8'000, 800, 0.0f), false},
        {"not a number", testing::floatWav(1, 8'000, {0.1f, nan, 0.1f}), false},
        {"infinite", testing::floatWav(1, 8'000, {0.1f, std::numeric_limits<float>::infinity()}), false},
        {"truncated", truncated, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto file = folder / "sound.wav";
        // Every case overwrites the same path, so this also needs loadLevelledSound to read the
        // file afresh on each call.
        testing::writeFile(file, testCase.bytes);
        const auto sound = loadLevelledSound(file, Effect::recordOpen);
        EXPECT_EQ(sound.has_value(), testCase.plays);
        if (sound) {
            EXPECT_NEAR(sound->gain, 0.05f, 1e-6f);
        }
    }
}

TEST(InterfaceSoundEffects, RawValuesNameEachEffectOnce) {
    std::set<std::string_view> seen;
    for (const Effect effect : InterfaceSounds::kAllEffects) {
        EXPECT_EQ(InterfaceSounds::effectFromRawValue(InterfaceSounds::rawValue(effect)), effect);
        // The round trip alone would not name the culprit when two effects share a raw value; the
        // failed insert does.
        EXPECT_TRUE(seen.insert(InterfaceSounds::rawValue(effect)).second);
    }
    EXPECT_EQ(InterfaceSounds::effectFromRawValue("navigation-record"), Effect::recordOpen);
    EXPECT_EQ(InterfaceSounds::effectFromRawValue("fact-drop"), std::nullopt);
    EXPECT_EQ(InterfaceSounds::effectFromRawValue(""), std::nullopt);
}

// ---- Requests, coalescing and cutting off ----------------------------------------------------------

// What the players were asked to do, in order ("start fact-trash 0.05", "stop back"), and which
// of them are sounding until the test lets them finish.
struct OutputLog {
    std::vector<std::string> events;
    std::set<std::string> sounding;
    // When set, a start is still logged but reports failure and leaves nothing sounding.
    bool startsFail = false;

    [[nodiscard]] std::vector<std::string> starts() const {
        std::vector<std::string> result;
        for (const auto& event : events) {
            // The name begins after the 6 characters of "start " and runs to the next space: in
            // "start fact-trash 0.05" that space is at index 16, so 10 characters are taken.
            // Effect names must therefore contain no spaces.
            if (event.starts_with("start ")) result.push_back(event.substr(6, event.find(' ', 6) - 6));
        }
        return result;
    }
};

// Stands in for a real player and keeps its state in the shared log under its name. Two players
// with the same name would count as one, and the log has to outlive the player.
class LoggingPlayer final : public SoundPlayer {
public:
    LoggingPlayer(OutputLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    void setVolume(float volume) override { volume_ = volume; }
    bool start() override {
        // Logged before the failure check, so starts() counts attempts and not only the sounds
        // that began.
        log_.events.push_back("start " + name_ + " " + std::to_string(volume_));
        if (log_.startsFail) return false;
        log_.sounding.insert(name_);
        return true;
    }
    void stop() override {
        log_.events.push_back("stop " + name_);
        log_.sounding.erase(name_);
    }
    bool isPlaying() override { return log_.sounding.contains(name_); }

private:
    OutputLog& log_;
    std::string name_;
    float volume_ = 1;
};

class LoggingOutput final : public SoundOutput {
public:
    explicit LoggingOutput(OutputLog& log) : log_(log) {}
    // The clip is ignored because the tests recognise a sound by its name and the volume it was
    // given.
    std::unique_ptr<SoundPlayer> makePlayer(SoundClip, const std::string& name) override {
        return std::make_unique<LoggingPlayer>(log_, name);
    }

private:
    OutputLog& log_;
};

// An active player whose audio queue, output and clock the test drives. An empty folder means the
// program's own sounds.
std::unique_ptr<InterfaceSounds> makeSounds(ManualExecutor& audio, OutputLog& output, FakeClock& clock,
                                            std::filesystem::path soundsDirectory = {}) {
    InterfaceSounds::Environment environment;
    environment.audioQueue = &audio;
    environment.makeOutput = [&output](Executor&) { return std::make_unique<LoggingOutput>(output); };
    environment.soundsDirectory = std::move(soundsDirectory);
    environment.uptime = [&clock] { return clock.continuousNow(); };
    auto sounds = std::make_unique<InterfaceSounds>(std::move(environment));
    sounds->setApplicationActive(true);
    // Draining here also leaves the queue empty, which the pendingCount() checks rely on.
    audio.runUntilIdle();  // the preload
    return sounds;
}

class InterfaceSoundsTest : public ::testing::Test {
protected:
    // Requests `effect` and lets the audio queue take it `wait` later.
    void playAfter(Effect effect, Duration wait = Duration::zero()) {
        // The clock moves between the request and the drain, so `wait` is the request's age when
        // the queue reaches it. To space two sounds apart, advance the clock before calling this
        // instead.
        sounds->play(effect);
        clock.advance(wait);
        audio.runUntilIdle();
    }

    FakeClock clock;
    ManualExecutor audio;
    OutputLog output;
    // Declared last because its initialiser uses the three members above, and so that it is
    // destroyed before the log, clock and executor it refers to.
    std::unique_ptr<InterfaceSounds> sounds = makeSounds(audio, output, clock);
};

TEST_F(InterfaceSoundsTest, ABurstOfRequestsSoundsOnlyTheNewest) {
    sounds->play(Effect::recordOpen);
    sounds->play(Effect::back);
    sounds->play(Effect::cardExpand);
    EXPECT_EQ(audio.pendingCount(), 1u);  // one drain for the whole burst
    audio.runUntilIdle();
    EXPECT_EQ(output.starts(), std::vector<std::string>{"card-expand"});
}

// The age limit is exclusive: a request 0.1 s old is dropped, one 0.099 s old still plays.
TEST_F(InterfaceSoundsTest, ARequestThatWaitedTooLongIsDropped) {
    playAfter(Effect::factReorder, seconds(0.1));
    EXPECT_TRUE(output.starts().empty());
    playAfter(Effect::factReorder, seconds(0.099));
    EXPECT_EQ(output.starts(), std::vector<std::string>{"fact-reorder"});
}

// A navigation sound needs two things: enough time since the last one, and nothing sounding. 0.1 s
// after the first start is still too soon. At 0.2 s only the inserted fact-trash blocks it, since
// the same request at the same instant plays once that is cleared.
TEST_F(InterfaceSoundsTest, NavigationSoundsNeverPileUp) {
    playAfter(Effect::recordOpen);
    output.sounding.clear();  // finished early: only the gap holds the next one back
    clock.advance(seconds(0.1));
    playAfter(Effect::recordOpen);
    EXPECT_EQ(output.starts().size(), 1u);

    output.sounding.insert("fact-trash");  // anything still sounding holds it back too
    clock.advance(seconds(0.1));
    playAfter(Effect::back);
    EXPECT_EQ(output.starts().size(), 1u);

    output.sounding.clear();
    playAfter(Effect::back);
    EXPECT_EQ(output.starts(), (std::vector<std::string>{"navigation-record", "navigation-back"}));
}

// 0.01 s is well inside the gap that holds navigation sounds back, yet fact effects start at once.
// The last event must be the start, so the old sound is stopped before the new one begins, never
// after.
TEST_F(InterfaceSoundsTest, FactEffectsCutOffWhatIsSounding) {
    playAfter(Effect::recordOpen);
    clock.advance(seconds(0.01));
    output.events.clear();
    playAfter(Effect::factTrash);
    EXPECT_TRUE(output.sounding == std::set<std::string>{"fact-trash"});
    ASSERT_FALSE(output.events.empty());
    EXPECT_TRUE(output.events.back().starts_with("start fact-trash"));
    EXPECT_NE(std::find(output.events.begin(), output.events.end(), "stop navigation-record"), output.events.end());

    clock.advance(seconds(0.01));
    playAfter(Effect::factReorder);
    EXPECT_TRUE(output.sounding == std::set<std::string>{"fact-reorder"});
}

// Nothing ever marks the first sound as finished, so an empty sounding set proves that stopAll()
// stopped its player, while the missing fact-trash start proves that the queued request was
// withdrawn.
TEST_F(InterfaceSoundsTest, StopAllCancelsTheWaitingRequestAndSilencesTheRest) {
    playAfter(Effect::recordOpen);
    clock.advance(seconds(0.5));
    sounds->play(Effect::factTrash);
    sounds->stopAll();
    audio.runUntilIdle();
    EXPECT_EQ(output.starts(), std::vector<std::string>{"navigation-record"});
    EXPECT_TRUE(output.sounding.empty());

    playAfter(Effect::factTrash);  // later requests play as before
    EXPECT_EQ(output.starts().back(), "fact-trash");
}

TEST_F(InterfaceSoundsTest, NothingHappensWhileTheApplicationIsInactive) {
    sounds->setApplicationActive(false);
    sounds->play(Effect::factTrash);
    EXPECT_EQ(audio.pendingCount(), 0u);
    sounds->setApplicationActive(true);
    // 0.05 s stays under the 0.1 s age limit, so a request kept from the inactive time could not
    // have vanished merely by growing too old.
    clock.advance(seconds(0.05));
    playAfter(Effect::recordOpen);
    // The request made while inactive left nothing behind.
    EXPECT_EQ(output.starts(), std::vector<std::string>{"navigation-record"});
}

// The second request comes 0.01 s after the first, which the navigation gap would refuse had the
// first one sounded. A failed start must therefore not count as the latest navigation sound.
TEST_F(InterfaceSoundsTest, AStartThatFailedDoesNotHoldBackTheNext) {
    output.startsFail = true;
    playAfter(Effect::recordOpen);
    output.startsFail = false;
    clock.advance(seconds(0.01));
    playAfter(Effect::recordOpen);
    EXPECT_EQ(output.starts(), (std::vector<std::string>{"navigation-record", "navigation-record"}));
}

TEST(InterfaceSoundsFiles, ASilentFileIsLookedAtAgainUntilItCanPlay) {
    rizi::testing::TempDir folder;
    // The only file in the folder is navigation-record.wav, yet the test plays cardExpand: that
    // effect borrows this recording while its player keeps the name card-expand. The silent
    // version is refused at the preload and again at the first request, and neither refusal may be
    // remembered.
    testing::writeFile(folder / "navigation-record.wav", testing::toneWav(48'000, 4'800, 0.0f));
    FakeClock clock;
    ManualExecutor audio;
    OutputLog output;
    const auto sounds = makeSounds(audio, output, clock, folder.path());

    sounds->play(Effect::cardExpand);
    audio.runUntilIdle();
    EXPECT_TRUE(output.events.empty());  // nothing to play, and nothing kept

    testing::writeFile(folder / "navigation-record.wav", testing::toneWav(48'000, 4'800, 0.5f));
    clock.advance(seconds(1));
    sounds->play(Effect::cardExpand);
    audio.runUntilIdle();
    // std::to_string keeps six decimals, so both sides read 0.050000 and tiny float differences in
    // the gain do not matter.
    EXPECT_EQ(output.events, std::vector<std::string>{"start card-expand " + std::to_string(0.05f)});
}

}  // namespace
}  // namespace rizi::ui_kit
