// The workspace's part of the session road after recording: the stop with its after-session
// work, the retry of a stop whose save failed, the next-session preparation of a client, the
// way to the recorded session, the sound gate and the update controller's hook-up.

#include "app/workspace.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_manager.hpp"

namespace rizi::app {
namespace {

// The watch is asked before the workspace is touched; once the workspace is gone the answer is the
// busy sentence as a failure.
Task<Result<void, std::string>> flushIfAlive(Workspace* workspace, LifetimeWatch alive) {
    if (!alive()) co_return fail(std::string(kBusyText));
    co_return co_await workspace->flushPendingSaves(false);
}

}  // namespace

model::ModelContext* Workspace::modelContext() const {
    return services_.storage->modelContainer() ? services_.storage->mainContext() : nullptr;
}

// A recorded session without a client still has a route; only its client ID is empty.
std::optional<audio::RecordingRoute> Workspace::recordingRoute() const {
    if (!recording_) return std::nullopt;
    const auto client = recording_->folder();
    return audio::RecordingRoute{recording_->id(), client ? std::optional(client->id()) : std::nullopt};
}

void Workspace::openRecordingRoute() {
    const auto route = recordingRoute();
    if (!route) return;
    setSelectedClassID(route->clientID);
    setSelectedSessionID(route->sessionID);
    setSection(std::string(route->destination()));
    // Counted up on every request, even when the selection and section already match, so that a
    // repeated request can be told from the one before.
    ++recordingNavigationRequest_;
    publish();
}

bool Workspace::isShowingRecordingRoute() const {
    const auto route = recordingRoute();
    return route && route->isShowing(section_, selectedClassID_, selectedSessionID_);
}

// A missing settings service counts as sounds off. Starting and finishing silence the interface as
// recording does, so no effect plays at the edges of a session.
bool Workspace::interfaceSoundsAllowed() const {
    return services_.settings != nullptr && services_.settings->soundEnabled() && !recording_ &&
           !isStartingRecording_ && !isFinishingRecording_ && !isClosingNotebook_ &&
           services_.vault->phase() == vault::VaultController::Phase::unlocked;
}

void Workspace::transcriptionStatusChanged(const TranscriptionStatus& status) {
    // Only a failure during a recording matters here. Its sentence is shown even while a stop is
    // running, but a second stop is not started then.
    if (!recording_ || status.kind != TranscriptionStatus::Kind::failed) return;
    setError(std::string(kTranscriptionStoppedText) + status.reason);
    if (!isFinishingRecording_) failureStop_ = spawn(*services_.main, stopRecording());
}

void Workspace::captureStateChanged(RecordingCaptureState state) {
    // Once finishing has begun a failed capture is not reported, unlike a transcription failure.
    if (!recording_ || state != RecordingCaptureState::failed || isFinishingRecording_) return;
    setError(std::string(kMicrophoneLostText));
    failureStop_ = spawn(*services_.main, stopRecording());
}

Task<Result<double, std::string>> Workspace::prepareLiveTranscript(
    std::shared_ptr<model::TranscriptionSession> session) {
    // A request for a session that is no longer the recording, or one made while speakers are
    // being finalized, ends as a cancellation and not as a failure to show.
    if (!recording_ || recording_ != session || services_.transcription->isFinalizingSpeakers()) {
        throw CancelledError();
    }
    const auto living = lifetime_.watch();
    auto seconds = co_await services_.transcription->refreshLiveSpeakers(session, false);
    // The workspace may have ended during the wait, so the result is returned before any member is
    // used again.
    if (!seconds || !living()) co_return seconds;
    services_.transcription->flushPublication();  // the record gets the latest lines
    // With no open notebook the seconds are returned unsaved; a failed save replaces them with its
    // description.
    if (const auto context = services_.storage->sharedMainContext(); services_.storage->modelContainer() && context) {
        auto saved = co_await model::saveAndFlush(*context);
        if (!saved) co_return fail(saved.error().description);
    }
    co_return seconds;
}

void Workspace::playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) {
    if (services_.sounds != nullptr && interfaceSoundsAllowed()) services_.sounds->play(effect);
}

