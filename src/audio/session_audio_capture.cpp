#include "audio/session_audio_capture.hpp"

#include <utility>

#include "audio/pulse_connection.hpp"

namespace rizi::audio {

struct SessionAudioCapture::State {
    Clock& clock;
    SamplesHandler onSamples;
    ErrorHandler onError;
    DiagnosticHandler onDiagnostic;
};

SessionAudioCapture::SessionAudioCapture(Clock& clock, SamplesHandler onSamples, ErrorHandler onError,
                                         DiagnosticHandler onDiagnostic)
    : state_(std::make_shared<State>(State{clock, std::move(onSamples), std::move(onError), std::move(onDiagnostic)})) {
}

SessionAudioCapture::~SessionAudioCapture() = default;

// Not built yet: no stream opens, so the start reports the microphone unreachable.
Task<Result<void, CaptureError>> SessionAudioCapture::start(std::string inputID) {
    (void)inputID;
    co_return fail(CaptureError(CaptureAccessIssue::microphone));
}

void SessionAudioCapture::setPaused(bool paused) {
    (void)paused;
}

void SessionAudioCapture::setMuted(bool muted) {
    (void)muted;
}

Task<void> SessionAudioCapture::stop() {
    co_return;
}

bool soundServerReachable() {
    return isSoundServerReachable();
}

}  // namespace rizi::audio
