#include "audio/audio_capture_service.hpp"

#include <optional>
#include <utility>

#include "audio/pulse_connection.hpp"
#include "audio/session_audio_capture.hpp"
#include "base/contracts.hpp"
#include "base/log.hpp"

namespace rizi::audio {
namespace {

constexpr std::string_view kCaptureServiceLogCategory = "AudioCapture";
constexpr std::string_view kOverloadReason = "transcription fell behind";

// The owner goes back to idle only when a recording had taken it.
void releaseRecordingOwner(AppAudioSessionCoordinator& coordinator) {
    auto expected = AppAudioSessionOwner::recording;
    coordinator.owner.compare_exchange_strong(expected, AppAudioSessionOwner::idle);
}

Task<void> stopReleasedCapture(std::shared_ptr<SessionAudioCapture> capture, std::string reason) {
    co_await capture->stop();
    log::notice(kCaptureServiceLogCategory, "Capture released before the recording stopped",
                {log::field("reason", reason)});
}

}  // namespace

AudioCaptureService::AudioCaptureService(Dependencies dependencies)
    : AudioCaptureService(std::move(dependencies), Options{}) {}

AudioCaptureService::AudioCaptureService(Dependencies dependencies, Options options)
    : dependencies_(std::move(dependencies)),
      options_(options),
      processing_(std::make_shared<SerialQueue>(std::string(kAudioProcessingQueueLabel))),
      discovery_(*dependencies_.clock, *dependencies_.worker) {
    RIZI_EXPECTS(dependencies_.clock && dependencies_.main && dependencies_.worker && dependencies_.coordinator);
    RIZI_EXPECTS(options_.streamCapacity > 0);
    creationCheck_ = spawn(*dependencies_.main, checkAtCreation());
}

AudioCaptureService::~AudioCaptureService() {
    lifetime_.end();
    creationCheck_.cancel();
    // Dropping the capture stops it synchronously; every sample it held is then queued, and the
    // stream ends after them. A stop under way ends the stream and runs its completion itself.
    capture_.reset();
    if (auto stream = std::exchange(stream_, nullptr)) processing_->post([stream] { stream->finish(); });
}

Task<bool> AudioCaptureService::askSoundServer() {
    co_return co_await runOn(*dependencies_.worker, [] { return isSoundServerReachable(); });
}

Task<void> AudioCaptureService::checkAtCreation() {
    // Cancelled with this object: nothing below runs after it is gone.
    hasPermission_ = co_await askSoundServer();
    log::info(kCaptureServiceLogCategory,
              hasPermission_ ? "✅ Microphone permission granted" : "❌ Microphone permission denied");
    publish();
    availableInputs_ = co_await discovery_.inputs();
    // Only the count: the inputs' names can carry people's names and devices' addresses.
    log::info(kCaptureServiceLogCategory, "🎤 Available inputs updated",
              {log::field("devices", static_cast<std::int64_t>(availableInputs_.size()))});
    publish();
}

Task<bool> AudioCaptureService::requestMicrophonePermissionIfNeeded() {
    const auto alive = lifetime_.watch();
    const bool granted = co_await askSoundServer();
    if (!alive()) co_return granted;
    log::info(kCaptureServiceLogCategory,
              granted ? "🎤 Microphone permission: granted" : "🎤 Microphone permission: denied");
    if (hasPermission_ != granted) {
        hasPermission_ = granted;
        publish();
    }
    co_return granted;
}

std::shared_ptr<SessionAudioCapture> AudioCaptureService::makeCapture(
    const std::shared_ptr<InferenceChunkStream>& stream) {
    // The handlers run on the capture's sample queue and only queue work on the processing
    // queue, which they hold weakly: this object may go while the capture still delivers.
    const std::weak_ptr<SerialQueue> processing = processing_;
    auto onSamples = [processing, stream](std::span<const float> samples) {
        if (samples.empty()) return;
        if (auto queue = processing.lock()) {
            queue->post(
                [stream, pending = std::vector<float>(samples.begin(), samples.end())] { stream->append(pending); });
        }
    };
    auto onError = [processing, stream](const CaptureError& error) {
        if (auto queue = processing.lock()) {
            queue->post([stream, error] { stream->finish(error); });
        } else {
            stream->abort(error);
        }
    };
    // The capture's own diagnostics are not kept.
    auto onDiagnostic = [](std::string_view) {};
    return std::make_shared<SessionAudioCapture>(*dependencies_.clock, std::move(onSamples), std::move(onError),
                                                 std::move(onDiagnostic));
}

Task<Result<ChunkStreamPtr, CaptureError>> AudioCaptureService::startRecording() {
    if (isRecording_ || capture_ || isStoppingCapture_) co_return fail(AudioCaptureError::alreadyRecording());
    if (!hasPermission_) co_return fail(AudioCaptureError::microphonePermissionDenied());

    // A fresh stream: nothing pending, gain 1, position 0.
    isInputMuted_ = false;
    isRecordingPaused_ = false;
    droppedInferenceChunks_ = 0;
    const std::uint64_t recording = ++recordingNumber_;
    const auto alive = lifetime_.watch();
    auto stream = std::make_shared<InferenceChunkStream>(
        *dependencies_.clock, *dependencies_.main,
        [this, alive, recording] {
            if (alive()) countDroppedChunk(recording);
        },
        options_.streamCapacity);
    stream_ = stream;
    auto capture = makeCapture(stream);
    capture_ = capture;
    publish();

    const std::string preferred = dependencies_.preferredInput ? dependencies_.preferredInput() : std::string();
    std::optional<Result<void, CaptureError>> started;
    try {
        started.emplace(co_await capture->start(preferred));
    } catch (const CancelledError&) {
        // The capture has released everything; nobody was handed the stream.
        if (alive() && capture_ == capture) {
            capture_.reset();
            stream_.reset();
            publish();
        }
        throw;
    }
    if (!alive()) throw CancelledError();
    if (*started) {
        isRecording_ = true;
        captureState_ = RecordingCaptureState::recording;
        // A stream that filled while the start waited for the second source.
        if (droppedInferenceChunks_ > 0) releaseCapture(kOverloadReason);
        publish();
        co_return stream->stream();
    }

    CaptureError error = std::move(*started).error();
    if (capture_ == capture) capture_.reset();
    // What the capture delivered before it failed is chunked before the stream ends.
    co_await runOn(*processing_, [] {});
    if (!alive()) throw CancelledError();
    abortRecording(stream, error);
    co_return fail(std::move(error));
}

void AudioCaptureService::abortRecording(const std::shared_ptr<InferenceChunkStream>& stream,
                                         const CaptureError& error) {
    isRecording_ = false;
    recovery().reset();
    stream->abort(error);
    if (stream_ == stream) stream_.reset();
    releaseRecordingOwner(*dependencies_.coordinator);
    publish();
}

void AudioCaptureService::stopRecording(std::function<void()> completion) {
    if (!isRecording_) {
        if (completion) completion();
        return;
    }
    isRecording_ = false;
    auto capture = std::exchange(capture_, nullptr);
    TaskHandle<void> released = std::exchange(release_, {});
    // Pausing flushes what the capture holds; a released capture has flushed already.
    if (capture && !released.isValid()) capture->setPaused(true);
    recovery().reset();
    isInputMuted_ = false;
    isRecordingPaused_ = false;
    isStoppingCapture_ = true;
    // What the stop needs of this object is handed over now: its first step runs later, when
    // this object may have gone.
    StopHandover handover{processing_, dependencies_.coordinator, lifetime_.watch()};
    stopping_ =
        spawn(*dependencies_.main, stopAndFinish(std::move(capture), std::exchange(stream_, nullptr),
                                                 std::move(released), std::move(completion), std::move(handover)));
    publish();
}

Task<void> AudioCaptureService::stopAndFinish(std::shared_ptr<SessionAudioCapture> capture,
                                              std::shared_ptr<InferenceChunkStream> stream, TaskHandle<void> released,
                                              std::function<void()> completion, StopHandover handover) {
    const std::shared_ptr<SerialQueue> processing = std::move(handover.processing);
    AppAudioSessionCoordinator* coordinator = handover.coordinator;
    const auto alive = handover.alive;
    if (released.isValid()) co_await untilEnded(released);
    // When it returns, every sample the capture had reached the processing queue.
    if (capture) co_await capture->stop();
    // Named first: this compiler destroys a capturing lambda made inside a co_await twice.
    const auto finish = [stream, coordinator] {
        if (stream) stream->finish();
        releaseRecordingOwner(*coordinator);
        log::info(kCaptureServiceLogCategory, "✅ Recording audio session deactivated");
    };
    co_await runOn(*processing, finish);
    // The stream has ended: the completion runs even when this object went during the stop,
    // so that nobody waiting for it (a finishing session, a quit) waits for ever.
    if (alive()) isStoppingCapture_ = false;
    if (completion) completion();
}

Task<void> AudioCaptureService::finishRecording() {
    stopRecording();
    // Also waits for a stop that an earlier call began.
    if (stopping_.isValid()) co_await untilEnded(stopping_);
}

InputLevels AudioCaptureService::inputLevels() const {
    // The capture measures all along; what it measured shows only while it is what is recorded.
    // A paused recording, a capture given back early or one not in good health reads 0.
    if (!isRecording_ || isRecordingPaused_ || !capture_ || release_.isValid() ||
        captureState_ != RecordingCaptureState::recording) {
        return {};
    }
    return {isInputMuted_ ? 0.0F : capture_->inputLevel(SessionAudioSource::microphone),
            capture_->inputLevel(SessionAudioSource::system)};
}

void AudioCaptureService::setInputMuted(bool muted) {
    if (capture_) capture_->setMuted(muted);
    if (isInputMuted_ == muted) return;
    isInputMuted_ = muted;
    publish();
}

void AudioCaptureService::setRecordingPaused(bool paused) {
    if (capture_) capture_->setPaused(paused);
    if (isRecordingPaused_ == paused) return;
    isRecordingPaused_ = paused;
    publish();
}

void AudioCaptureService::countDroppedChunk(std::uint64_t recording) {
    ++droppedInferenceChunks_;
    // Audio is never lost without a trace: the count goes to the log, the stream's end to the status.
    log::notice(kCaptureServiceLogCategory, "Audio chunks dropped: transcription fell behind",
                {log::field("dropped", droppedInferenceChunks_)});
    // The stream has ended, so the devices are given back at once; the recording itself stays
    // until the workspace stops it, and a new start is refused until then.
    if (recording == recordingNumber_ && isRecording_) releaseCapture(kOverloadReason);
    publish();
}

void AudioCaptureService::releaseCapture(std::string_view reason) {
    if (!capture_ || release_.isValid()) return;
    release_ = spawn(*dependencies_.main, stopReleasedCapture(capture_, std::string(reason)));
}

RecordingInterruptionRecovery& AudioCaptureService::recovery() {
    if (!recovery_) {
        recovery_ = std::make_unique<RecordingInterruptionRecovery>(RecordingInterruptionRecovery::Actions{
            .suspend = [this] { releaseCapture("the capture was interrupted"); },
            // The session capture is not restarted in place: a new session starts a new one.
            .restart = [](const Uuid&) -> Result<void, CaptureError> {
                return fail(
                    AudioCaptureError::couldNotStartEngine("the session capture restarts only with a new session"));
            },
            .stateChanged = [this](RecordingCaptureState state) { setCaptureState(state); },
            .schedule = RecordingInterruptionRecovery::scheduleOn(*dependencies_.clock, *dependencies_.main),
        });
    }
    return *recovery_;
}

void AudioCaptureService::setCaptureState(RecordingCaptureState state) {
    if (captureState_ == state) return;
    captureState_ = state;
    publish();
}

}  // namespace rizi::audio
