/*
 * Runs the restart cycle as a state machine driven by timed checks. `beginRecovery` makes the
 * first attempt, and each attempt schedules one check that either finds it settled, makes the next
 * attempt or gives up. State and generation together decide whether a late check or confirmation
 * still counts.
 */
#include "audio/recording_interruption_recovery.hpp"

#include <utility>

namespace rizi::audio {

RecordingInterruptionRecovery::Schedule RecordingInterruptionRecovery::scheduleOn(Clock& clock, Executor& executor) {
    // The clock and the executor are held by reference and must outlive the schedule.
    return [&clock, &executor](double delay, Job action) {
        (void)clock.scheduleAfter(seconds(delay), executor, std::move(action));
    };
}

RecordingInterruptionRecovery::RecordingInterruptionRecovery(Actions actions) : actions_(std::move(actions)) {}

void RecordingInterruptionRecovery::captureStarted() {
    enter(RecordingCaptureState::recording);
}

void RecordingInterruptionRecovery::handleInterruption() {
    if (state_ == RecordingCaptureState::idle) return;
    // Voids the check of a restart under way; recovery then rests until `beginRecovery` is called.
    generation_ = Uuid::random();
    actions_.suspend();
    enter(RecordingCaptureState::interrupted);
}

void RecordingInterruptionRecovery::beginRecovery() {
    if (state_ != RecordingCaptureState::interrupted && state_ != RecordingCaptureState::failed) return;
    attempts_ = 0;
    enter(RecordingCaptureState::recovering);
    attemptRestart();
}

void RecordingInterruptionRecovery::confirmRestart(const Uuid& generation) {
    if (generation != generation_ || state_ != RecordingCaptureState::recovering) return;
    enter(RecordingCaptureState::recording);
}

void RecordingInterruptionRecovery::reset() {
    generation_ = Uuid::random();
    enter(RecordingCaptureState::idle);
}

void RecordingInterruptionRecovery::attemptRestart() {
    const Uuid generation = Uuid::random();
    // Stored before `restart` runs, so that a confirmation arriving during that call already
    // matches.
    generation_ = generation;
    ++attempts_;
    const bool started = actions_.restart(generation).hasValue();
    if (!started) actions_.suspend();
    actions_.schedule(started ? kStartedRestartCheckDelay : kFailedRestartCheckDelay,
                      [this, alive = lifetime_.watch(), generation] {
                          if (alive()) verifyRestart(generation);
                      });
}

// If all four restarts fail at once, they run at 0, 0.5, 1.0 and 1.5 s and the state becomes
// `failed` at 2.0 s. If all start but stay silent, they run at 0, 3, 6 and 9 s, and it fails at 12
// s.
void RecordingInterruptionRecovery::verifyRestart(const Uuid& generation) {
    if (generation != generation_ || state_ != RecordingCaptureState::recovering) return;
    if (attempts_ < kMostRestarts) {
        attemptRestart();
        return;
    }
    actions_.suspend();
    enter(RecordingCaptureState::failed);
}

void RecordingInterruptionRecovery::enter(RecordingCaptureState state) {
    // Set before the callback, so that an observer reading `state()` sees the new value.
    state_ = state;
    actions_.stateChanged(state);
}

}  // namespace rizi::audio
