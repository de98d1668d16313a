#pragma once

// The ways audio capture fails, each with the sentence the workspace shows. The session capture,
// its conversion and the recording service report every failure as one of these; the recording
// service passes them on unchanged (from its start, or as the end of its chunk stream) inside
// one `CaptureError`. Callers branch on the kind, never on the text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace rizi::audio {

class AudioCaptureError final {
public:
    enum class Kind {
        couldNotCreateFormat,
        couldNotCreateConverter,
        couldNotCreateRecordingFile,  // kept for completeness: nothing writes a recording file
        couldNotStartEngine,
        alreadyRecording,
        microphonePermissionDenied,
        invalidInputFormat,
        transcriptionOverloaded,
    };

    // `purpose` names what the format or converter was for: "session", "transcription", "recording".
    static AudioCaptureError couldNotCreateFormat(std::string purpose) {
        return {Kind::couldNotCreateFormat, std::move(purpose)};
    }
    static AudioCaptureError couldNotCreateConverter(std::string purpose) {
        return {Kind::couldNotCreateConverter, std::move(purpose)};
    }
    // `cause` is the description of what went wrong underneath.
    static AudioCaptureError couldNotCreateRecordingFile(std::string cause) {
        return {Kind::couldNotCreateRecordingFile, std::move(cause)};
    }
    static AudioCaptureError couldNotStartEngine(std::string cause) {
        return {Kind::couldNotStartEngine, std::move(cause)};
    }
    static AudioCaptureError alreadyRecording() { return {Kind::alreadyRecording, {}}; }
    static AudioCaptureError microphonePermissionDenied() { return {Kind::microphonePermissionDenied, {}}; }
    static AudioCaptureError invalidInputFormat() { return {Kind::invalidInputFormat, {}}; }
    static AudioCaptureError transcriptionOverloaded() { return {Kind::transcriptionOverloaded, {}}; }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::string description() const;

    friend bool operator==(const AudioCaptureError&, const AudioCaptureError&) = default;

private:
    AudioCaptureError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;  // the purpose or the cause
};

// The two sources of a session. The raw value also names the source inside messages.
enum class SessionAudioSource { microphone, system };
[[nodiscard]] std::string_view rawValue(SessionAudioSource source);  // "Microphone", "Computer audio"

// A microphone failure with the stage it happened in, the sound server's status (or 0) and the
// buffer's format. Always reaches users wrapped in a `SessionAudioFailure` of the microphone.
struct MicrophoneDiagnosticError {
    std::string stage;
    std::int64_t status = 0;
    std::string format;

    [[nodiscard]] std::string description() const;
    friend bool operator==(const MicrophoneDiagnosticError&, const MicrophoneDiagnosticError&) = default;
};

// The stages a microphone diagnostic names.
namespace microphone_stage {
inline constexpr std::string_view kSessionConfiguration = "session-configuration";
inline constexpr std::string_view kFormatDescription = "format-description";
inline constexpr std::string_view kPcmBufferAllocation = "pcm-buffer-allocation";
inline constexpr std::string_view kPcmBufferCopy = "pcm-buffer-copy";
inline constexpr std::string_view kSynchronizationClock = "synchronization-clock";
inline constexpr std::string_view kResample = "resample";
// The format text of a session-configuration failure.
inline constexpr std::string_view kInputOrOutputNotAdded = "Input or output could not be added";
}  // namespace microphone_stage

// A failure the sound server or the resampler reported, in its own words.
struct AudioPlatformError {
    std::string message;

    [[nodiscard]] std::string description() const { return message; }
    friend bool operator==(const AudioPlatformError&, const AudioPlatformError&) = default;
};

// What converting a source's samples can raise: a format or converter that could not be made, a
// format that cannot be processed, or the resampler's own words.
using ConversionError = std::variant<AudioCaptureError, AudioPlatformError>;
[[nodiscard]] std::string description(const ConversionError& error);

// One source of the session capture failed.
struct SessionAudioFailure {
    using Cause = std::variant<AudioCaptureError, MicrophoneDiagnosticError, AudioPlatformError>;

    SessionAudioSource source = SessionAudioSource::microphone;
    Cause underlying;

    // A format the capture could not process reads as such, with nothing of the cause; any other
    // cause follows "<source> capture failed. ".
    [[nodiscard]] std::string description() const;
    friend bool operator==(const SessionAudioFailure&, const SessionAudioFailure&) = default;
};

// The capture could not reach what it needs: the microphone (the sound server) or the computer's
// audio output. Two issues are equal when their cases are.
enum class CaptureAccessIssue { microphone, systemAudio };
[[nodiscard]] std::string_view rawValue(CaptureAccessIssue issue);  // the case's name
[[nodiscard]] std::string description(CaptureAccessIssue issue);

// A failure users see as it is, with a code that says which: 1 the chosen microphone is
// unavailable, 4 a source stopped or never started delivering, 5 the computer's audio output
// changed during a session.
struct AudioDomainError {
    int code = 0;
    std::string message;

    static AudioDomainError selectedMicrophoneUnavailable();   // while the capture is configured
    static AudioDomainError selectedInputUnavailable();        // when an input is selected by itself
    static AudioDomainError microphoneNotDelivering();         // only the computer's audio started
    static AudioDomainError captureStoppedReceivingSamples();  // a source fell silent
    static AudioDomainError microphoneDisconnected();
    static AudioDomainError audioOutputChanged();

    [[nodiscard]] std::string description() const { return message; }
    friend bool operator==(const AudioDomainError&, const AudioDomainError&) = default;
};

// Every failure of audio capture, as the recording service hands it on.
class CaptureError final {
public:
    using Cause = std::variant<AudioCaptureError, SessionAudioFailure, CaptureAccessIssue, AudioDomainError>;

    // Implicit: each failure is a capture error as it stands.
    CaptureError(AudioCaptureError error) : cause_(std::move(error)) {}
    CaptureError(SessionAudioFailure failure) : cause_(std::move(failure)) {}
    CaptureError(CaptureAccessIssue issue) : cause_(issue) {}
    CaptureError(AudioDomainError error) : cause_(std::move(error)) {}

    [[nodiscard]] const Cause& cause() const { return cause_; }
    // The failure when it is of kind T, else nullptr.
    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&cause_);
    }
    // True for that case of `AudioCaptureError` (for example `transcriptionOverloaded`).
    [[nodiscard]] bool is(AudioCaptureError::Kind kind) const;
    [[nodiscard]] std::string description() const;

    friend bool operator==(const CaptureError&, const CaptureError&) = default;

private:
    Cause cause_;
};

}  // namespace rizi::audio
