// The recording road's start: from an accepted click to a session that records. The start is
// paced to last at least 3.2 s (the views animate it) and undoes everything it made when it fails
// or stops being current (another account, the road gone).

#include "app/recording_road.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_manager.hpp"
#include "model/therapist_profile.hpp"
#include "transcription/speech_recognizer.hpp"

namespace rizi::app {

struct RecordingRoad::StartValues {
    Uuid generation;
    ContinuousInstant startedAt;
    std::shared_ptr<model::ModelContext> context;
    StartRequest request;
    std::shared_ptr<model::TranscriptionSession> session;  // once made
    bool captureStarting = false;                          // the capture may run from here on
    bool handedOver = false;                               // the session records: nothing to undo

    [[nodiscard]] Duration untilPaced(const Clock& clock) const {
        const auto left = startedAt + kSessionStartPace - clock.continuousNow();
        return std::max(Duration::zero(), std::chrono::duration_cast<Duration>(left));
    }
};

void RecordingRoad::setCaptureAccessIssue(std::optional<audio::CaptureAccessIssue> issue) {
    captureAccessIssue_ = issue;
    publish();
}

bool RecordingRoad::isStillCurrent(const Uuid& generation) const {
    return generation == notebook_.accountGeneration();
}

void RecordingRoad::discardSession(model::ModelContext& context,
                                   const std::shared_ptr<model::TranscriptionSession>& session) {
    context.remove(session);
    (void)context.save();
}

void RecordingRoad::abandonStart(StartValues& start) {
    if (start.handedOver) return;
    if (start.captureStarting) services_.audio->stopRecording();
    start.captureStarting = false;
    if (start.session) discardSession(*start.context, start.session);
    start.session = nullptr;
}

void RecordingRoad::endSessionStart(const Uuid& generation) {
    // After an account change the reset has cleared the start itself.
    if (!isStillCurrent(generation)) return;
    startState_ = SessionStartState{};
    setStarting(false);
}

void RecordingRoad::startSession(StartRequest request) {
    auto context = services_.storage->sharedMainContext();
    if (!services_.storage->modelContainer() || !context || state_.phase != RecordingPhase::idle) return;
    setStarting(true);  // the computer stays awake from the click on
    auto values = std::make_shared<StartValues>(StartValues{
        .generation = notebook_.accountGeneration(),
        .startedAt = services_.clock->continuousNow(),
        .context = std::move(context),
        .request = std::move(request),
    });
    runningStart_ = values;
    startTask_ = spawn(*services_.main, runStart(std::move(values)));
}

Task<void> RecordingRoad::failStart(std::shared_ptr<StartValues> values, std::optional<audio::CaptureAccessIssue> issue,
                                    std::string message) {
    if (isStillCurrent(values->generation)) {
        if (issue) {
            setCaptureAccessIssue(*issue);
        } else {
            report(std::move(message));
        }
    }
    co_await services_.clock->sleep(values->untilPaced(*services_.clock));
    endSessionStart(values->generation);
}

Task<void> RecordingRoad::runStart(std::shared_ptr<StartValues> values) {
    const auto living = lifetime_.watch();
    auto& start = *values;
    try {
        // Step by step, each await followed by a check that the start is still this account's.
        const bool granted = co_await services_.audio->requestMicrophonePermissionIfNeeded();
        if (!isStillCurrent(start.generation)) {
            endSessionStart(start.generation);
            co_return;
        }
        if (!granted) {
            co_await services_.clock->sleep(start.untilPaced(*services_.clock));
            if (isStillCurrent(start.generation)) setCaptureAccessIssue(audio::CaptureAccessIssue::microphone);
            endSessionStart(start.generation);
            co_return;
        }

        auto prepared = co_await services_.transcription->prepareModel();
        if (!prepared) {
            std::string message = prepared.error().description();
            co_await failStart(values, std::nullopt, std::move(message));
            co_return;
        }
        if (!isStillCurrent(start.generation)) {
            endSessionStart(start.generation);
            co_return;
        }

        const auto& paths = services_.storage->paths();
        model::SessionManager manager(*start.context, *services_.preferences,
                                      paths ? std::optional(paths->recordingsDirectory) : std::nullopt);
        auto made = manager.createSession(start.request.clientID, start.request.accountID, false);
        if (!made) {
            std::string message = made.error().description();
            co_await failStart(values, std::nullopt, std::move(message));
            co_return;
        }
        start.session = *made;
        startState_.pendingSessionID = start.session->id();
        publish();

        auto saved = co_await model::saveAndFlush(*start.context);
        if (!saved) {
            if (start.session) start.context->remove(start.session);
            start.session = nullptr;
            (void)co_await model::saveAndFlush(*start.context);
            std::string message = saved.error().description;
            co_await failStart(values, std::nullopt, std::move(message));
            co_return;
        }
        if (!isStillCurrent(start.generation)) throw CancelledError();

        // The pace, then the animation's two last steps; the views read each moment.
        co_await services_.clock->sleep(start.untilPaced(*services_.clock));
        if (!isStillCurrent(start.generation)) throw CancelledError();
        startState_.traceFinishingAt = services_.clock->now();
        publish();
        co_await services_.clock->sleep(kSessionStartFinishing);
        if (!isStillCurrent(start.generation)) throw CancelledError();
        startState_.isFinishingSessionStart = true;
        publish();
        co_await services_.clock->sleep(kSessionStartLastStep);
        if (!isStillCurrent(start.generation)) throw CancelledError();

        start.captureStarting = true;
        auto stream = co_await services_.audio->startRecording();
        if (!stream) {
            start.captureStarting = false;
            discardSession(*start.context, start.session);
            start.session = nullptr;
            const auto* found = stream.error().as<audio::CaptureAccessIssue>();
            const std::optional<audio::CaptureAccessIssue> issue = found ? std::optional(*found) : std::nullopt;
            std::string message = stream.error().description();
            co_await failStart(values, issue, std::move(message));
            co_return;
        }
        if (!isStillCurrent(start.generation)) throw CancelledError();

        // Recording: from here the session is the road's.
        start.handedOver = true;
        const auto session = start.session;
        setRecording(session);
        if (start.request.followNewSession) start.request.followNewSession(session->id());
        services_.transcription->setTherapistName(model::TherapistProfile::load(*services_.preferences).name);
        // The chunk stream goes to the transcription alone. One that does not open would leave the
        // capture recording into nothing: the recording stops at once and says why.
        if (services_.transcription->startTranscription(std::move(stream).value(), session, services_.clock->now())) {
            services_.factAnalysis->endLiveSession();
            services_.factAnalysis->setLiveSession(session);  // it follows the transcript, not the audio
        } else {
            const auto status = services_.transcription->status();
            stopForFailedTranscription(status.kind == transcription::LocalTranscriptionStatus::Kind::failed
                                           ? status.message
                                           : std::string(transcription::kTranscriptionNotReadyText));
        }
        notebook_.reloadSessions();
        endSessionStart(start.generation);
    } catch (const CancelledError&) {
        // Another account or a cancelled start: nothing is shown and what was made goes. The road
        // may be gone; the context is the start's own.
        if (living()) {
            abandonStart(start);
            endSessionStart(start.generation);
        } else if (start.session && !start.handedOver) {
            discardSession(*start.context, start.session);
        }
    }
    if (living() && runningStart_ == values) runningStart_ = nullptr;
}

}  // namespace rizi::app
