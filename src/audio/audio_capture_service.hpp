#pragma once

// The recording service (the workspace's `AudioCapturing`): the one object through which the
// workspace asks for the permission to record, starts and stops the recording of a session, mutes the microphone and
// pauses the recording. While a recording runs, the session capture's 16 kHz mono samples become the recording's chunk
// stream, which transcription reads; nothing is written to disk.
//
// Everything public runs on the main executor, where the published values live and `changed`
// fires after any of them changed. The capture calls its handlers on its own sample queue; they
// only queue work on the service's processing queue, the one place that feeds the chunk stream,
// so a recording's last, shorter chunk comes after all the others and before its end.
//
// The permission to record is the sound server answering: asked off the main thread at creation
// (with the list of inputs) and again by `requestMicrophonePermissionIfNeeded`. A start is
// refused while a recording starts, runs, has failed or stops, and without the permission; a
// refusal changes nothing. A capture that fails while recording ends the stream with its error
// (after the remainder) and releases the computer's devices, and so does a stream that is full
// ("transcription overloaded"); `isRecording` stays true until the workspace stops.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_capturing.hpp"
#include "audio/audio_input_discovery.hpp"
#include "audio/audio_session_coordinator.hpp"
#include "audio/capture_errors.hpp"
#include "audio/inference_chunk_stream.hpp"
#include "audio/recording_capture_state.hpp"
#include "audio/recording_interruption_recovery.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"

namespace rizi::audio {

class SessionAudioCapture;

inline constexpr std::string_view kAudioProcessingQueueLabel = "com.pellomar.audio-capture.processing";

class AudioCaptureService final : public AudioCapturing {
public:
    struct Dependencies {
        Clock* clock = nullptr;  // the capture's deadlines and watchdog, the chunks' times
        Executor* main = nullptr;
        Executor* worker = nullptr;  // questions to the sound server, which wait for its answer
        AppAudioSessionCoordinator* coordinator = nullptr;
        // The input settings prefer (a source's name); empty for the sound server's default.
        std::function<std::string()> preferredInput;
    };
    // Exists for tests only: a small capacity reaches the overload of a chunk stream nobody reads
    // in seconds. The program keeps 188 unread chunks.
    struct Options {
        std::size_t streamCapacity = InferenceChunkStream::kCapacity;
    };

    // Starts the permission check and the listing of inputs; their results arrive later.
    explicit AudioCaptureService(Dependencies dependencies);
    AudioCaptureService(Dependencies dependencies, Options options);
    // A capture still held is stopped synchronously; a stop under way still completes.
    ~AudioCaptureService();
    AudioCaptureService(const AudioCaptureService&) = delete;
    AudioCaptureService& operator=(const AudioCaptureService&) = delete;

    // `changed` (the interface's) fires on the main executor after any published value below
    // changed.
    [[nodiscard]] bool isRecording() const override { return isRecording_; }
    [[nodiscard]] bool hasPermission() const { return hasPermission_; }
    // The microphone's smoothed level for a meter (`inputLevels().microphone`).
    [[nodiscard]] float audioLevel() const { return inputLevels().microphone; }
    [[nodiscard]] InputLevels inputLevels() const override;
    [[nodiscard]] bool isInputMuted() const override { return isInputMuted_; }
    [[nodiscard]] bool isRecordingPaused() const override { return isRecordingPaused_; }
    // The inputs listed at creation (empty until the listing arrived).
    [[nodiscard]] const std::vector<AudioInput>& availableInputs() const { return availableInputs_; }
    // Chunks the full stream refused in this recording: 0 or 1.
    [[nodiscard]] std::int64_t droppedInferenceChunks() const override { return droppedInferenceChunks_; }
    [[nodiscard]] RecordingCaptureState captureState() const override { return captureState_; }

    // Asks the sound server again; `hasPermission` is the answer when it returns.
    [[nodiscard]] Task<bool> requestMicrophonePermissionIfNeeded() override;
    // Returns once both sources deliver: the new recording's chunk stream. The refusals and the
    // capture's start failures come back unchanged; after a failure everything is as before.
    [[nodiscard]] Task<Result<ChunkStreamPtr, CaptureError>> startRecording() override;
    // Returns at once. The capture stops, every sample it held becomes chunks, the stream ends
    // normally, and then `completion` runs on the main executor, once, also when the capture had
    // failed or been given back earlier and when this object goes before the stop is done.
    // Without a recording the completion runs at once.
    void stopRecording(std::function<void()> completion);
    void stopRecording() override { stopRecording(std::function<void()>()); }
    // Stops, and returns when the stop has completed.
    [[nodiscard]] Task<void> finishRecording() override;
    // A muted microphone adds silence of its own length; the computer's audio goes on.
    void setInputMuted(bool muted) override;
    // Paused time is left out of the recording: no chunks, and positions go on where they were.
    void setRecordingPaused(bool paused) override;

private:
    [[nodiscard]] Task<void> checkAtCreation();
    [[nodiscard]] Task<bool> askSoundServer();
    [[nodiscard]] std::shared_ptr<SessionAudioCapture> makeCapture(const std::shared_ptr<InferenceChunkStream>& stream);
    void abortRecording(const std::shared_ptr<InferenceChunkStream>& stream, const CaptureError& error);
    // Held by a stop, so that the stream still ends and the completion runs when this object
    // goes during it.
    struct StopHandover {
        std::shared_ptr<SerialQueue> processing;
        AppAudioSessionCoordinator* coordinator = nullptr;
        LifetimeWatch alive;
    };
    [[nodiscard]] Task<void> stopAndFinish(std::shared_ptr<SessionAudioCapture> capture,
                                           std::shared_ptr<InferenceChunkStream> stream, TaskHandle<void> released,
                                           std::function<void()> completion, StopHandover handover);
    void countDroppedChunk(std::uint64_t recording);
    // Stops the held capture early (its devices given back); the recording stays until stopped.
    void releaseCapture(std::string_view reason);
    [[nodiscard]] RecordingInterruptionRecovery& recovery();
    void setCaptureState(RecordingCaptureState state);
    void publish() { changed.emit(); }

    Dependencies dependencies_;
    Options options_;
    // Shared with the capture's handlers, which may run while this object goes away.
    std::shared_ptr<SerialQueue> processing_;
    AudioInputDiscovery discovery_;

    bool isRecording_ = false;
    bool hasPermission_ = false;
    bool isInputMuted_ = false;
    bool isRecordingPaused_ = false;
    std::vector<AudioInput> availableInputs_;
    std::int64_t droppedInferenceChunks_ = 0;
    RecordingCaptureState captureState_ = RecordingCaptureState::idle;

    bool isStoppingCapture_ = false;  // from a stop until its completion
    std::uint64_t recordingNumber_ = 0;
    std::shared_ptr<SessionAudioCapture> capture_;
    std::shared_ptr<InferenceChunkStream> stream_;
    std::unique_ptr<RecordingInterruptionRecovery> recovery_;
    TaskHandle<void> creationCheck_;
    TaskHandle<void> release_;  // the capture's early stop, if any
    TaskHandle<void> stopping_;
    Lifetime lifetime_;
};

}  // namespace rizi::audio
