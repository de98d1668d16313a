#include "app/recording_road.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "base/unicode.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_manager.hpp"

namespace rizi::app {

clients::FolderLibrary::SessionInUse sessionsInUseBy(const RecordingRoad& road) {
    return [&road](const model::TranscriptionSession& session) {
        const auto& state = road.state();
        if (state.phase == RecordingPhase::idle) return false;
        return state.session == nullptr || state.session->id() == session.id();
    };
}

bool awaitsAfterSessionSteps(const model::TranscriptionSession& session) {
    return !session.isActive() && !session.isDeleted() &&
           session.transcriptProcessingState() == model::TranscriptProcessingState::postSession;
}

namespace {

// Marks an ended recording as waiting for its after-session steps. A transcription that failed
// keeps its repair mark and its sentence.
void leaveAfterSessionSteps(model::TranscriptionSession& session) {
    if (session.transcriptProcessingState() == model::TranscriptProcessingState::repairRequired) return;
    session.setTranscriptionProcessingStateRawValue("postSession");
}

}  // namespace

RecordingRoad::RecordingRoad(const WorkspaceServices& services, OpenNotebook& notebook, Hooks hooks)
    : services_(services), notebook_(notebook), hooks_(std::move(hooks)) {
    RIZI_EXPECTS(services_.storage && services_.vault && services_.transcription && services_.audio &&
                 services_.sessionNaming && services_.factAnalysis && services_.insights && services_.backup &&
                 services_.clock && services_.main);
}

RecordingRoad::~RecordingRoad() {
    lifetime_.end();
    checkpointTask_.cancel();
    for (auto& preparation : afterSessionPreparations_) preparation.cancel();
    failureStop_.cancel();
    startTask_.cancel();
}

void RecordingRoad::publish() {
    if (hooks_.changed) hooks_.changed();
}

void RecordingRoad::report(std::string message) {
    if (hooks_.report) hooks_.report(std::move(message));
}

void RecordingRoad::setState(RecordingState state) {
    if (state.session != state_.session) {
        // The live lines reach the session from the transcription; each revision of them arms the
        // checkpoint save, except while the stop saves the final transcript itself.
        transcriptWatch_.disconnect();
        if (state.session) {
            transcriptWatch_ = state.session->transcriptObservation().revisionChanged.connect([this] {
                if (state_.phase != RecordingPhase::finishing) scheduleSave();
            });
        }
    }
    state_ = std::move(state);
    publish();
    updateSleepPrevention();
}

void RecordingRoad::setStarting(bool starting) {
    auto next = state_;
    if (starting) {
        next.phase = RecordingPhase::starting;
    } else if (next.phase == RecordingPhase::starting) {
        next.phase = next.session ? RecordingPhase::recording : RecordingPhase::idle;
    }
    setState(std::move(next));
}

void RecordingRoad::setRecording(std::shared_ptr<model::TranscriptionSession> session) {
    // A kept final transcript belongs to its session only.
    if (unsavedStop_ && unsavedStop_->session != session) unsavedStop_.reset();
    auto next = state_;
    next.session = std::move(session);
    // A session set while it starts or finishes leaves that step to end it.
    if (next.phase == RecordingPhase::idle || next.phase == RecordingPhase::recording) {
        next.phase = next.session ? RecordingPhase::recording : RecordingPhase::idle;
    }
    setState(std::move(next));
}

void RecordingRoad::setFinishing(bool finishing) {
    auto next = state_;
    if (finishing) {
        next.phase = RecordingPhase::finishing;
    } else if (next.phase == RecordingPhase::finishing) {
        next.phase = next.session ? RecordingPhase::recording : RecordingPhase::idle;
    }
    setState(std::move(next));
}

void RecordingRoad::updateSleepPrevention() {
    auto* prevention = services_.sleepPrevention;
    if (prevention == nullptr) return;
    const bool working = state_.phase != RecordingPhase::idle;
    if (working && !prevention->isActive()) prevention->begin(std::string(kSessionInProgressReason));
    if (!working && prevention->isActive()) prevention->end();
}

std::optional<audio::RecordingRoute> RecordingRoad::recordingRoute() const {
    const auto& recording = state_.session;
    if (!recording) return std::nullopt;
    const auto client = recording->folder();
    return audio::RecordingRoute{recording->id(), client ? std::optional(client->id()) : std::nullopt};
}

void RecordingRoad::notebookWillClose() {
    if (runningStart_) abandonStart(*runningStart_);
    startTask_.cancel();
}

void RecordingRoad::notebookWillReset() {
    notebookWillClose();  // when nothing saved the notebook first, the start still undoes its work
    startState_ = SessionStartState{};
    captureAccessIssue_.reset();
    if (const auto& recording = state_.session) {
        // Cut off by the reset: kept, marked for repair at the next opening.
        recording->setIsActive(false);
        if (!recording->transcriptRetentionStartedAt()) {
            recording->setTranscriptRetentionStartedAt(services_.clock->now());
        }
        recording->setTranscriptionProcessingStateRawValue("repairRequired");
    }
    if (services_.audio->isRecording()) services_.audio->stopRecording();
    services_.transcription->stopTranscription();
    // Its lines are in the record, kept by the checkpoint before the reset; none stays behind.
    services_.transcription->clearTranscripts();
    setRecording(nullptr);
    setFinishing(false);
    setStarting(false);
    saveTimer_.cancel();
}

void RecordingRoad::notebookWillLock() {
    notebookWillClose();  // a start cannot finish in a locked notebook; the lock's save deletes its record
    if (const auto& recording = state_.session) {
        // Ended by the lock, its title, cards and preparation still to come: the next opening
        // runs them (`finishPendingSessions`).
        recording->setIsActive(false);
        recording->setTranscriptRetentionStartedAt(services_.clock->now());
        leaveAfterSessionSteps(*recording);
    }
    services_.transcription->flushPublication();
    // The lock's checkpoint saves everything itself. A transcript save (or its retry after a
    // failure) landing after the checkpoint kept what could not be written would leave the
    // store newer than that copy, and the next opening could no longer apply it.
    saveTimer_.cancel();
}

void RecordingRoad::transcriptionStatusChanged(const transcription::LocalTranscriptionStatus& status) {
    if (status.kind == transcription::LocalTranscriptionStatus::Kind::failed)
        stopForFailedTranscription(status.message);
}

void RecordingRoad::stopForFailedTranscription(const std::string& reason) {
    if (!state_.session) return;
    // The start's refusal and the status it publishes tell of one failure: one sentence, one stop.
    if (failureStop_.isValid() && !failureStop_.isDone()) return;
    report(std::string(kTranscriptionStoppedText) + reason);
    if (state_.phase != RecordingPhase::finishing) failureStop_ = spawn(*services_.main, stopRecording());
}

void RecordingRoad::captureStateChanged(RecordingCaptureState state) {
    if (!state_.session || state != RecordingCaptureState::failed || state_.phase == RecordingPhase::finishing) {
        return;
    }
    report(std::string(kMicrophoneLostText));
    failureStop_ = spawn(*services_.main, stopRecording());
}

Task<Result<double, std::string>> RecordingRoad::prepareLiveTranscript(
    std::shared_ptr<model::TranscriptionSession> session) {
    if (!state_.session || state_.session != session || services_.transcription->isFinalizingSpeakers()) {
        throw CancelledError();
    }
    const auto living = lifetime_.watch();
    auto seconds = co_await services_.transcription->identifySpeakers(session, false);
    if (!seconds || !living()) co_return seconds;
    services_.transcription->flushPublication();  // the record gets the latest lines
    if (const auto context = services_.storage->sharedMainContext(); services_.storage->modelContainer() && context) {
        auto saved = co_await model::saveAndFlush(*context);
        if (!saved) co_return fail(saved.error().description);
    }
    co_return seconds;
}

void RecordingRoad::scheduleSave() {
    if (saveTimer_.isArmed()) return;                         // a save is already due: a burst saves once
    if (notebook_.phase() == NotebookPhase::locking) return;  // the lock's checkpoint saves it
    saveTimer_ =
        Timer::oneShot(*services_.clock, kTranscriptSaveDelay, *services_.main, [this, alive = lifetime_.watch()] {
            if (!alive()) return;
            checkpointTask_ = spawn(*services_.main, saveTranscriptCheckpoint());
        });
}

Task<void> RecordingRoad::saveTranscriptCheckpoint() {
    saveTimer_ = Timer();  // it has fired
    if (!state_.session || notebook_.phase() == NotebookPhase::locking) co_return;
    // Held by the save, so that a reset closing the notebook meanwhile does not pull it away.
    const auto context = services_.storage->sharedMainContext();
    if (!services_.storage->modelContainer() || !context) co_return;
    const auto generation = notebook_.accountGeneration();
    auto saved = co_await model::saveAndFlush(*context);
    if (saved || generation != notebook_.accountGeneration()) co_return;
    // Tried again every 2.0 s while the failure lasts and the session records.
    auto notice = notebook_.persistenceNotice();
    notice.message = saved.error().description;
    notebook_.setPersistenceNotice(std::move(notice));
    scheduleSave();
}

Task<bool> RecordingRoad::stopRecording(AfterSessionSteps steps) {
    if (!state_.session) co_return false;
    // Held by the stop, so that a reset closing the notebook meanwhile does not pull it away.
    const auto context = services_.storage->sharedMainContext();
    if (!services_.storage->modelContainer() || !context) co_return false;
    if (state_.phase == RecordingPhase::finishing) co_return false;
    const auto session = state_.session;
    const auto living = lifetime_.watch();
    setFinishing(true);
    const auto generation = notebook_.accountGeneration();
    const auto abandon = [this, &living] {
        // The account changed (its reset dealt with the session) or the save failed.
        if (living()) setFinishing(false);
        return false;
    };

    // A stop whose save failed has finished its capture and transcription already, and the
    // transcription service may hold nothing by now: only its final transcript is saved again.
    std::vector<model::TranscriptItem> finalTranscript;
    if (unsavedStop_ && unsavedStop_->session == session) {
        finalTranscript = unsavedStop_->transcript;
    } else {
        services_.factAnalysis->endLiveSession();  // live analysis ends before the audio does
        co_await services_.audio->finishRecording();
        if (!living()) co_return false;
        co_await services_.transcription->finishTranscription();
        if (!living() || generation != notebook_.accountGeneration()) co_return abandon();
        finalTranscript = services_.transcription->transcripts();
    }

    saveTimer_ = Timer();  // this save supersedes a pending transcript checkpoint
    const auto& paths = services_.storage->paths();
    model::SessionManager manager(*context, *services_.preferences,
                                  paths ? std::optional(paths->recordingsDirectory) : std::nullopt);
    manager.replaceSegments(session, finalTranscript, false);
    manager.deactivateSession(session, false);
    if (steps == AfterSessionSteps::atNextOpening) leaveAfterSessionSteps(*session);
    auto saved = co_await model::saveAndFlush(*context);
    if (!living()) co_return false;
    if (generation != notebook_.accountGeneration()) {
        unsavedStop_.reset();
        co_return abandon();
    }
    if (!saved) {
        // The session stays the recording, with its final transcript kept for a retry.
        unsavedStop_ = UnsavedStop{session, std::move(finalTranscript)};
        notebook_.setPersistenceNotice(PersistenceNotice{saved.error().description, true});
        co_return abandon();
    }

    unsavedStop_.reset();
    notebook_.setPersistenceNotice(PersistenceNotice{});
    if (steps == AfterSessionSteps::now) runAfterSessionSteps({session}, context);
    setRecording(nullptr);
    services_.transcription->clearTranscripts();
    notebook_.reloadSessions();
    services_.backup->requestBackup();
    setFinishing(false);
    co_return true;
}

void RecordingRoad::runAfterSessionSteps(const std::vector<std::shared_ptr<model::TranscriptionSession>>& sessions,
                                         const std::shared_ptr<model::ModelContext>& context) {
    const auto generation = notebook_.accountGeneration();
    std::vector<std::shared_ptr<model::Folder>> clients;
    for (const auto& session : sessions) {
        services_.sessionNaming->requestTitle(session);
        if (auto client = session->folder()) {
            services_.factAnalysis->schedule(client, session->id());
            if (std::find(clients.begin(), clients.end(), client) == clients.end()) clients.push_back(client);
        }
        services_.insights->queueBoardCards(session, *context);
    }
    // One preparation per client covers all of its new sessions.
    std::erase_if(afterSessionPreparations_, [](const TaskHandle<void>& done) { return done.isDone(); });
    for (auto& client : clients) {
        afterSessionPreparations_.push_back(spawn(*services_.main, prepareAfterSession(client, context, generation)));
    }
}

void RecordingRoad::finishPendingSessions(const std::string& accountID) {
    const auto context = services_.storage->sharedMainContext();
    if (!services_.storage->modelContainer() || !context) return;
    auto sessions = context->fetch<model::TranscriptionSession>();
    if (!sessions) return;
    std::vector<std::shared_ptr<model::TranscriptionSession>> pending;
    for (const auto& session : *sessions) {
        const auto& owner = session->ownerUserID();
        if (session == state_.session || !owner || !awaitsAfterSessionSteps(*session)) continue;
        if (unicode::lowercased(*owner) != unicode::lowercased(accountID)) continue;
        // Its speakers were settled (or marked interrupted) when the notebook opened; what is
        // left needs the session finished. The state is saved with the first result that lands,
        // so a session cut off again before any does is finished at the next opening.
        session->setTranscriptionProcessingStateRawValue("completed");
        // The lines it kept are its transcript now, made final as a stop makes them (a title
        // and cards read final lines only).
        auto items = session->transcriptItems();
        if (std::any_of(items.begin(), items.end(), [](const auto& item) { return item.isPartial; })) {
            for (auto& item : items) item.isPartial = false;
            session->applyTranscriptItems(items);
        }
        pending.push_back(session);
    }
    if (pending.empty()) return;
    log::info("App", "after_session_steps_resumed", {log::field("sessions", pending.size())});
    runAfterSessionSteps(pending, context);
}

Task<void> RecordingRoad::prepareAfterSession(std::shared_ptr<model::Folder> client,
                                              std::shared_ptr<model::ModelContext> context, Uuid generation) {
    const auto living = lifetime_.watch();
    auto prepared = co_await services_.insights->refreshUpNext(std::move(client), *context);
    if (prepared || !living() || generation != notebook_.accountGeneration()) co_return;
    report(std::string(kPrepareNextSessionFailureText) + prepared.error());
}

Task<void> RecordingRoad::retryStoppedSessionSave() {
    if (isRetryingPersistence_ || state_.phase == RecordingPhase::finishing) co_return;
    const auto context = services_.storage->sharedMainContext();
    if (!services_.storage->modelContainer() || !context) co_return;
    if (services_.vault->phase() != vault::VaultController::Phase::unlocked) co_return;
    const auto living = lifetime_.watch();
    isRetryingPersistence_ = true;
    publish();
    const auto finish = [this, &living] {
        if (!living()) return;
        isRetryingPersistence_ = false;
        publish();
    };
    if (notebook_.persistenceNotice().stoppedSessionNeedsSave) {
        (void)co_await stopRecording();  // only the save again; it writes the notice itself
        finish();
        co_return;
    }
    const auto generation = notebook_.accountGeneration();
    auto saved = co_await model::saveAndFlush(*context);
    if (living() && generation == notebook_.accountGeneration()) {
        auto notice = notebook_.persistenceNotice();
        if (!saved) {
            notice.message = saved.error().description;
        } else {
            if (!notice.stoppedSessionNeedsSave) notice.message.reset();
            services_.backup->requestBackup();
        }
        notebook_.setPersistenceNotice(std::move(notice));
    }
    finish();
}

}  // namespace rizi::app
