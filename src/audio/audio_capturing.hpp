#pragma once

// What the workspace asks of the recording of a session's audio: `AudioCaptureService`
// implements it and the workspace, above, is handed it. Main executor only.

#include <cstdint>

#include "audio/capture_errors.hpp"
#include "audio/inference_chunk_stream.hpp"
#include "audio/recording_capture_state.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"

namespace rizi::audio {

// What a recording's meter shows, each 0 to 1: the microphone and the computer's own audio. Read
// whenever the meter draws; no `changed` fires for them.
struct InputLevels {
    float microphone = 0.0F;
    float computerAudio = 0.0F;
};

class AudioCapturing {
public:
    virtual ~AudioCapturing() = default;

    // Fires after any of the values below changed.
    Signal<> changed;
    [[nodiscard]] virtual bool isRecording() const = 0;
    // Whether recording is allowed now (the sound server answers); asked again on every call.
    [[nodiscard]] virtual Task<bool> requestMicrophonePermissionIfNeeded() = 0;
    // The new recording's chunk stream once the capture delivers, or why it could not start.
    [[nodiscard]] virtual Task<Result<ChunkStreamPtr, CaptureError>> startRecording() = 0;
    // Stops capturing; the chunk stream ends after its last chunk a little later.
    virtual void stopRecording() = 0;
    // Stops capturing and ends the chunk stream after its last chunk; done when both are. Nothing
    // is written to disk.
    [[nodiscard]] virtual Task<void> finishRecording() = 0;
    virtual void setInputMuted(bool muted) = 0;
    virtual void setRecordingPaused(bool paused) = 0;
    [[nodiscard]] virtual RecordingCaptureState captureState() const = 0;
    [[nodiscard]] virtual bool isInputMuted() const = 0;
    [[nodiscard]] virtual bool isRecordingPaused() const = 0;
    // Both 0 unless a recording runs unpaused on a healthy capture; the microphone's 0 while muted.
    [[nodiscard]] virtual InputLevels inputLevels() const = 0;
    // Chunks the full stream refused in this recording (its transcription fell behind).
    [[nodiscard]] virtual std::int64_t droppedInferenceChunks() const = 0;
};

}  // namespace rizi::audio
