#pragma once

// The sound of one session from two sources at once, the microphone and what the computer plays
// (the default sink's monitor), handed to its owner as one stream of 16 kHz mono floats in which
// both are placed on the continuous clock and summed. It owns the two record streams, the
// start-up and health checks, pause, mute and stop, and decides which failure is reported when.
//
// Threads: a sample queue ("com.varnel.zudovadudod.session-audio") drains the streams' rings,
// converts, mixes, runs the watchdog and every callback; a control queue
// ("com.varnel.zudovadudod.capture-control") makes every sound-server call. The sample queue
// never takes the main loop's lock: the control queue holds it and later waits on the sample
// queue when it stops.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "audio/capture_errors.hpp"
#include "base/clock.hpp"
#include "base/result.hpp"
#include "base/task.hpp"

namespace rizi::audio {

class SessionAudioCapture final {
public:
    // All three are called on the capture's sample queue ("com.varnel.zudovadudod.session-audio"),
    // except diagnostics during configuration (control queue) and the start-up line (start's task).
    using SamplesHandler = std::function<void(std::span<const float> samples)>;  // 16 kHz mono; may be empty
    using ErrorHandler = std::function<void(const CaptureError& error)>;         // at most once
    using DiagnosticHandler = std::function<void(std::string_view line)>;

    // Opens nothing. `clock` drives the 12 s start-up deadline, its 0.1 s polls and the watchdog
    // (2 s period, 5 s silence), so tests can use FakeClock; audio time stamps always come from
    // the real continuous clock.
    SessionAudioCapture(Clock& clock, SamplesHandler onSamples, ErrorHandler onError, DiagnosticHandler onDiagnostic);
    ~SessionAudioCapture();  // stops synchronously if stop() was not awaited
    SessionAudioCapture(const SessionAudioCapture&) = delete;
    SessionAudioCapture& operator=(const SessionAudioCapture&) = delete;

    // Once per object. Returns when both sources deliver. `inputID` empty = the default source.
    // On failure or cancellation everything is released (as stop()) before it returns/rethrows
    // CancelledError.
    [[nodiscard]] Task<Result<void, CaptureError>> start(std::string inputID);
    void setPaused(bool paused);  // applied on the sample queue
    void setMuted(bool muted);
    // A source's input level for a meter, 0 to 1, as its newest fragments measured it (any
    // thread). Paused fragments are not measured; a muted microphone reads 0.
    [[nodiscard]] float inputLevel(SessionAudioSource source) const;
    // Releases streams, then flushes on the sample queue; every sample reached onSamples when it
    // returns. Never fails; safe twice and after a failure.
    [[nodiscard]] Task<void> stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace rizi::audio
