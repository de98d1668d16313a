/*
 * Builds the sentences for capture failures, from the single error up to the `CaptureError` that
 * wraps it. Each wrapper visits its variant and asks the held failure for its text, so a sentence
 * is composed from the inside out. The raw names come from enum tables, and the fixed domain
 * errors pair a code with a message.
 */
#include "audio/capture_errors.hpp"

#include <type_traits>

#include "base/enum_table.hpp"

namespace rizi::audio {
namespace {

// These names also open the sentences of `SessionAudioFailure`, so changing one changes what users
// read.
constexpr auto kCaptureSourceNames = enumTable<SessionAudioSource>({
    {SessionAudioSource::microphone, "Microphone"},
    {SessionAudioSource::system, "Computer audio"},
});

constexpr auto kCaptureAccessIssueNames = enumTable<CaptureAccessIssue>({
    {CaptureAccessIssue::microphone, "microphone"},
    {CaptureAccessIssue::systemAudio, "systemAudio"},
});

}  // namespace

// Only the first four kinds use `detail_`: a purpose goes inside the sentence, a cause goes at its
// end.
std::string AudioCaptureError::description() const {
    switch (kind_) {
        case Kind::couldNotCreateFormat:
            return "Could not create the " + detail_ + " audio format.";
        case Kind::couldNotCreateConverter:
            return "Could not create the " + detail_ + " audio converter.";
        case Kind::couldNotCreateRecordingFile:
            return "Could not create the recording file: " + detail_;
        case Kind::couldNotStartEngine:
            return "Could not start the microphone: " + detail_;
        case Kind::alreadyRecording:
            return "Audio capture is already running.";
        case Kind::microphonePermissionDenied:
            return "Microphone permission is required to record a session.";
        case Kind::invalidInputFormat:
            return "The selected microphone did not provide a valid audio format.";
        case Kind::transcriptionOverloaded:
            return "Transcription could not keep up with the audio on this computer. The session stopped; text "
                   "already transcribed has been preserved. Close other demanding apps before starting another "
                   "session.";
    }
    // Reached only by a value outside the enum. With no `default` above, compilers can warn when a
    // new kind lacks its sentence.
    return {};
}

std::string_view rawValue(SessionAudioSource source) {
    return kCaptureSourceNames.toRaw(source);
}

// A failed resample with status 0 reads "Audio diagnostic D2: stage=resample; status=0; " and then
// the format text.
std::string MicrophoneDiagnosticError::description() const {
    return "Audio diagnostic D2: stage=" + stage + "; status=" + std::to_string(status) + "; " + format;
}

std::string SessionAudioFailure::description() const {
    const std::string name(rawValue(source));
    const auto* captureError = std::get_if<AudioCaptureError>(&underlying);
    // This kind's own sentence speaks of the selected microphone, which would be wrong for
    // computer audio, so the source's name is put in a sentence of its own.
    if (captureError != nullptr && captureError->kind() == AudioCaptureError::Kind::invalidInputFormat) {
        return name + " capture received an audio format it could not process.";
    }
    // For example, a microphone failure over `couldNotCreateFormat("session")` gives "Microphone
    // capture failed. Could not create the session audio format." Every alternative of `Cause`
    // must have a `description()`.
    return name + " capture failed. " + std::visit([](const auto& cause) { return cause.description(); }, underlying);
}

std::string_view rawValue(CaptureAccessIssue issue) {
    return kCaptureAccessIssueNames.toRaw(issue);
}

std::string description(CaptureAccessIssue issue) {
    switch (issue) {
        case CaptureAccessIssue::microphone:
            return "Rizi Divirur needs your microphone to transcribe your voice. The sound server could not be "
                   "reached. Make sure PulseAudio or PipeWire is running, then try again.";
        case CaptureAccessIssue::systemAudio:
            return "Computer audio could not start. Check that an output device is selected in your sound settings, "
                   "then try again.";
    }
    return {};
}

AudioDomainError AudioDomainError::selectedMicrophoneUnavailable() {
    return {1, "The selected microphone is unavailable. Choose System Default in Settings or reconnect it."};
}

// Shares code 1 with the error above but not its text, and equality compares both, so the two are
// not equal.
AudioDomainError AudioDomainError::selectedInputUnavailable() {
    return {1, "The selected microphone is unavailable. Choose System Default or reconnect it."};
}

AudioDomainError AudioDomainError::microphoneNotDelivering() {
    return {4,
            "The microphone is not delivering audio. Check the selected input in Settings or reconnect it, then try "
            "again."};
}

// Code 4 is shared by three errors; the code alone does not tell a silent source from a
// disconnected microphone.
AudioDomainError AudioDomainError::captureStoppedReceivingSamples() {
    return {4,
            "Audio capture stopped receiving samples. Check the microphone and the computer's audio output, "
            "reconnect your audio device, and start a new session. Your existing transcript is kept."};
}

AudioDomainError AudioDomainError::microphoneDisconnected() {
    return {4,
            "The microphone disconnected or stopped. Reconnect it and start a new session. Your existing transcript "
            "is kept."};
}

AudioDomainError AudioDomainError::audioOutputChanged() {
    return {5,
            "The computer's audio output changed. Start a new session to use the new device. Your existing "
            "transcript is kept."};
}

std::string description(const ConversionError& error) {
    return std::visit([](const auto& cause) { return cause.description(); }, error);
}

// Looks only at the outermost failure. An `AudioCaptureError` inside a `SessionAudioFailure` does
// not match, so `is(invalidInputFormat)` is false for a source that failed with that kind.
bool CaptureError::is(AudioCaptureError::Kind kind) const {
    const auto* error = as<AudioCaptureError>();
    return error != nullptr && error->kind() == kind;
}

std::string CaptureError::description() const {
    return std::visit(
        [](const auto& cause) -> std::string {
            // `CaptureAccessIssue` is an enum without member functions, so the branch must be
            // chosen at compile time; with a plain `if` the other call would not compile.
            if constexpr (std::is_same_v<std::decay_t<decltype(cause)>, CaptureAccessIssue>) {
                // The qualifier is needed: inside this class a bare `description` finds the
                // member, which takes no argument.
                return audio::description(cause);
            } else {
                return cause.description();
            }
        },
        cause_);
}

}  // namespace rizi::audio
