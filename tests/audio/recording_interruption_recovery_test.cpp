/*
 * Drives one recovery object through interruptions on a fake clock, so its delays pass without
 * real waiting. The callbacks handed to it write suspensions, restart times, generations and state
 * changes into the fixture, and the tests compare those records with what the object reports. A
 * scenario begins with a started capture, an interruption and the beginning of recovery, in that
 * order. From there a test either advances the clock to let a check fall due, or confirms a
 * restart by its generation.
 */
#include "audio/recording_interruption_recovery.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace rizi::audio {
namespace {

using State = RecordingCaptureState;

class RecordingInterruptionRecoveryTest : public ::testing::Test {
protected:
    // No test runs `main` itself: with this link, advancing the clock is enough to carry out the
    // checks scheduled on it.
    RecordingInterruptionRecoveryTest() { clock.drive(main); }

    // Seconds on the continuous clock since the test began.
    double elapsed() const { return std::chrono::duration<double>(clock.continuousNow() - began).count(); }

    std::unique_ptr<RecordingInterruptionRecovery> makeRecovery() {
        return std::make_unique<RecordingInterruptionRecovery>(RecordingInterruptionRecovery::Actions{
            .suspend = [this] { ++suspends; },
            .restart = [this](const Uuid& generation) -> Result<void, CaptureError> {
                // Recorded before the outcome is chosen, so failed restarts are counted too.
                restarts.push_back(elapsed());
                generations.push_back(generation);
                if (restartFails) return fail(AudioCaptureError::couldNotStartEngine("no input"));
                return {};
            },
            .stateChanged = [this](State state) { states.push_back(state); },
            .schedule = RecordingInterruptionRecovery::scheduleOn(clock, main),
        });
    }

    // A watched capture broke and its recovery began: the first restart has just been made.
    void breakAndRecover() {
        recovery->captureStarted();
        recovery->handleInterruption();
        recovery->beginRecovery();
    }

    FakeClock clock;
    ManualExecutor main;
    // Must stay below `clock`, since members are initialized in declaration order and this reads
    // it.
    const ContinuousInstant began = clock.continuousNow();
    bool restartFails = false;
    int suspends = 0;
    std::vector<double> restarts;  // when each restart was made
    std::vector<Uuid> generations;
    std::vector<State> states;
    // Declared last so that it is destroyed first, while the members its callbacks write to still
    // exist.
    std::unique_ptr<RecordingInterruptionRecovery> recovery = makeRecovery();
};

TEST_F(RecordingInterruptionRecoveryTest, UnconfirmedRestartsGiveUpAfterTheFourth) {
    struct Case {
        bool restartFails;
        double checkDelay;
    };
    for (const Case testCase : {Case{true, 0.5}, Case{false, 3.0}}) {
        SCOPED_TRACE(testCase.restartFails ? "every restart fails" : "every restart starts but brings no audio");
        restartFails = testCase.restartFails;
        restarts.clear();
        states.clear();
        suspends = 0;
        // The clock runs on between cases: the second begins at 32 s, after the first case's 2 s
        // and the 30 s wait, so times are taken relative to this.
        const double start = elapsed();
        breakAndRecover();

        // Four restarts, each followed by one delay: failing ones come at 0, 0.5, 1 and 1.5 s and
        // give up at 2 s; silent ones come at 0, 3, 6 and 9 s and give up at 12 s.
        const std::chrono::milliseconds giveUp(static_cast<int>(4'000 * testCase.checkDelay));
        clock.advance(giveUp - std::chrono::milliseconds(1));
        EXPECT_EQ(recovery->state(), State::recovering);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(recovery->state(), State::failed);
        ASSERT_EQ(restarts.size(), 4U);
        for (std::size_t index = 0; index < restarts.size(); ++index) {
            EXPECT_NEAR(restarts[index] - start, static_cast<double>(index) * testCase.checkDelay, 1e-6);
        }
        // `recovering` appears once, because further restarts within a recovery report no new
        // state.
        EXPECT_EQ(states, (std::vector<State>{State::recording, State::interrupted, State::recovering, State::failed}));
        // The interruption, each failed restart, and the giving up suspend the capture.
        EXPECT_EQ(suspends, 1 + (testCase.restartFails ? 4 : 0) + 1);
        EXPECT_EQ(recovery->attempts(), 4);

        clock.advance(seconds(30));
        EXPECT_EQ(restarts.size(), 4U) << "nothing is pending once it failed";

        // A failed recovery can be begun again, counting afresh.
        recovery->beginRecovery();
        EXPECT_EQ(recovery->state(), State::recovering);
        EXPECT_EQ(recovery->attempts(), 1);
        // Voids the check of the restart just made, so that it can't fire in the next case, which
        // uses the same object.
        recovery->reset();
    }
}

TEST_F(RecordingInterruptionRecoveryTest, OnlyTheFirstAudioOfTheCurrentRestartConfirmsIt) {
    restartFails = true;
    breakAndRecover();
    clock.advance(seconds(0.5));  // the second restart
    ASSERT_EQ(generations.size(), 2U);

    recovery->confirmRestart(generations[0]);
    EXPECT_EQ(recovery->state(), State::recovering) << "an older attempt's audio";
    // Both restarts returned an error, yet this one is confirmed: the matching generation decides.
    recovery->confirmRestart(generations[1]);
    EXPECT_EQ(recovery->state(), State::recording);

    clock.advance(seconds(30));
    EXPECT_EQ(generations.size(), 2U) << "the pending check does nothing once confirmed";
    EXPECT_EQ(recovery->state(), State::recording);
}

TEST_F(RecordingInterruptionRecoveryTest, AStopDuringRecoveryVoidsWhatIsPendingAndLateAudio) {
    breakAndRecover();
    recovery->reset();
    EXPECT_EQ(states.back(), State::idle);
    // No newer restart has replaced this generation, so it is the reset alone that makes it stale.
    recovery->confirmRestart(generations.back());
    clock.advance(seconds(30));
    EXPECT_EQ(recovery->state(), State::idle);
    EXPECT_EQ(generations.size(), 1U);
}

TEST_F(RecordingInterruptionRecoveryTest, AnInterruptionWhileIdleChangesNothing) {
    recovery->handleInterruption();
    recovery->beginRecovery();
    EXPECT_EQ(recovery->state(), State::idle);
    EXPECT_EQ(suspends, 0);
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(restarts.empty());
}

TEST_F(RecordingInterruptionRecoveryTest, ACheckDueAfterTheRecoveryIsGoneDoesNothing) {
    breakAndRecover();
    // Destroys the object, unlike `recovery->reset()`, before the check due 3 s after the restart.
    recovery.reset();
    clock.advance(seconds(30));
    EXPECT_EQ(restarts.size(), 1U);
}

}  // namespace
}  // namespace rizi::audio
