/*
 * Pins down the exact wording of capture failures and the ways callers can tell them apart.
 * `CaptureError` wraps several unrelated failure types in one value; the first test reads each
 * through `description()`, and the second uses `is`, `as` and equality, which need no text. The
 * expected strings are written out in full, so a change of wording has to be made here too.
 */
#include "audio/capture_errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rizi::audio {
namespace {

// Two channels of 32 bits give the 8 bytes per frame. The text is passed in as a diagnostic's
// detail and expected back unchanged at the end of its description.
constexpr auto kStereoFormat =
    "format=float32le rate=48000.0 channels=2 bits=32 bytes/frame=8 layout=front-left,front-right";

TEST(CaptureError, EveryFailureReadsAsUsersSeeIt) {
    struct Case {
        CaptureError error;
        std::string text;
        // Compared only in rows that hold an `AudioDomainError`; such a row left without a code
        // would be checked against 0.
        int code = 0;  // of the failures users see as they are
    };
    using Error = AudioCaptureError;
    // Each row converts its failure to `CaptureError` implicitly. A `SessionAudioFailure` puts its
    // source in front of the cause's own description: system audio with
    // `couldNotCreateConverter("session")` reads "Computer audio capture failed." and then "Could
    // not create the session audio converter." A diagnostic prints its stage, status and detail in
    // that order, and a status of 0 is still printed.
    const std::vector<Case> cases = {
        {Error::couldNotCreateFormat("session"), "Could not create the session audio format."},
        {Error::couldNotCreateConverter("transcription"), "Could not create the transcription audio converter."},
        {Error::couldNotCreateRecordingFile("No space left on device"),
         "Could not create the recording file: No space left on device"},
        {Error::couldNotStartEngine("Connection refused"), "Could not start the microphone: Connection refused"},
        {Error::alreadyRecording(), "Audio capture is already running."},
        {Error::microphonePermissionDenied(), "Microphone permission is required to record a session."},
        {Error::invalidInputFormat(), "The selected microphone did not provide a valid audio format."},
        {Error::transcriptionOverloaded(),
         "Transcription could not keep up with the audio on this computer. The session stopped; text already "
         "transcribed has been preserved. Close other demanding apps before starting another session."},
        // A format the capture could not process hides its cause; every other cause is appended,
        // another case of the same enumeration included.
        {SessionAudioFailure{SessionAudioSource::system, Error::invalidInputFormat()},
         "Computer audio capture received an audio format it could not process."},
        {SessionAudioFailure{SessionAudioSource::microphone, Error::invalidInputFormat()},
         "Microphone capture received an audio format it could not process."},
        {SessionAudioFailure{SessionAudioSource::system, Error::couldNotCreateConverter("session")},
         "Computer audio capture failed. Could not create the session audio converter."},
        {SessionAudioFailure{SessionAudioSource::system, AudioPlatformError{"resampler: out of memory"}},
         "Computer audio capture failed. resampler: out of memory"},
        {SessionAudioFailure{
             SessionAudioSource::microphone,
             MicrophoneDiagnosticError{std::string(microphone_stage::kPcmBufferCopy), -3, kStereoFormat}},
         std::string("Microphone capture failed. Audio diagnostic D2: stage=pcm-buffer-copy; status=-3; ") +
             kStereoFormat},
        {SessionAudioFailure{SessionAudioSource::microphone,
                             MicrophoneDiagnosticError{std::string(microphone_stage::kSessionConfiguration), 0,
                                                       std::string(microphone_stage::kInputOrOutputNotAdded)}},
         "Microphone capture failed. Audio diagnostic D2: stage=session-configuration; status=0; Input or output "
         "could not be added"},
        {CaptureAccessIssue::microphone,
         "Rizi Divirur needs your microphone to transcribe your voice. The sound server could not be reached. Make "
         "sure PulseAudio or PipeWire is running, then try again."},
        {CaptureAccessIssue::systemAudio,
         "Computer audio could not start. Check that an output device is selected in your sound settings, then try "
         "again."},
        {AudioDomainError::selectedMicrophoneUnavailable(),
         "The selected microphone is unavailable. Choose System Default in Settings or reconnect it.", 1},
        {AudioDomainError::selectedInputUnavailable(),
         "The selected microphone is unavailable. Choose System Default or reconnect it.", 1},
        {AudioDomainError::microphoneNotDelivering(),
         "The microphone is not delivering audio. Check the selected input in Settings or reconnect it, then try "
         "again.",
         4},
        {AudioDomainError::captureStoppedReceivingSamples(),
         "Audio capture stopped receiving samples. Check the microphone and the computer's audio output, reconnect "
         "your audio device, and start a new session. Your existing transcript is kept.",
         4},
        {AudioDomainError::microphoneDisconnected(),
         "The microphone disconnected or stopped. Reconnect it and start a new session. Your existing transcript is "
         "kept.",
         4},
        {AudioDomainError::audioOutputChanged(),
         "The computer's audio output changed. Start a new session to use the new device. Your existing transcript "
         "is kept.",
         5},
    };
    for (const auto& [error, text, code] : cases) {
        // EXPECT rather than ASSERT, so one wrong text does not hide the rows after it.
        EXPECT_EQ(error.description(), text);
        // `as` gives a null pointer when the error holds another type, which leaves the other rows
        // out of the code check.
        if (const auto* domainError = error.as<AudioDomainError>()) {
            // The text is added to the message because a code does not single out a row: 1 stands
            // in two of them and 4 in three.
            EXPECT_EQ(domainError->code, code) << text;
        }
    }
}

TEST(CaptureError, CallersTellTheKindsApartWithoutReadingTheText) {
    // The declared type forces the conversion, so the checks below go through the wrapper and not
    // the bare `AudioCaptureError`.
    const CaptureError overloaded = AudioCaptureError::transcriptionOverloaded();
    EXPECT_TRUE(overloaded.is(AudioCaptureError::Kind::transcriptionOverloaded));
    EXPECT_FALSE(overloaded.is(AudioCaptureError::Kind::alreadyRecording));
    // Asking for a type that is not held is an ordinary question answered with null, so callers
    // can try one type after another.
    EXPECT_EQ(overloaded.as<AudioDomainError>(), nullptr);

    const CaptureError access = CaptureAccessIssue::systemAudio;
    // This must stop the test on null, since the next check dereferences the same result.
    ASSERT_NE(access.as<CaptureAccessIssue>(), nullptr);
    EXPECT_EQ(rawValue(*access.as<CaptureAccessIssue>()), "systemAudio");
    // `is` takes a kind of `AudioCaptureError` and simply answers false when the wrapper holds a
    // different type.
    EXPECT_FALSE(access.is(AudioCaptureError::Kind::transcriptionOverloaded));
    // Two wrappers built separately are equal when they hold the same type and value, so equality
    // does not depend on which object was wrapped.
    EXPECT_EQ(access, CaptureError(CaptureAccessIssue::systemAudio));
    EXPECT_NE(access, CaptureError(CaptureAccessIssue::microphone));

    // A payload is part of the value: two converters for different purposes differ.
    EXPECT_NE(CaptureError(AudioCaptureError::couldNotCreateConverter("session")),
              CaptureError(AudioCaptureError::couldNotCreateConverter("transcription")));
}

}  // namespace
}  // namespace rizi::audio
