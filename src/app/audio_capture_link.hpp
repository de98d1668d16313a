#pragma once

// The workspace's `AudioCapturing` over the recording service, which lives in `audio` below the
// workspace's layer. It adds nothing: each call goes to the service as it is.

#include "app/workspace_services.hpp"
#include "audio/audio_capture_service.hpp"

namespace rizi::app {

class AudioCaptureLink final : public AudioCapturing {
public:
    explicit AudioCaptureLink(audio::AudioCaptureService& service) : service_(service) {}

    [[nodiscard]] bool isRecording() const override { return service_.isRecording(); }
    [[nodiscard]] Task<bool> requestMicrophonePermissionIfNeeded() override;
    [[nodiscard]] Task<Result<audio::ChunkStreamPtr, audio::CaptureError>> startRecording() override;
    void stopRecording() override { service_.stopRecording(); }
    [[nodiscard]] Task<void> finishRecording() override;
    void setInputMuted(bool muted) override { service_.setInputMuted(muted); }
    void setRecordingPaused(bool paused) override { service_.setRecordingPaused(paused); }
    [[nodiscard]] RecordingCaptureState captureState() const override { return service_.captureState(); }
    [[nodiscard]] bool isInputMuted() const override { return service_.isInputMuted(); }
    [[nodiscard]] bool isRecordingPaused() const override { return service_.isRecordingPaused(); }
    [[nodiscard]] std::int64_t droppedInferenceChunks() const override { return service_.droppedInferenceChunks(); }
    [[nodiscard]] Signal<>& changed() override { return service_.changed; }

private:
    audio::AudioCaptureService& service_;
};

}  // namespace rizi::app
