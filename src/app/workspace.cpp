/*
 * Joins the notebook, the recording road, the navigation, the quit guard and the account, and
 * carries user actions between them. The parts reach one another largely through callbacks built
 * here, and service changes come in through subscriptions. Messages for the user end in
 * setError(), which keeps one at a time and publishes. Work that waits notes the lifetime, the
 * account generation or the selection beforehand and compares it afterwards, so that a late result
 * cannot act on a closed workspace or another notebook.
 */
#include "app/workspace.hpp"

#include "base/url.hpp"

#include <algorithm>

#include "model/session_deletion.hpp"
#include "model/session_manager.hpp"

namespace rizi::app {

// Captures this without a lifetime check, so it may only go to parts that this object owns.
std::function<void()> Workspace::publisher() {
    return [this] { publish(); };
}

std::function<void(std::string)> Workspace::reporter() {
    return [this](std::string message) { setError(std::move(message)); };
}

// Runs while notebook_ is being initialised. The lambdas reach road_, navigation_ and account_, so
// no hook may fire before all of these are constructed.
NotebookSession::Hooks Workspace::notebookHooks() {
    return {
        .changed = publisher(),
        .report = reporter(),
        .willReset =
            [this] {
                road_.notebookWillReset();
                navigation_.reset();
            },
        .willLock = [this] { road_.notebookWillLock(); },
        .willPreserve = [this] { road_.notebookWillClose(); },
        .didCheckpoint = [this] { road_.notebookDidCheckpoint(); },
        .flushLiveTranscript = [this] { services_.transcription->flushPublication(); },
        .didOpen =
            [this](const std::string& accountID, model::ModelContext& context) {
                // The language model is optional; without it the pending sessions are still handed
                // to the road.
                if (services_.languageModel != nullptr) {
                    services_.languageModel->configure(accountID, account_.accountCheckedTokenProvider(accountID),
                                                       context);
                }
                // With the language model bound, what a lock, a quit or a crash left unfinished runs.
                road_.finishPendingSessions(accountID);
            },
    };
}

// The guard and the account need each other: the guard asks whether the notebook is being deleted,
// and the account has the guard stop work and flush saves. Lambdas make this possible, since they
// look the other part up only when called.
Workspace::Workspace(WorkspaceServices services)
    : services_(services),
      notebook_(services_, notebookHooks()),
      road_(services_, notebook_,
            {
                .changed = publisher(),
                .report = reporter(),
            }),
      navigation_({
          .changed = publisher(),
          .sessionOpened = [this](const Uuid& id) { notebook_.scheduleTranscriptRetention(id); },
          .hasSession =
              [this](const Uuid& id) {
                  const auto& sessions = notebook_.allSessions();
                  return std::any_of(sessions.begin(), sessions.end(),
                                     [&](const auto& session) { return session->id() == id; });
              },
          .recordingRoute = [this] { return road_.recordingRoute(); },
      }),
      quitGuard_(services_, notebook_,
                 {
                     .report = reporter(),
                     .isDeletingNotebook = [this] { return account_.isDeletingNotebook(); },
                     .recording = [this] { return road_.state(); },
                     // The program ends next: the title, cards and preparation wait for the next opening.
                     .stopRecording = [this] { return road_.stopRecording(AfterSessionSteps::atNextOpening); },
                 }),
      account_(services_, notebook_,
               {
                   .changed = publisher(),
                   .report = reporter(),
                   .isRecording = [this] { return road_.recording() != nullptr; },
                   // The account's notebook closes next: its steps wait for its next opening.
                   .stopRecording = [this] { return road_.stopRecording(AfterSessionSteps::atNextOpening); },
                   .stopResumableWork = [this] { quitGuard_.stopResumableWork(); },
                   .flushPendingSaves = [this](bool ignoring) { return quitGuard_.flushPendingSaves(ignoring); },
                   .isBusy = [this] { return quitGuard_.isBusy(false); },
                   .didDeleteLocalData = [this] { navigation_.setShowsLockedSettings(false); },
               }) {
    // These services are used without a null check later on. Others, such as the settings, sounds,
    // language model and sign-ins, may be null and are tested where they are used.
    RIZI_EXPECTS(services_.transcription && services_.vault && services_.backup);
    // For the preferences observer below, which must do nothing once the destructor has ended the
    // lifetime.
    const auto alive = lifetime_.watch();
    subscriptions_.push_back(services_.vault->changed.connect([this] { publish(); }));
    // The road hears of each new capture state once.
    subscriptions_.push_back(services_.audio->changed.connect([this] {
        const auto state = services_.audio->captureState();
        if (state == captureState_) return;
        // Stored before the road is told, so that a change the road sets off in turn is compared
        // with the new state.
        captureState_ = state;
        road_.captureStateChanged(state);
    }));
    // The road hears of a failed transcription once, when it fails. The live lines reach the
    // recording session from the transcription itself, and the road from the session.
    subscriptions_.push_back(services_.transcription->changed.connect([this] {
        const auto status = services_.transcription->status();
        const bool failed = status.kind == transcription::LocalTranscriptionStatus::Kind::failed;
        // Passes on both edges, into failure and out of it. Starting from a false flag, the kinds
        // other, failed, failed, other make two calls: at the first failed and at the last other.
        if (failed == transcriptionFailed_) return;
        transcriptionFailed_ = failed;
        road_.transcriptionStatusChanged(status);
    }));
    if (services_.settings != nullptr) {
        subscriptions_.push_back(services_.settings->changed.connect([this] { publish(); }));
    }
    if (auto* preferences = services_.preferenceFailures) {
        // A failed write of the notebook's preferences is shown until something else replaces it.
        subscriptions_.push_back(preferences->observeChanges([this, preferences, alive] {
            if (!alive()) return;
            if (auto failure = preferences->state().storedFailure) setError(std::move(*failure));
        }));
    }
}

Workspace::~Workspace() {
    // Ended before the deletions are cancelled, so that one resuming from here on sees the
    // workspace as gone and leaves its members alone.
    lifetime_.end();
    for (auto& deletion : deletions_) deletion.cancel();
}

// An empty optional clears the current message. It publishes in either case, even when the text is
// unchanged.
void Workspace::setError(std::optional<std::string> error) {
    error_ = std::move(error);
    publish();
}

std::optional<std::string> Workspace::currentAccountID() const {
    return account_.currentAccountID();
}

void Workspace::openURL(const std::string& address) {
    // Sign-in redirects are tried before the lock is looked at, so they work with a closed
    // notebook too. The first handler that accepts the address ends the search.
    for (auto* signIn : {services_.hostedSignIn, services_.googleSignIn}) {
        if (signIn != nullptr && signIn->handleRedirect(address)) return;
    }
    auto& vault = *services_.vault;
    // The phase alone does not settle it: the vault's access must also be present and unlocked.
    const bool unlocked =
        vault.phase() == vault::VaultController::Phase::unlocked && vault.access() && vault.access()->isUnlocked();
    if (!unlocked) {
        // A share link waits in the keyring for the opening, signed in or not; a session file
        // is refused, since staging it needs the open notebook.
        if (url::localFilePath(address)) {
            setError(std::string(kUnlockBeforeImportText));
        } else if (auto refused = services_.imports->keepLinkUntilOpen(address)) {
            setError(std::move(*refused));
        }
        return;
    }
    if (auto refused = services_.imports->handleIncomingURL(address)) setError(std::move(*refused));
    // Also runs after a refusal, so the window comes forward with the error set.
    if (showWindow_) showWindow_();
}

// Any recording phase other than idle silences the sounds, finishing included, as does a notebook
// that is closing or not unlocked.
bool Workspace::interfaceSoundsAllowed() const {
    return services_.settings != nullptr && services_.settings->soundEnabled() &&
           road_.state().phase == RecordingPhase::idle && !notebook_.isClosingNotebook() &&
           services_.vault->phase() == vault::VaultController::Phase::unlocked;
}

void Workspace::playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) {
    if (services_.sounds != nullptr && interfaceSoundsAllowed()) services_.sounds->play(effect);
}

