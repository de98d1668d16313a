#pragma once

// Keeps a recording alive when its capture stops unexpectedly: suspends the broken capture,
// restarts it at most four times, waits for the first audio of each restart to confirm it, and
// publishes the capture's health through `stateChanged`.
//
// A restart that fails is checked again after 0.5 s, one that starts after 3.0 s; a check that
// finds the restart still unconfirmed tries again, and after the fourth it gives up (`failed`).
// Every attempt and every episode takes a new generation, so a check or a confirmation meant
// for an older one does nothing. Main thread only.
//
// Only a capture that announces itself through `captureStarted` is watched. The session capture
// does not: its failures end the chunk stream instead, and the recording service publishes
// `recording` itself, leaving this state `idle`, where an interruption is ignored.

#include <functional>

#include "audio/capture_errors.hpp"
#include "audio/recording_capture_state.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/job.hpp"
#include "base/lifetime.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"

namespace rizi::audio {

class RecordingInterruptionRecovery final {
public:
    // Runs `action` once after the delay, in seconds.
    using Schedule = std::function<void(double delay, Job action)>;

    struct Actions {
        std::function<void()> suspend;  // stops the broken capture
        // Builds and starts a new capture for that generation.
        std::function<Result<void, CaptureError>(const Uuid& generation)> restart;
        std::function<void(RecordingCaptureState)> stateChanged;
        Schedule schedule;
    };

    static constexpr double kFailedRestartCheckDelay = 0.5;
    static constexpr double kStartedRestartCheckDelay = 3.0;
    static constexpr int kMostRestarts = 4;

    // A schedule on `clock`'s timers whose actions run on `executor` (the main one).
    [[nodiscard]] static Schedule scheduleOn(Clock& clock, Executor& executor);

    explicit RecordingInterruptionRecovery(Actions actions);
    RecordingInterruptionRecovery(const RecordingInterruptionRecovery&) = delete;
    RecordingInterruptionRecovery& operator=(const RecordingInterruptionRecovery&) = delete;

    // A capture this recovery keeps alive is running.
    void captureStarted();
    // The capture stopped unexpectedly: ignored while idle, otherwise the capture is suspended
    // and the state becomes `interrupted`.
    void handleInterruption();
    // From `interrupted` or `failed`: a new recovery, its first restart at once.
    void beginRecovery();
    // The first audio of the restart of `generation` arrived.
    void confirmRestart(const Uuid& generation);
    // The recording stopped or its start failed: back to `idle`, pending checks void.
    void reset();

    [[nodiscard]] RecordingCaptureState state() const { return state_; }
    [[nodiscard]] const Uuid& generation() const { return generation_; }
    [[nodiscard]] int attempts() const { return attempts_; }

private:
    void attemptRestart();
    void verifyRestart(const Uuid& generation);
    void enter(RecordingCaptureState state);

    Actions actions_;
    RecordingCaptureState state_ = RecordingCaptureState::idle;
    Uuid generation_ = Uuid::random();
    int attempts_ = 0;
    Lifetime lifetime_;  // last: scheduled checks see it end first
};

}  // namespace rizi::audio
