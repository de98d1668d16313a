/*
 * Hands the permission request, the start and the finish of a recording to the capture service and
 * returns the service's own tasks.
 */
#include "app/audio_capture_link.hpp"

namespace rizi::app {

Task<bool> AudioCaptureLink::requestMicrophonePermissionIfNeeded() {
    return service_.requestMicrophonePermissionIfNeeded();
}

Task<Result<audio::ChunkStreamPtr, audio::CaptureError>> AudioCaptureLink::startRecording() {
    return service_.startRecording();
}

Task<void> AudioCaptureLink::finishRecording() {
    return service_.finishRecording();
}

}  // namespace rizi::app