// A client without a completed session clears the selection.
void Workspace::selectLatestCompletedSession(const model::Folder& client) {
    const auto latest = client.latestCompletedSession();
    navigation_.setSelectedSessionID(latest ? std::optional(latest->id()) : std::nullopt);
}

bool Workspace::canDeleteSession(const model::TranscriptionSession& session) const {
    // True only when the session being finished is this very one; finishing another session does
    // not count.
    const bool finishing = road_.state().phase == RecordingPhase::finishing && road_.recording() &&
                           road_.recording()->id() == session.id();
    return model::canDeleteSession(session, finishing);
}

// The session is taken by value and the context is shared, so both stay alive across the wait.
// False covers a refusal, a failure and a workspace or account that changed meanwhile, so it does
// not prove that the session still exists.
Task<bool> Workspace::deleteSession(std::shared_ptr<model::TranscriptionSession> session) {
    const auto context = services_.storage->sharedMainContext();
    if (!session || !services_.storage->modelContainer() || !context) co_return false;
    const bool finishing = road_.state().phase == RecordingPhase::finishing && road_.recording() &&
                           road_.recording()->id() == session->id();
    const auto& paths = services_.storage->paths();
    // Lives in this frame for as long as the deletion runs.
    model::SessionManager manager(*context, *services_.preferences,
                                  paths ? std::optional(paths->recordingsDirectory) : std::nullopt);
    const auto living = lifetime_.watch();
    const auto generation = notebook_.accountGeneration();
    // Copied now because the session is moved into the deletion below.
    const Uuid id = session->id();
    auto deleted = co_await manager.deleteSession(std::move(session), finishing);
    // living() must come first: if the workspace is gone, reading notebook_ would already be
    // invalid. A changed generation means that the selection and list now belong to another
    // opening of the notebook.
    if (!living() || generation != notebook_.accountGeneration()) co_return false;
    if (!deleted) {
        // A refusal is passed over silently; only real failures reach the user.
        if (!deleted.error().isRefusal()) setError(deleted.error().description());
        co_return false;
    }
    // Cleared before the reload, so the selection does not point at a deleted session when the
    // list changes.
    if (navigation_.selectedSessionID() == id) navigation_.setSelectedSessionID(std::nullopt);
    notebook_.reloadSessions();
    services_.backup->requestBackup();
    co_return true;
}

