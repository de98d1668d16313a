#include "app/workspace.hpp"

#include "model/data_store.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_manager.hpp"
#include "store/account_storage_paths.hpp"

namespace rizi::app {
namespace {

using Phase = vault::VaultController::Phase;

std::string asciiLowercased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::optional<std::string> validated(const std::optional<std::string>& accountID) {
    if (!accountID) return std::nullopt;
    return store::AccountStoragePaths::validatedAccountID(*accountID);
}

}  // namespace

Workspace::Workspace(Services services) : services_(services) {
    RIZI_EXPECTS(services_.auth && services_.vault && services_.storage && services_.keychain && services_.transport &&
                 services_.transcription && services_.audio && services_.sessionNaming && services_.factAnalysis &&
                 services_.insights && services_.imports && services_.backup && services_.updates &&
                 services_.library && services_.notifications && services_.clock && services_.main);
    const auto alive = lifetime_.watch();
    // Every subscription does nothing once the workspace is gone; the posted ones run in a
    // later turn of the main loop, never inside the sender's own call.
    const auto later = [this, alive](void (Workspace::*handler)()) {
        return [this, alive, handler] {
            services_.main->post([this, alive, handler] {
                if (alive()) (this->*handler)();
            });
        };
    };
    subscriptions_.push_back(services_.vault->changed.connect([this] { publish(); }));
    if (services_.settings != nullptr) {
        subscriptions_.push_back(services_.settings->changed.connect([this] { publish(); }));
    }
    if (auto* preferences = services_.preferenceFailures) {
        // A failed write of the notebook's preferences is shown until something else replaces it.
        subscriptions_.push_back(preferences->observeChanges([this, preferences, alive] {
            if (!alive()) return;
            if (auto failure = preferences->storedFailure()) setError(std::move(*failure));
        }));
    }
    subscriptions_.push_back(services_.notifications->observe(
        std::string(model::kPersistenceFailedNotification), services_.main, [this, alive](const Notification& notice) {
            if (alive()) persistenceDidFail(notice);
        }));
    subscriptions_.push_back(services_.notifications->observe(
        std::string(model::kPersistenceRecoveredNotification), services_.main, [this, alive](const Notification& notice) {
            if (alive()) persistenceDidRecover(notice);
        }));
    // The signed-in user's identifier and the signed-in flag each reconcile on a change, and
    // once right after start.
    auto lastUserID = std::make_shared<std::optional<std::optional<std::string>>>();
    auto lastAuthenticated = std::make_shared<std::optional<bool>>();
    const auto reconcileLater = later(&Workspace::reconcileAccount);
    const auto accountChanged = [this, lastUserID, lastAuthenticated, reconcileLater] {
        const auto userID = services_.auth->currentUserID();
        if (!lastUserID->has_value() || **lastUserID != userID) {
            *lastUserID = userID;
            reconcileLater();
        }
        const bool authenticated = services_.auth->isAuthenticated();
        if (!lastAuthenticated->has_value() || **lastAuthenticated != authenticated) {
            *lastAuthenticated = authenticated;
            reconcileLater();
        }
    };
    subscriptions_.push_back(services_.auth->changed().connect(accountChanged));
    accountChanged();
    accessTimer_ = Timer::repeating(*services_.clock, kAccessCheckInterval, *services_.main,
                                    later(&Workspace::verifyNotebookAccess));
    maintenanceTimer_ = Timer::repeating(*services_.clock, kMaintenanceInterval, *services_.main,
                                         later(&Workspace::periodicMaintenance));
}

Workspace::~Workspace() {
    lifetime_.end();
    checkpointTask_.cancel();
    openingTask_.cancel();
    mountCheckpointTask_.cancel();
    lockingTask_.cancel();
    retentionTask_.cancel();
    afterSessionPreparation_.cancel();
    failureStop_.cancel();
}

void Workspace::setIsClosingNotebook(bool closing) {
    if (isClosingNotebook_ == closing) return;
    isClosingNotebook_ = closing;
    publish();
}

void Workspace::setError(std::optional<std::string> error) {
    error_ = std::move(error);
    publish();
}

std::optional<std::string> Workspace::currentAccountID() const {
    if (!services_.auth->isAuthenticated()) return std::nullopt;
    return services_.auth->currentUserID();
}

void Workspace::reconcileAccount() {
    auto& storage = *services_.storage;
    auto& vault = *services_.vault;
    const bool sameAccount = storage.accountID() == validated(currentAccountID());
    if (sameAccount && storage.modelContainer() && vault.phase() == Phase::unlocked) {
        publish();
        return;
    }
    if (storage.modelContainer() && vault.access() && !mountCheckpointComplete_) {
        // The open notebook keeps its pending changes before anything is closed.
        if (mountCheckpointTask_.isValid()) return;
        retentionTask_.cancel();
        mountCheckpointTask_ = spawn(*services_.main, runMountCheckpoint(retentionTask_));
        return;
    }
    reset();
}

void Workspace::reset() {
    services_.backup->reset();
    persistenceNotice_ = {};
    openingTask_.cancel();
    openingTask_ = {};
    isOpeningNotebook_ = false;  // a cancelled opening never ends itself in the new generation
    retentionTask_.cancel();
    retentionTask_ = {};
    accountGeneration_ = Uuid::random();
    services_.transport->invalidate();
    services_.imports->cancelPendingImport();
    services_.sessionNaming->cancelAll();
    services_.factAnalysis->reset();
    if (recording_) {
        // Cut off by the reset: kept, marked for repair at the next opening.
        recording_->setIsActive(false);
        if (!recording_->transcriptRetentionStartedAt()) {
            recording_->setTranscriptRetentionStartedAt(services_.clock->now());
        }
        recording_->setTranscriptionProcessingStateRawValue("repairRequired");
    }
    if (services_.audio->isRecording()) services_.audio->stopRecording();
    services_.transcription->reset();
    setRecording(nullptr);
    setIsFinishingRecording(false);
    setIsStartingRecording(false);
    saveTimer_.cancel();
    resetNavigation();
    services_.library->detach();
    services_.storage->close(true);
    const auto accountID = currentAccountID();
    services_.vault->load(accountID);
    auto& vault = *services_.vault;
    if (accountID && vault.phase() == Phase::unlocked && vault.access()) {
        isOpeningNotebook_ = true;
        openingTask_ = spawn(*services_.main, runOpening(accountGeneration_, *accountID, vault.access()));
    }
    publish();
}

Task<void> Workspace::runMountCheckpoint(TaskHandle<void> retention) {
    const auto living = lifetime_.watch();
    if (retention.isValid()) {
        auto ended = untilEnded(retention);  // however it ended: a lock cancels it
        co_await uncancellable(std::move(ended));
        if (!living()) co_return;
    }
    services_.transcription->flushPublication();
    auto checkpoint = co_await services_.storage->checkpoint();
    if (!checkpoint) {
        error_ = std::string(kMountRecoveryText) + checkpoint.error().description;
        publish();
        if (checkpoint.error().kind == store::CheckpointError::Kind::recoveryFailed) {
            // The notebook stays open; the next reconciliation tries again.
            mountCheckpointTask_ = {};
            co_return;
        }
    }
    mountCheckpointComplete_ = true;
    mountCheckpointTask_ = {};
    reconcileAccount();
    mountCheckpointComplete_ = false;
}

Task<void> Workspace::runOpening(Uuid generation, std::string accountID, std::shared_ptr<vault::VaultAccess> access) {
    auto& vault = *services_.vault;
    if (!vault.accountID()) {
        failOpening(generation, std::string(vault::description(vault::VaultError::locked)));
        co_return;
    }
    auto marker = services_.keychain->contains("storage/" + *vault.accountID());
    if (!marker) {
        failOpening(generation, marker.error().description());
        co_return;
    }
    auto opened = co_await services_.storage->open(accountID, access, !*marker);
    if (generation != accountGeneration_) co_return;  // a reset ended this opening; it has its own
    co_await checkCancellation();
    if (!opened) {
        failOpening(generation, opened.error().description);
        co_return;
    }
    if (auto marked = vault.markStorageCreated(); !marked) {
        failOpening(generation, marked.error());
        co_return;
    }
    services_.transport->attach(access);
    scheduleTranscriptRetention();
    if (auto* context = services_.storage->mainContext()) services_.library->attach(*context, accountID);
    reloadSessions();
    services_.imports->resumeAfterSignIn();
    services_.backup->refreshLocalState();
    services_.updates->refreshAfterUnlock();
    endOpening(generation);
    publish();
}

void Workspace::failOpening(const Uuid& generation, const std::string& description) {
    if (generation == accountGeneration_) {
        services_.transport->invalidate();
        services_.storage->close(true);
        error_ = description;
        publish();
    }
    endOpening(generation);
}

void Workspace::endOpening(const Uuid& generation) {
    if (generation != accountGeneration_) return;
    openingTask_ = {};
    isOpeningNotebook_ = false;
    publish();
}

Task<bool> Workspace::completeUnlock() {
    const auto living = lifetime_.watch();
    const auto account = currentAccountID();
    reconcileAccount();
    if (mountCheckpointTask_.isValid()) {
        auto ended = untilEnded(mountCheckpointTask_);
        co_await std::move(ended);
        if (!living()) co_return false;
    }
    const auto generation = accountGeneration_;
    if (openingTask_.isValid()) {
        auto ended = untilEnded(openingTask_);  // a reset cancels the opening
        co_await std::move(ended);
        if (!living()) co_return false;
    }
    const auto context = co_await currentTaskContext();
    if (context.token.isCancelled() || currentAccountID() != account) co_return false;
    co_return generation == accountGeneration_ && services_.vault->phase() == Phase::unlocked &&
        services_.storage->modelContainer() != nullptr;
}

void Workspace::lockNotebook() {
    if (services_.vault->phase() != Phase::unlocked || lockingTask_.isValid()) return;
    isClosingNotebook_ = true;
    openingTask_.cancel();
    services_.transport->invalidate();
    services_.factAnalysis->reset();
    services_.insights->cancelAll();
    retentionTask_.cancel();
    if (recording_) {
        recording_->setIsActive(false);
        recording_->setTranscriptRetentionStartedAt(services_.clock->now());
        recording_->setTranscriptionProcessingStateRawValue("completed");
    }
    services_.transcription->flushPublication();
    // The lock's checkpoint saves everything itself. A transcript save (or its retry after a
    // failure) landing after the checkpoint kept what could not be written would leave the
    // store newer than that copy, and the next opening could no longer apply it.
    saveTimer_.cancel();
    lockingTask_ = spawn(*services_.main, finishLock(retentionTask_));
    publish();
}

void Workspace::beginManualLock() {
    if (services_.vault->phase() != Phase::unlocked || isClosingNotebook_) return;
    setIsClosingNotebook(true);
}

Task<void> Workspace::finishLock(TaskHandle<void> retention) {
    const auto living = lifetime_.watch();
    if (retention.isValid()) {
        auto ended = untilEnded(retention);  // however it ended: a lock cancels it
        co_await uncancellable(std::move(ended));
        if (!living()) co_return;
    }
    auto checkpoint = co_await services_.storage->checkpoint();
    if (!checkpoint) {
        error_ = std::string(kLockRecoveryText) + checkpoint.error().description;
        publish();
        if (checkpoint.error().kind == store::CheckpointError::Kind::recoveryFailed) {
            // Nothing may be lost: the notebook stays open and unlocked; a later lock tries again.
            lockingTask_ = {};
            setIsClosingNotebook(false);
            co_return;
        }
    }
    setRecording(nullptr);
    services_.vault->lock();
    lockingTask_ = {};
    reconcileAccount();
    // With no window playing the closing doors, nobody else would lower the flag.
    if (!showsClosingSequence_) setIsClosingNotebook(false);
}

void Workspace::verifyNotebookAccess() {
    auto& vault = *services_.vault;
    if (vault.phase() != Phase::unlocked) return;
    if (!vault.access() || !vault.access()->isUnlocked()) lockNotebook();
}

void Workspace::lockForSleep() { lockNotebook(); }

void Workspace::periodicMaintenance() {
    verifyNotebookAccess();
    scheduleTranscriptRetention();
}

void Workspace::didBecomeActive() { scheduleTranscriptRetention(); }

void Workspace::scheduleTranscriptRetention(std::optional<Uuid> sessionID) {
    auto* context = services_.storage->mainContext();
    const auto account = currentAccountID();
    const auto& storeAccount = services_.storage->accountID();
    if (!services_.storage->modelContainer() || context == nullptr || !account || !storeAccount) return;
    // Never against a store of another account; identifiers differ in letter case at most.
    if (asciiLowercased(*storeAccount) != asciiLowercased(*account)) return;
    if (retentionTask_.isValid()) return;  // a request while a sweep runs is dropped
    // Nor while a lock or an account change closes the notebook: the sweep would still be
    // writing to it after the closing checkpoint has passed.
    if (lockingTask_.isValid() || mountCheckpointTask_.isValid()) return;
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions;
    for (const auto& session : sessions_) {
        if (!sessionID || session->id() == *sessionID) sessions.push_back(session);
    }
    retentionTask_ = spawn(*services_.main, runRetention(std::move(sessions), *context, *account, accountGeneration_));
}

Task<void> Workspace::runRetention(std::vector<std::shared_ptr<model::TranscriptionSession>> sessions,
                                      model::ModelContext& context, std::string accountID, Uuid generation) {
    const auto living = lifetime_.watch();
    std::optional<Result<void, model::StoreError>> swept;
    try {
        auto purge = model::SessionManager::purgeExpiredTranscripts(std::move(sessions), context, std::move(accountID),
                                                                    services_.clock->now(), *services_.clock);
        swept.emplace(co_await std::move(purge));
    } catch (const CancelledError&) {
        // A lock cancelled the sweep: nothing is shown.
    }
    if (!living() || generation != accountGeneration_) co_return;
    if (swept && !*swept) setError(std::string(kRetentionFailureText) + swept->error().description);
    retentionTask_ = {};
}

namespace {

Task<Result<std::string, std::string>> tokenForAccount(const Workspace* workspace, SignedInAccount* auth,
                                                       LifetimeWatch living, std::string accountID) {
    if (!living() || workspace->currentAccountID() != accountID) co_return fail(std::string(kNotAuthenticatedText));
    auto token = co_await auth->validAccessToken();
    if (!token) co_return fail(std::move(token.error()));
    // The account may have changed while the token was fetched: it is not handed out then.
    if (!living() || workspace->currentAccountID() != accountID) co_return fail(std::string(kNotAuthenticatedText));
    co_return std::move(*token);
}

}  // namespace

Workspace::TokenProvider Workspace::accountCheckedTokenProvider(std::string accountID) {
    // The closure only starts the work: a coroutine lambda's frame would point into a closure
    // that its holder may copy or drop while the token is being fetched.
    return [this, living = lifetime_.watch(), accountID] {
        return tokenForAccount(this, services_.auth, living, accountID);
    };
}

void Workspace::openURL(const std::string& address) {
    for (auto* signIn : {services_.hostedSignIn, services_.googleSignIn}) {
        if (signIn != nullptr && signIn->handleRedirect(address)) return;
    }
    auto& vault = *services_.vault;
    const bool unlocked = vault.phase() == Phase::unlocked && vault.access() && vault.access()->isUnlocked();
    if (!unlocked) {
        setError(std::string(kUnlockBeforeImportText));  // dropped; nothing is kept for later
        return;
    }
    if (auto refused = services_.imports->handleIncomingURL(address)) setError(std::move(*refused));
    if (showWindow_) showWindow_();
}

bool Workspace::concernsOpenAccount(const Notification& notification) const {
    const auto found = notification.userInfo.find("accountID");
    const std::optional<std::string> notified =
        found == notification.userInfo.end() ? std::nullopt : std::optional(found->second);
    return notified == services_.storage->accountID();
}

void Workspace::persistenceDidFail(const Notification& notification) {
    if (!concernsOpenAccount(notification)) return;
    const auto message = notification.userInfo.find("message");
    persistenceNotice_.message =
        message == notification.userInfo.end() ? std::string(kDefaultPersistenceText) : message->second;
    publish();
}

void Workspace::persistenceDidRecover(const Notification& notification) {
    if (!concernsOpenAccount(notification)) return;
    if (!persistenceNotice_.stoppedSessionNeedsSave) persistenceNotice_.message.reset();
    publish();
}

namespace {
bool anyFlag(const SoftwareUpdateSafety& safety) {
    return safety.startingSession || safety.recording || safety.finishingSession || safety.writingData;
}
}  // namespace

Task<Result<void, std::string>> Workspace::flushPendingSaves(bool ignoringDeletion) {
    if (anyFlag(softwareUpdateSafety(ignoringDeletion))) co_return fail(std::string(kBusyText));
    // What a lock kept for the next opening but could not write yet would go with the process.
    if (services_.storage->holdsUnwrittenRecovery()) co_return fail(std::string(kBusyText));
    const auto generation = accountGeneration_;
    auto settled = co_await services_.storage->saveUntilSettled();
    if (!settled) co_return fail(std::move(settled.error()));
    if (generation != accountGeneration_ || anyFlag(softwareUpdateSafety(ignoringDeletion))) {
        co_return fail(std::string(kBusyText));
    }
    co_return Result<void, std::string>{};
}

Task<void> Workspace::signOut() {
    if (isDeletingNotebook_) co_return;
    const auto living = lifetime_.watch();
    if (recording_) {
        // Nothing is signed out while the recording could not be finished and saved.
        if (!co_await stopRecording() || !living()) co_return;
    }
    stopResumableWork();
    auto flushed = co_await flushPendingSaves(false);
    if (!flushed) {
        setError(flushed.error());
        co_return;
    }
    lockNotebook();
    if (lockingTask_.isValid()) {
        auto ended = untilEnded(lockingTask_);
        co_await uncancellable(std::move(ended));
        if (!living()) co_return;
    }
    // The lock kept the notebook open (its recovery sentence is in `error`): still signed in.
    if (services_.vault->phase() == Phase::unlocked) co_return;
    auto signedOut = co_await services_.auth->signOut();
    if (!signedOut) setError(signedOut.error());
    reconcileAccount();
}

void Workspace::setShowsLockedSettings(bool shows) {
    if (showsLockedSettings_ == shows) return;
    showsLockedSettings_ = shows;
    publish();
}

void Workspace::setIsDeletingNotebook(bool deleting) {
    if (isDeletingNotebook_ == deleting) return;
    isDeletingNotebook_ = deleting;
    publish();
}

void Workspace::endDeletion() {
    setIsDeletingNotebook(false);
    reconcileAccount();
}

bool Workspace::canDeleteLocalData() const {
    return currentAccountID().has_value() && !anyFlag(softwareUpdateSafety(false)) && !isDeletingNotebook_ &&
           !isOpeningNotebook_ && !isClosingNotebook_ && !services_.vault->busy() && !services_.backup->isBusy() &&
           !services_.updates->isInteracting() && !services_.updates->isInstalling();
}

Task<Result<void, std::string>> Workspace::deleteLocalData(bool signOut, bool deleteAccount) {
    const auto account = currentAccountID();
    if (!canDeleteLocalData() || !account) co_return fail(std::string(kBusyText));
    setIsDeletingNotebook(true);
    auto flushed = co_await flushPendingSaves(true);
    if (!flushed) {
        endDeletion();
        co_return fail(std::move(flushed.error()));
    }
    co_await services_.backup->stopAndWait();
    lockNotebook();
    const auto living = lifetime_.watch();
    if (lockingTask_.isValid()) {
        auto ended = untilEnded(lockingTask_);
        co_await uncancellable(std::move(ended));
        if (!living()) co_return fail(std::string(kBusyText));
    }
    if (mountCheckpointTask_.isValid()) {
        auto ended = untilEnded(mountCheckpointTask_);
        co_await uncancellable(std::move(ended));
        if (!living()) co_return fail(std::string(kBusyText));
    }
    if (services_.vault->phase() == Phase::unlocked || currentAccountID() != account) {
        endDeletion();
        co_return fail(std::string(kBusyText));
    }
    if (deleteAccount) {
        auto erased = co_await services_.auth->eraseAccount();
        if (!erased) {
            endDeletion();  // nothing local has been deleted
            co_return fail(std::move(erased.error()));
        }
    }
    auto removed = services_.storage->removeLocalData(*account);
    services_.vault->load(std::nullopt);
    if (!removed) {
        const auto text = std::string(deleteAccount ? kAccountDeletedCleanupText : kCleanupText) + removed.error();
        endDeletion();
        co_return fail(text);
    }
    if (signOut && !deleteAccount) {
        auto signedOut = co_await services_.auth->signOut();
        if (!signedOut) {
            endDeletion();
            co_return fail(std::move(signedOut.error()));
        }
    }
    setShowsLockedSettings(false);
    endDeletion();
    co_return Result<void, std::string>{};
}

void Workspace::applyTranscriptRevision(const std::vector<model::TranscriptItem>& items, std::int64_t changedFrom) {
    if (!recording_ || !services_.storage->modelContainer()) return;
    (void)recording_->applyLiveTranscriptItems(items, changedFrom);
    scheduleSave();
}

void Workspace::scheduleSave() {
    if (saveTimer_.isArmed()) return;  // a save is already due: a burst saves once
    if (lockingTask_.isValid()) return;  // the lock's checkpoint saves it
    saveTimer_ = Timer::oneShot(*services_.clock, kTranscriptSaveDelay, *services_.main, [this, alive = lifetime_.watch()] {
        if (!alive()) return;
        checkpointTask_ = spawn(*services_.main, saveTranscriptCheckpoint());
    });
}

Task<void> Workspace::saveTranscriptCheckpoint() {
    saveTimer_ = Timer();  // it has fired
    if (!recording_ || lockingTask_.isValid()) co_return;
    // Held by the save, so that a reset closing the notebook meanwhile does not pull it away.
    const auto context = services_.storage->sharedMainContext();
    if (!services_.storage->modelContainer() || !context) co_return;
    const auto generation = accountGeneration_;
    auto saved = co_await model::saveAndFlush(*context);
    if (saved || generation != accountGeneration_) co_return;
    // Tried again every 2.0 s while the failure lasts and the session records.
    persistenceNotice_.message = saved.error().description;
    publish();
    scheduleSave();
}

void Workspace::stopResumableWork() {
    // Card jobs are kept for resumption at the next opening; naming and fact analysis start
    // again from what was saved.
    services_.sessionNaming->cancelAll();
    services_.insights->cancelAll();
    services_.factAnalysis->reset();
}

Workspace::QuitDecision Workspace::quitDecision() {
    if (isDeletingNotebook_) return QuitDecision::cancel;
    if (isStartingRecording_ || isFinishingRecording_) {
        setError(std::string(kWaitBeforeQuitText));
        return QuitDecision::cancel;
    }
    if (recording_) return QuitDecision::askToFinishRecording;
    return QuitDecision::saveFirst;
}

Task<bool> Workspace::saveBeforeQuit() {
    stopResumableWork();
    auto flushed = co_await flushPendingSaves(false);
    if (!flushed) {
        services_.updates->pauseForSaveFailure(flushed.error());
        setError(std::move(flushed.error()));
        co_return false;
    }
    co_return true;
}

Task<bool> Workspace::finishRecordingBeforeQuit() {
    const auto living = lifetime_.watch();
    if (!co_await stopRecording() || !living()) co_return false;
    stopResumableWork();
    auto flushed = co_await flushPendingSaves(false);
    if (!flushed) {
        setError(std::move(flushed.error()));
        co_return false;
    }
    co_return true;
}

SoftwareUpdateSafety Workspace::softwareUpdateSafety(bool ignoringDeletion) const {
    SoftwareUpdateSafety safety;
    safety.startingSession = isStartingRecording_;
    safety.recording = recording_ != nullptr;
    safety.finishingSession = isFinishingRecording_;
    safety.writingData = (isDeletingNotebook_ && !ignoringDeletion) || isClosingNotebook_ || services_.vault->busy() ||
                         services_.imports->isResolvingShare() || services_.imports->hasPendingImport() ||
                         services_.insights->hasPendingWork() || services_.factAnalysis->hasWork() ||
                         services_.sessionNaming->hasRunningTasks();
    return safety;
}

}  // namespace rizi::app