// True only when the finished session was written. Each wait is followed by a check that the
// workspace still lives and, after the audio has ended, that the account is the same, before any
// state is changed.
Task<bool> Workspace::stopRecording() {
    if (!recording_) co_return false;
    // Held by the stop, so that a reset closing the notebook meanwhile does not pull it away.
    const auto context = services_.storage->sharedMainContext();
    if (!services_.storage->modelContainer() || !context) co_return false;
    if (isFinishingRecording_) co_return false;
    const auto session = recording_;
    const auto living = lifetime_.watch();
    // Raised before the first wait, so that a second stop or a failure arriving meanwhile sees it
    // and does not start over.
    setIsFinishingRecording(true);
    services_.factAnalysis->endLiveSession();  // live analysis ends before the audio does
    const auto generation = accountGeneration_;
    const auto abandon = [this, &living, &generation] {
        // The account changed (its reset dealt with the session) or the save failed.
        if (living()) setIsFinishingRecording(false);
        return false;
    };

    // The capture ends before the transcription does, and the transcript is read only after both,
    // so the last lines are in it.
    co_await services_.audio->finishRecording();
    if (!living()) co_return false;
    co_await services_.transcription->finishCapture();
    if (!living() || generation != accountGeneration_) co_return abandon();

    saveTimer_ = Timer();  // this save supersedes a pending transcript checkpoint
    const auto& paths = services_.storage->paths();
    model::SessionManager manager(*context, *services_.preferences,
                                  paths ? std::optional(paths->recordingsDirectory) : std::nullopt);
    manager.replaceSegments(session, services_.transcription->transcripts(), false);
    // The transcript and the end of the session are both in place before the one save below, whose
    // result decides whether the stop succeeded.
    manager.deactivateSession(session, false);
    auto saved = co_await model::saveAndFlush(*context);
    if (!living() || generation != accountGeneration_) co_return abandon();
    if (!saved) {
        // The session stays the recording, with its final transcript in memory, for a retry.
        persistenceNotice_ = PersistenceNotice{saved.error().description, true};
        publish();
        co_return abandon();
    }

    persistenceNotice_ = PersistenceNotice{};
    publish();
    // Title, analysis and preparation are asked for only after the save succeeded. The preparation
    // is spawned, so the stop does not wait for it.
    services_.sessionNaming->requestTitle(session);
    if (auto client = session->folder()) {
        services_.factAnalysis->schedule(client, session->id());
        afterSessionPreparation_ = spawn(*services_.main, prepareAfterSession(client, context, generation));
    }
    // Cleared while the finishing flag is still up, so the sleep hold and the sound gate do not
    // lapse before the lists are reloaded.
    setRecording(nullptr);
    // The transcript in memory is dropped only on this path; after a failed save the retry still
    // needs it.
    services_.transcription->clearTranscripts();
    reloadSessions();
    services_.backup->requestBackup();
    setIsFinishingRecording(false);
    co_return true;
}

// The shared context is passed by value, so it outlives a notebook that closes during the refresh.
Task<void> Workspace::prepareAfterSession(std::shared_ptr<model::Folder> client,
                                             std::shared_ptr<model::ModelContext> context, Uuid generation) {
    const auto living = lifetime_.watch();
    auto prepared = co_await services_.insights->refreshUpNext(std::move(client), *context);
    // Success is silent, and a failure that arrives after an account change is dropped, since its
    // sentence would reach the wrong account.
    if (prepared || !living() || generation != accountGeneration_) co_return;
    setError(std::string(kPrepareNextSessionFailureText) + prepared.error());
}