void Workspace::requestSessionDeletion(const std::shared_ptr<model::TranscriptionSession>& session) {
    // Finished handles are dropped at each new request to keep the list short. Running ones stay
    // so that the destructor can cancel them.
    std::erase_if(deletions_, [](const TaskHandle<bool>& deletion) { return deletion.isDone(); });
    deletions_.push_back(spawn(*services_.main, deleteSession(session)));
}

void Workspace::renameSession(const std::shared_ptr<model::TranscriptionSession>& session, std::string_view name) {
    // Renaming does not wait for anything, so a plain pointer is enough here and no lifetime or
    // generation check is needed.
    auto* context = services_.storage->mainContext();
    if (!session || !services_.storage->modelContainer() || context == nullptr) return;
    const auto& paths = services_.storage->paths();
    model::SessionManager manager(*context, *services_.preferences,
                                  paths ? std::optional(paths->recordingsDirectory) : std::nullopt);
    manager.renameSession(session, name);
    notebook_.reloadSessions();
}

// The checks run in order and the first that fails ends the start. Backup setup, a pending update
// and an unusable client are shown to the user; a click that no longer fits the navigation or the
// recording state is ignored.
void Workspace::startSession(const Uuid& clientID) {
    auto& backup = *services_.backup;
    const auto flags = backup.setupFlags();
    // Refreshed from the current flags just before the question below, so that a setup completed
    // since the last start counts.
    backup.setNeedsSetup(!flags.isComplete());
    if (backup.requiresSetupBeforeSession()) {
        backup.setShowsSetup(true);  // the setup opens instead of a session
        return;
    }
    const auto& updates = *services_.updates;
    if (updates.isInteracting() || updates.isInstalling() || updates.showsReminder()) {
        setError(std::string(kFinishUpdateBeforeSessionText));
        return;
    }
    if (navigation_.section() != kClientsSection || navigation_.selectedClassID() != clientID) return;
    if (road_.recording() || road_.state().phase != RecordingPhase::idle) return;
    if (!services_.storage->modelContainer()) return;
    const auto account = currentAccountID();
    // Without an account the client stays null, and the test below then stops before it
    // dereferences the account.
    const auto client = account ? services_.library->folder(clientID) : nullptr;
    if (!client || !model::isUsableClient(*client, *account)) {
        setError(std::string(model::description(model::SessionCreationError::clientUnavailable)));
        return;
    }
    // The new session is selected once it records, unless the user has moved on by then.
    const auto clicked = navigation_.state();
    road_.startSession({
        .clientID = clientID,
        .accountID = *account,
        .followNewSession =
            [this, clicked, alive = lifetime_.watch()](const Uuid& sessionID) {
                if (!alive()) return;
                const auto& now = navigation_.state();
                // For example, a click with no session selected, followed by the user opening an
                // older session before recording begins: the selected IDs differ, so the recording
                // runs but the older session stays open.
                if (now.section != clicked.section || now.selectedClassID != clicked.selectedClassID ||
                    now.selectedSessionID != clicked.selectedSessionID) {
                    return;
                }
                navigation_.setSelectedSessionID(sessionID);
            },
    });
}

// Chooses what to show for a client: its running recording if that is wanted first, otherwise what
// refreshUpNext() decides. True clears the selection, while false or an error falls back to the
// latest completed session.
Task<void> Workspace::prepareNextSession(std::shared_ptr<model::Folder> client, bool recordingFirst) {
    const auto context = services_.storage->sharedMainContext();
    if (!services_.storage->modelContainer() || !context || !client) co_return;
    if (navigation_.selectedClassID() != client->id()) co_return;  // the user has already left this client
    if (const auto& recording = road_.recording(); recordingFirst && recording) {
        if (const auto recordedClient = recording->folder(); recordedClient && recordedClient->id() == client->id()) {
            navigation_.setSelectedSessionID(recording->id());
            co_return;
        }
    }
    // Noted before the wait to recognise a session the user picks meanwhile.
    const auto before = navigation_.selectedSessionID();
    const auto generation = notebook_.accountGeneration();
    const auto living = lifetime_.watch();
    auto ready = co_await services_.insights->refreshUpNext(client, *context);
    // Whatever the user changed while it waited wins over the preparation.
    if (!living() || generation != notebook_.accountGeneration() || navigation_.selectedClassID() != client->id()) {
        co_return;
    }
    if (ready) {
        if (navigation_.selectedSessionID() != before) co_return;
        if (*ready) {
            navigation_.setSelectedSessionID(std::nullopt);
        } else {
            selectLatestCompletedSession(*client);
        }
        co_return;
    }
    // The fallback gives way to a selection made during the wait, but the error is shown in either
    // case.
    if (navigation_.selectedSessionID() == before) selectLatestCompletedSession(*client);
    setError(std::string(kPrepareNextSessionFailureText) + ready.error());
}

}  // namespace rizi::app
