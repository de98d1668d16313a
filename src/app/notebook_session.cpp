/*
 * Keeps one notebook in step with two outside facts, who is signed in and whether the vault is
 * unlocked. Sign-in changes lead to reconcileAccount, which leaves a matching notebook alone,
 * saves an open one through a checkpoint task, or goes to reset, which closes everything and may
 * start an opening. A lock takes its own path: it stops the other work, waits for the sweep,
 * checkpoints, locks the vault and then reconciles too. The coroutines share the task handles and
 * the account generation, so after a wait they must test that the object and generation they
 * started with still stand before touching either.
 */
#include "app/notebook_session.hpp"

#include "base/background.hpp"
#include "model/data_store.hpp"
#include "model/session_manager.hpp"
#include "sharing/import_staging.hpp"
#include "store/account_storage_paths.hpp"

namespace rizi::app {
namespace {

using Phase = vault::VaultController::Phase;

// Folds case byte by byte. The cast matters because std::tolower is undefined for negative values,
// which bytes above 127 become where char is signed.
std::string asciiLowercased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Puts the signed-in identifier through the storage layer's own validation, so that it can be
// compared with the account the storage reports. No account stays no account.
std::optional<std::string> validated(const std::optional<std::string>& accountID) {
    if (!accountID) return std::nullopt;
    return store::AccountStoragePaths::validatedAccountID(*accountID);
}

}  // namespace

NotebookSession::NotebookSession(const WorkspaceServices& services, Hooks hooks)
    : services_(services), hooks_(std::move(hooks)) {
    // The preferences are not in this check; reloadSessions tests them before use.
    RIZI_EXPECTS(services_.auth && services_.vault && services_.storage && services_.keychain && services_.transport &&
                 services_.imports && services_.sessionNaming && services_.factAnalysis && services_.insights &&
                 services_.backup && services_.updates && services_.library && services_.persistence &&
                 services_.clock && services_.main);
    // Captured by value in the callbacks below, so one that arrives late can ask whether the
    // notebook still exists without reading `this`.
    const auto alive = lifetime_.watch();
    subscriptions_.push_back(
        services_.persistence->failed.connect(services_.main, [this, alive](const model::PersistenceFailure& failure) {
            if (alive()) persistenceDidFail(failure);
        }));
    subscriptions_.push_back(
        services_.persistence->recovered.connect(services_.main, [this, alive](const std::string& accountID) {
            if (alive()) persistenceDidRecover(accountID);
        }));
    // Every handler runs in a later turn of the main loop, never inside the sender's own call,
    // and does nothing once the notebook is gone.
    const auto later = [this, alive](void (NotebookSession::*handler)()) {
        return [this, alive, handler] {
            services_.main->post([this, alive, handler] {
                if (alive()) (this->*handler)();
            });
        };
    };
    // The signed-in user's identifier and the signed-in flag each reconcile on a change, and
    // once right after start.
    auto lastUserID = std::make_shared<std::optional<std::optional<std::string>>>();
    // The outer optional is empty until a first value is seen, which for the identifier differs
    // from having seen "no user". The first call therefore posts a reconciliation for each of the
    // two, even when nobody is signed in.
    auto lastAuthenticated = std::make_shared<std::optional<bool>>();
    const auto reconcileLater = later(&NotebookSession::reconcileAccount);
    const auto accountChanged = [this, lastUserID, lastAuthenticated, reconcileLater] {
        // A signal that leaves both values as they were posts nothing; one that changes both posts
        // two reconciliations.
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
    // Run once by hand, since an account that is already signed in may send no change signal.
    accountChanged();
    accessTimer_ = Timer::repeating(*services_.clock, kAccessCheckInterval, *services_.main,
                                    later(&NotebookSession::verifyNotebookAccess));
}

// The lifetime ends before the tasks are cancelled: a coroutine woken by its cancellation then
// finds living() false and returns without using members that are about to go.
NotebookSession::~NotebookSession() {
    lifetime_.end();
    openingTask_.cancel();
    mountCheckpointTask_.cancel();
    lockingTask_.cancel();
    retentionTask_.cancel();
}

// Calling an empty std::function throws, and each hook may be left unset.
void NotebookSession::call(const std::function<void()>& hook) {
    if (hook) hook();
}

void NotebookSession::publish() {
    call(hooks_.changed);
}

void NotebookSession::report(std::string message) {
    if (hooks_.report) hooks_.report(std::move(message));
}

// The order of the tests decides. A lock is reported even though the container is still there for
// its checkpoint, and an opening is reported until its last step, although the storage may have
// its container well before that.
NotebookPhase NotebookSession::phase() const {
    if (lockingTask_.isValid()) return NotebookPhase::locking;
    if (isOpeningNotebook_) return NotebookPhase::opening;
    return services_.storage->modelContainer() ? NotebookPhase::open : NotebookPhase::closed;
}

void NotebookSession::setIsClosingNotebook(bool closing) {
    if (isClosingNotebook_ == closing) return;
    isClosingNotebook_ = closing;
    publish();
}

void NotebookSession::setPersistenceNotice(PersistenceNotice notice) {
    persistenceNotice_ = std::move(notice);
    publish();
}

// An identifier counts only while the user is authenticated; one that lingers after sign-out is
// treated as no account.
std::optional<std::string> NotebookSession::currentAccountID() const {
    if (!services_.auth->isAuthenticated()) return std::nullopt;
    return services_.auth->currentUserID();
}

model::ModelContext* NotebookSession::mainContext() const {
    return services_.storage->modelContainer() ? services_.storage->mainContext() : nullptr;
}

void NotebookSession::reconcileAccount() {
    auto& storage = *services_.storage;
    auto& vault = *services_.vault;
    // Two missing accounts also compare equal, so the container and the vault phase have to be
    // tested as well before the notebook counts as in line.
    const bool sameAccount = storage.accountID() == validated(currentAccountID());
    if (sameAccount && storage.modelContainer() && vault.phase() == Phase::unlocked) {
        publish();
        return;
    }
    // Changes can still be saved here, so closing has to wait. The checkpoint task raises
    // mountCheckpointComplete_ around its own call of this method, which lets that second pass go
    // on to reset instead of starting another checkpoint.
    if (storage.modelContainer() && vault.access() && !mountCheckpointComplete_) {
        // The open notebook keeps its pending changes before anything is closed.
        if (mountCheckpointTask_.isValid()) return;
        call(hooks_.willPreserve);
        retentionTask_.cancel();
        // The cancelled sweep's handle goes along because cancelling only asks it to stop; the
        // checkpoint waits until it really has.
        mountCheckpointTask_ = spawn(*services_.main, runMountCheckpoint(retentionTask_));
        return;
    }
    reset();
}

// Closes whatever is open and starts a new generation, then opens the current account's notebook
// if its vault is already unlocked. Work is stopped and users of the store are detached before the
// storage closes, and the vault is loaded only after that.
void NotebookSession::reset() {
    services_.backup->reset();
    persistenceNotice_ = {};
    openingTask_.cancel();
    openingTask_ = {};
    isOpeningNotebook_ = false;  // a cancelled opening never ends itself in the new generation
    retentionTask_.cancel();
    retentionTask_ = {};
    // From here on, openings and sweeps started earlier find a different generation and apply
    // nothing.
    accountGeneration_ = Uuid::random();
    services_.transport->invalidate();
    // Another account's import is thrown away with its link; a lock, an unlock or a first sign-in
    // keeps a waiting link for the opening that follows.
    const auto& previous = services_.storage->accountID();
    // With A open and B or nobody signed in now, the import is cancelled. With A still signed in,
    // or with no earlier account, it is only suspended.
    if (previous && previous != validated(currentAccountID())) {
        services_.imports->cancelPendingImport();
    } else {
        services_.imports->suspendUntilOpen();
    }
    services_.sessionNaming->cancelAll();
    services_.factAnalysis->reset();
    // The session objects belong to the store closed below, so the list lets go of them first.
    sessions_.clear();
    call(hooks_.willReset);
    services_.library->detach();
    services_.storage->close(true);
    const auto accountID = currentAccountID();
    services_.vault->load(accountID);
    auto& vault = *services_.vault;
    // With a locked vault nothing is spawned and the notebook stays closed until a later
    // reconciliation finds it unlocked.
    if (accountID && vault.phase() == Phase::unlocked && vault.access()) {
        isOpeningNotebook_ = true;
        openingTask_ = spawn(*services_.main, runOpening(accountGeneration_, *accountID, vault.access()));
    }
    publish();
}

// Saves the open notebook ahead of an account change, then calls reconcileAccount again to do the
// closing.
Task<void> NotebookSession::runMountCheckpoint(TaskHandle<void> retention) {
    const auto living = lifetime_.watch();
    if (retention.isValid()) {
        auto ended = untilEnded(retention);  // however it ended: a lock cancels it
        co_await uncancellable(std::move(ended));
        if (!living()) co_return;
    }
    // Live text has to reach the notebook before the checkpoint, or it would be missing from what
    // is saved.
    call(hooks_.flushLiveTranscript);
    auto checkpoint = co_await services_.storage->checkpoint();
    if (!checkpoint) {
        report(std::string(kMountRecoveryText) + checkpoint.error().description);
        // Only this kind of failure stops the change. Any other is reported and the notebook is
        // closed all the same.
        if (checkpoint.error().kind == store::CheckpointError::Kind::recoveryFailed) {
            // The notebook stays open; the next reconciliation tries again.
            mountCheckpointTask_ = {};
            co_return;
        }
    }
    // Holds for the one reconcileAccount call below and is lowered right after it, so that the
    // next account change checkpoints again. If the account is back in line by then, that call
    // merely publishes.
    mountCheckpointComplete_ = true;
    mountCheckpointTask_ = {};
    reconcileAccount();
    mountCheckpointComplete_ = false;
}

// Opens the store, then connects its users in order: transport, library, the didOpen hook, the
// session list and last the waiting imports. After each wait the generation is compared first,
// because a reset may have handed the storage to a newer opening.
Task<void> NotebookSession::runOpening(Uuid generation, std::string accountID,
                                       std::shared_ptr<sealing::VaultAccess> access) {
    auto& vault = *services_.vault;
    if (!vault.accountID()) {
        failOpening(generation, std::string(sealing::description(sealing::VaultError::locked)));
        co_return;
    }
    // An unreadable keychain fails the opening instead of passing for a missing marker, since
    // open() is told below whether the marker is absent.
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
    // Recorded only after the store has opened, so a failed first attempt does not leave a marker
    // behind.
    if (auto marked = vault.markStorageCreated(); !marked) {
        failOpening(generation, marked.error());
        co_return;
    }
    if (const auto& paths = services_.storage->paths()) {
        // What an earlier run left staged goes before any import resumes.
        auto sweep = [root = paths->rootDirectory, keep = services_.imports->stagedFiles()] {
            // Works on its own copies of the root and the list of files to keep, as it runs off
            // the main loop.
            sharing::sweepStagedImports(root, keep);
        };
        co_await runOn(backgroundExecutor(), std::move(sweep));
        if (generation != accountGeneration_) co_return;
        co_await checkCancellation();
    }
    services_.transport->attach(access);
    scheduleTranscriptRetention(std::nullopt);
    if (auto* context = services_.storage->mainContext()) {
        const auto& paths = services_.storage->paths();
        // The library gets its context before reloadSessions runs, because that also reloads the
        // library.
        services_.library->attach(*context, accountID,
                                  paths ? std::optional(paths->recordingsDirectory) : std::nullopt);
        if (hooks_.didOpen) hooks_.didOpen(accountID, *context);
    }
    reloadSessions();
    services_.imports->resumeAfterSignIn();
    services_.backup->refreshLocalState();
    services_.updates->refreshAfterUnlock();
    endOpening(generation);
    publish();
}

// A stale opening must not close the storage or cut the transport, which by now may serve a newer
// one; it reports nothing either.
void NotebookSession::failOpening(const Uuid& generation, const std::string& description) {
    if (generation == accountGeneration_) {
        services_.transport->invalidate();
        services_.storage->close(true);
        report(description);
    }
    endOpening(generation);
}

// The handle and the flag belong to the current generation, so an outdated opening leaves them
// alone.
void NotebookSession::endOpening(const Uuid& generation) {
    if (generation != accountGeneration_) return;
    openingTask_ = {};
    isOpeningNotebook_ = false;
    publish();
}

// Reconciles, then waits in turn for the checkpoint and the opening that this may have started.
Task<bool> NotebookSession::completeUnlock() {
    const auto living = lifetime_.watch();
    const auto account = currentAccountID();
    reconcileAccount();
    if (mountCheckpointTask_.isValid()) {
        auto ended = untilEnded(mountCheckpointTask_);
        co_await std::move(ended);
        if (!living()) co_return false;
    }
    // Read after the checkpoint wait, because the reconciliation at its end may reset and so
    // change the generation. Taken earlier, it would make a good opening look stale.
    const auto generation = accountGeneration_;
    if (openingTask_.isValid()) {
        auto ended = untilEnded(openingTask_);  // a reset cancels the opening
        co_await std::move(ended);
        if (!living()) co_return false;
    }
    const auto context = co_await currentTaskContext();
    // The waits give the user time to sign out or switch; the answer is then false, even if
    // another account's notebook is open.
    if (context.token.isCancelled() || currentAccountID() != account) co_return false;
    // A failed opening keeps its generation, so the storage is asked as well. A reset during the
    // opening changes the generation and also gives false.
    const bool open = generation == accountGeneration_ && services_.vault->phase() == Phase::unlocked &&
                      services_.storage->modelContainer() != nullptr;
    co_return open;
}

// Stops competing work at once and leaves the checkpoint to a task. The test for a running lock
// matters because the access check can call this every second.
void NotebookSession::lockNotebook() {
    if (services_.vault->phase() != Phase::unlocked || lockingTask_.isValid()) return;
    // Set directly, without the setter's publish: observers hear of it once, at the end, when the
    // locking handle is set and phase() already says locking.
    isClosingNotebook_ = true;
    openingTask_.cancel();
    services_.transport->invalidate();
    services_.factAnalysis->reset();
    services_.insights->cancelAll();
    retentionTask_.cancel();
    // The recording ends, its transcript is published and no transcript save is left to land
    // after the lock's checkpoint, which saves everything itself.
    call(hooks_.willLock);
    lockingTask_ = spawn(*services_.main, finishLock(retentionTask_));
    publish();
}

// Raises the flag and nothing more; the vault stays unlocked until lockNotebook is called, which
// does not look at the flag and so still goes ahead.
void NotebookSession::beginManualLock() {
    if (services_.vault->phase() != Phase::unlocked || isClosingNotebook_) return;
    setIsClosingNotebook(true);
}

// The second half of a lock: it waits for the sweep, saves, locks the vault and reconciles, which
// brings the notebook in line with the locked vault.
Task<void> NotebookSession::finishLock(TaskHandle<void> retention) {
    const auto living = lifetime_.watch();
    if (retention.isValid()) {
        auto ended = untilEnded(retention);  // however it ended: a lock cancels it
        co_await uncancellable(std::move(ended));
        if (!living()) co_return;
    }
    // Comes before the vault locks, since the store was opened with that vault's access.
    auto checkpoint = co_await services_.storage->checkpoint();
    if (!checkpoint) {
        report(std::string(kLockRecoveryText) + checkpoint.error().description);
        if (checkpoint.error().kind == store::CheckpointError::Kind::recoveryFailed) {
            // Nothing may be lost: the notebook stays open and unlocked; a later lock tries again.
            lockingTask_ = {};
            setIsClosingNotebook(false);
            co_return;
        }
    }
    call(hooks_.didCheckpoint);
    services_.vault->lock();
    // Cleared before reconcileAccount, whose publish would otherwise still show locking, as
    // phase() tests this handle first.
    lockingTask_ = {};
    reconcileAccount();
    // With no window playing the closing doors, nobody else would lower the flag.
    if (!showsClosingSequence_) setIsClosingNotebook(false);
}

// Covers the lock that is running when this starts; one begun later is not waited for.
Task<void> NotebookSession::untilLockEnds() {
    if (!lockingTask_.isValid()) co_return;
    auto ended = untilEnded(lockingTask_);
    co_await uncancellable(std::move(ended));
}

Task<void> NotebookSession::untilMountCheckpointEnds() {
    if (!mountCheckpointTask_.isValid()) co_return;
    auto ended = untilEnded(mountCheckpointTask_);
    co_await uncancellable(std::move(ended));
}

void NotebookSession::verifyNotebookAccess() {
    auto& vault = *services_.vault;
    if (vault.phase() != Phase::unlocked) return;
    // The phase can still say unlocked after the access has lapsed, so the access itself is asked.
    if (!vault.access() || !vault.access()->isUnlocked()) lockNotebook();
}

// Starts the lock without waiting for it. A caller that must know the changes are saved awaits
// untilLockEnds.
void NotebookSession::lockForSleep() {
    lockNotebook();
}

void NotebookSession::didBecomeActive() {
    scheduleTranscriptRetention(std::nullopt);
}

// Without a container, context or preferences the list stays as it is, but the library reload and
// the sweep request still go out.
void NotebookSession::reloadSessions() {
    auto* context = services_.storage->mainContext();
    if (services_.storage->modelContainer() && context != nullptr && services_.preferences != nullptr) {
        const auto& paths = services_.storage->paths();
        model::SessionManager manager(*context, *services_.preferences,
                                      paths ? std::optional(paths->recordingsDirectory) : std::nullopt);
        sessions_ = manager.fetchSessions(currentAccountID());
        publish();
    }
    services_.library->reload();
    scheduleTranscriptRetention(std::nullopt);
}

// Starts a sweep only when an open store belongs to the signed-in account and nothing is closing
// it; otherwise the request is dropped, not queued.
void NotebookSession::scheduleTranscriptRetention(std::optional<Uuid> sessionID) {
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
    // Shared pointers are copied so that the sessions outlive a reset that clears sessions_ during
    // the sweep.
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions;
    for (const auto& session : sessions_) {
        if (!sessionID || session->id() == *sessionID) sessions.push_back(session);
    }
    retentionTask_ = spawn(*services_.main, runRetention(std::move(sessions), *context, *account, accountGeneration_));
}

Task<void> NotebookSession::runRetention(std::vector<std::shared_ptr<model::TranscriptionSession>> sessions,
                                         model::ModelContext& context, std::string accountID, Uuid generation) {
    const auto living = lifetime_.watch();
    // Stays empty when the sweep is cancelled, which keeps a cancellation apart from a failure
    // below.
    std::optional<Result<void, model::StoreError>> swept;
    try {
        auto purge = model::SessionManager::purgeExpiredTranscripts(std::move(sessions), context, std::move(accountID),
                                                                    services_.clock->now(), *services_.clock);
        swept.emplace(co_await std::move(purge));
    } catch (const CancelledError&) {
        // A lock cancelled the sweep: nothing is shown.
    }
    // After a reset the handle may belong to a newer sweep, so an old one must not clear it or
    // report.
    if (!living() || generation != accountGeneration_) co_return;
    if (swept && !*swept) report(std::string(kRetentionFailureText) + swept->error().description);
    retentionTask_ = {};
}

// With no account open this is false for every identifier, as an empty optional equals no string.
bool NotebookSession::concernsOpenAccount(const std::string& accountID) const {
    return services_.storage->accountID() == accountID;
}

void NotebookSession::persistenceDidFail(const model::PersistenceFailure& failure) {
    if (!concernsOpenAccount(failure.accountID)) return;
    // An empty message would show a blank notice, so a general sentence takes its place.
    persistenceNotice_.message = failure.message.empty() ? std::string(kDefaultPersistenceText) : failure.message;
    publish();
}

void NotebookSession::persistenceDidRecover(const std::string& accountID) {
    if (!concernsOpenAccount(accountID)) return;
    // While a stopped session still needs its save, the message stays up even though other saving
    // has recovered.
    if (!persistenceNotice_.stoppedSessionNeedsSave) persistenceNotice_.message.reset();
    publish();
}

}  // namespace rizi::app