Task<void> Workspace::retryStoppedSessionSave() {
    if (isRetryingPersistence_ || isFinishingRecording_) co_return;
    const auto context = services_.storage->sharedMainContext();
    if (!services_.storage->modelContainer() || !context) co_return;
    if (services_.vault->phase() != vault::VaultController::Phase::unlocked) co_return;
    const auto living = lifetime_.watch();
    isRetryingPersistence_ = true;
    publish();
    // Both ways out lower the flag through this, unless the workspace ended during the wait.
    const auto finish = [this, &living] {
        if (!living()) return;
        isRetryingPersistence_ = false;
        publish();
    };
    // A stopped session needs more than a save: its transcript and end are applied again, so the
    // stop is repeated in full.
    if (persistenceNotice_.stoppedSessionNeedsSave) {
        (void)co_await stopRecording();  // it writes the notice itself
        finish();
        co_return;
    }
    const auto generation = accountGeneration_;
    auto saved = co_await model::saveAndFlush(*context);
    if (living() && generation == accountGeneration_) {
        if (!saved) {
            persistenceNotice_.message = saved.error().description;
        } else {
            // A stop may have failed while this save was waiting. Its notice must stay, so the
            // message is cleared only when no stopped session is waiting.
            if (!persistenceNotice_.stoppedSessionNeedsSave) persistenceNotice_.message.reset();
            services_.backup->requestBackup();
        }
    }
    finish();
}

// A client without a finished session leaves the selection empty.
void Workspace::selectLatestCompletedSession(const model::Folder& client) {
    const auto latest = client.latestCompletedSession();
    setSelectedSessionID(latest ? std::optional(latest->id()) : std::nullopt);
}

Task<void> Workspace::prepareNextSession(std::shared_ptr<model::Folder> client, bool recordingFirst) {
    const auto context = services_.storage->sharedMainContext();
    if (!services_.storage->modelContainer() || !context || !client) co_return;
    if (selectedClassID_ != client->id()) co_return;  // the user has already left this client
    if (recordingFirst && recording_) {
        if (const auto recordedClient = recording_->folder(); recordedClient && recordedClient->id() == client->id()) {
            setSelectedSessionID(recording_->id());
            co_return;
        }
    }
    // Remembered to notice a choice made during the wait: if session X was selected here and the
    // user picks Y meanwhile, the comparison below fails and Y stays.
    const auto before = selectedSessionID_;
    const auto generation = accountGeneration_;
    const auto living = lifetime_.watch();
    auto ready = co_await services_.insights->refreshUpNext(client, *context);
    // Whatever the user changed while it waited wins over the preparation.
    if (!living() || generation != accountGeneration_ || selectedClassID_ != client->id()) co_return;
    if (ready) {
        if (selectedSessionID_ != before) co_return;
        // A true result selects no session, which shows the preparation; false falls back to the
        // latest finished session.
        if (*ready) {
            setSelectedSessionID(std::nullopt);
        } else {
            selectLatestCompletedSession(*client);
        }
        co_return;
    }
    // On a failure the user's own choice is kept too, but the sentence is shown either way.
    if (selectedSessionID_ == before) selectLatestCompletedSession(*client);
    setError(std::string(kPrepareNextSessionFailureText) + ready.error());
}

void Workspace::configureSoftwareUpdates() {
    // The controller may keep both closures longer than the workspace lives, so each carries its
    // own watch and asks it before using `this`.
    auto safety = [this, alive = lifetime_.watch()] {
        if (!alive()) {
            SoftwareUpdateSafety waiting;
            waiting.writingData = true;  // the workspace is gone: an update waits
            return waiting;
        }
        return softwareUpdateSafety(false);
    };
    // Not a coroutine itself: the controller may replace the closure while a save runs, so
    // the save's frame must not point into it.
    auto save = [this, alive = lifetime_.watch()] { return flushIfAlive(this, alive); };
    services_.updates->configure(std::move(safety), std::move(save));
}

}  // namespace rizi::app
