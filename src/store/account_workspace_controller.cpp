/*
 * An opening checks the account, hands the file work to the shared queue and, back in the
 * coroutine, publishes the container, its main context and the paths as members. Each close draws
 * a new generation and clears those members, so an opening still in flight sees that its own
 * generation is outdated and gives up. The checkpoint runs the settling loop and, if that fails or
 * is cancelled, has the store and the preferences set their pending changes aside. Removal first
 * closes the account if it is the open one, then deletes its data.
 */
#include "store/account_workspace_controller.hpp"

#include "base/task_handle.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_manager.hpp"
#include "sealing/vault_files.hpp"
#include "store/encrypted_data_store.hpp"
#include "store/notebook_lock.hpp"
#include "store/notebook_repair.hpp"
#include "store/vault_migration.hpp"

namespace rizi::store {
namespace {

namespace fs = std::filesystem;

OpeningError failed(std::string description) {
    return OpeningError{OpeningError::Kind::failed, std::move(description)};
}
OpeningError cancelled() {
    return OpeningError{OpeningError::Kind::cancelled, "The work was cancelled."};
}
OpeningError locked() {
    return failed(std::string(sealing::description(sealing::VaultError::locked)));
}

// A recording's file in this account's "recordings", by the layout's rule.
RecordingLocator recordingsIn(fs::path directory) {
    return [directory](const std::optional<std::string>& name) -> std::optional<fs::path> {
        return AccountStoragePaths::recordingIn(directory,
                                                name ? std::optional<std::string_view>(*name) : std::nullopt);
    };
}

// Carries the worker's results back to the coroutine, so that the worker never touches the
// controller's members.
struct Opened {
    AccountStoragePaths paths;
    std::shared_ptr<model::ModelContainer> container;
};

// Gives null when the container has no registered configuration or its store is already gone,
// since the configuration refers to the store weakly. Callers have to test the result; while they
// keep it, the store stays alive.
std::shared_ptr<EncryptedDataStore> storeBehind(const model::ModelContainer& container) {
    auto configuration = registeredConfiguration(container);
    return configuration ? configuration->store.lock() : nullptr;
}

}  // namespace

AccountWorkspaceController::AccountWorkspaceController(AccountWorkspaceDependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    // These are plain pointers the controller does not own, so their objects must outlive it. The
    // preferences and the callbacks may be missing and are tested at each use.
    RIZI_EXPECTS(dependencies_.defaults != nullptr && dependencies_.recovery != nullptr &&
                 dependencies_.templates != nullptr && dependencies_.main != nullptr);
}

AccountWorkspaceController::~AccountWorkspaceController() = default;

SerialQueue& AccountWorkspaceController::openWorker() {
    static SerialQueue worker("com.varnel.zudovadudod.notebook-open");
    return worker;
}

Task<Result<std::shared_ptr<model::ModelContainer>, OpeningError>> AccountWorkspaceController::open(
    std::string accountID, std::shared_ptr<sealing::VaultAccess> access, bool allowsNewStore) {
    const auto validated = AccountStoragePaths::validatedAccountID(accountID);
    // The access is compared with the validated form of the identifier, not with the text passed
    // in: a UUID given in lower case is matched in upper case. All three refusals give the same
    // locked error.
    if (!validated || access->accountID() != *validated || !access->isUnlocked()) co_return fail(locked());
    const std::string account = *validated;
    if (accountID_ == account && container_) co_return container_;

    // This also draws the generation copied on the next line. Copied before the close, it would
    // never match again and the opening would always end as cancelled.
    close(false);
    const Uuid generation = openingGeneration_;
    auto dependencies = dependencies_;
    // The closure captures copies and shared pointers rather than the controller, so a close
    // during the file work cannot change the account or the dependencies under it.
    auto work = [dependencies, account, access, allowsNewStore]() -> Result<Opened, OpeningError> {
        auto paths = AccountStoragePaths::prepareDirectories(account, dependencies.directories);
        if (!paths) return fail(failed(paths.error().description()));
        // Before anything moves into the folder or is written there; the container keeps its
        // own hold once this one goes.
        auto lock = NotebookLock::acquire(paths->rootDirectory / "clinical.vault");
        if (!lock) return fail(failed(lock.error().description()));
        if (auto moved =
                AccountStoragePaths::migrateLegacyData(account, dependencies.directories, *dependencies.defaults);
            !moved) {
            return fail(failed(moved.error().description()));
        }
        // The vault may be locked while the worker is busy with files, so its state is asked again
        // before the migration and once more after it.
        if (!access->isUnlocked()) return fail(locked());
        auto container =
            VaultMigration::migrateLegacyVault(paths.value(), access, allowsNewStore, *dependencies.recovery);
        if (!container) return fail(failed(container.error().description()));
        if (!access->isUnlocked()) return fail(locked());
        if (dependencies.preferences != nullptr) {
            auto opened = dependencies.preferences->open(paths->rootDirectory, account, *dependencies.defaults);
            if (!opened) return fail(failed(opened.error()));
        }
        // The repairs use a context of their own before the container is published, so no main
        // context exists yet that could hold rows from before them.
        model::ModelContext repair(container.value());
        NotebookRepair::markInterruptedDiarization(repair);
        NotebookRepair::closeInterruptedSessions(repair, recordingsIn(paths->recordingsDirectory));
        NotebookRepair::assignMissingOwners(repair, account);
        (void)repair.save();  // a failed save repeats the repair at the next opening
        return Opened{std::move(paths).value(), std::move(container).value()};
    };
    auto opened = co_await runOn(openWorker(), std::move(work));
    // A cancelled task leaves here with an exception and publishes nothing, whereas an opening
    // overtaken by another returns an error of kind cancelled.
    co_await checkCancellation();
    if (!opened) co_return fail(std::move(opened).error());

    // If opening A took generation 1 and opening B has since closed it and drawn generation 2, A
    // resumes here, finds 2 instead of 1 and drops its container, leaving B undisturbed.
    if (openingGeneration_ != generation || !access->isUnlocked()) co_return fail(cancelled());
    AccountStoragePaths::setCurrent(opened->paths);
    auto loaded = co_await dependencies_.templates->load(opened->paths.rootDirectory, openWorker());
    if (!loaded) co_return fail(failed(loaded.error().description()));

    // Loading the templates suspended the coroutine again, so both conditions may have changed. No
    // suspension follows, which lets the members below be set together.
    if (openingGeneration_ != generation || !access->isUnlocked()) co_return fail(cancelled());
    // Switched on after the worker is done, so the repair's save ran before this setting took
    // effect.
    if (auto store = storeBehind(*opened->container)) store->setAsynchronousSaves(true);
    accountID_ = account;
    paths_ = opened->paths;
    container_ = opened->container;
    mainContext_ = std::make_shared<model::ModelContext>(container_, dependencies_.main);
    openErrorMessage_.reset();
    if (dependencies_.preferencesOpened && dependencies_.preferences != nullptr)
        dependencies_.preferencesOpened(account);
    changed.emit();
    co_return container_;
}

void AccountWorkspaceController::close(bool clearCurrentPaths) {
    // Outdates every opening in flight before anything else is torn down. No save is started in
    // this method, so pending changes need a checkpoint beforehand.
    openingGeneration_ = Uuid::random();
    if (dependencies_.cancelCardGeneration) dependencies_.cancelCardGeneration();
    dependencies_.templates->reset();
    if (dependencies_.preferences != nullptr) dependencies_.preferences->close();
    sealing::unmountVault();
    mainContext_.reset();
    container_.reset();
    accountID_.reset();
    paths_.reset();
    openErrorMessage_.reset();
    // Without current paths, the recordings directory falls back to the one under the documents.
    // An opening passes false, so the previous paths stay in force until the new ones replace
    // them.
    if (clearCurrentPaths) AccountStoragePaths::setCurrent(std::nullopt);
    changed.emit();
}

Task<Result<void, std::string>> AccountWorkspaceController::saveUntilSettled() {
    const auto container = container_;
    const auto context = mainContext_;  // kept alive should the notebook close meanwhile
    if (container && context != nullptr) co_await model::SessionManager::waitForPurges(*context);
    // Saving the notebook can leave the preferences behind and the other way round, so both passes
    // repeat until neither has moved.
    for (;;) {
        // Save pass: until the store accepts nothing new.
        while (container && context != nullptr) {
            if (auto saved = co_await model::saveAndFlush(*context); !saved) co_return fail(saved.error().description);
            auto store = storeBehind(*container);
            // With the store gone there is nothing to flush; this leaves the save pass, and the
            // preferences still get theirs.
            if (!store) break;
            const auto before = store->acceptedRevision();
            if (auto flushed = co_await store->flushAsync(); !flushed) {
                model::reportPersistenceFailure(flushed.error(), *context);
                co_return fail(flushed.error().description);
            }
            // If the revision was 7 before the flush and a save during it made it 8, the pass
            // repeats; with 8 on both sides and a clean context it ends.
            if (!context->hasChanges() && store->acceptedRevision() == before) break;
            co_await checkCancellation();
        }
        // Preferences pass; more changes meanwhile mean another save pass.
        auto store = container ? storeBehind(*container) : nullptr;
        // Taken on both sides of the preferences flush to notice saves accepted meanwhile. With no
        // notebook both values are empty and equal, so the preferences alone decide.
        const auto revision = store ? std::optional(store->acceptedRevision()) : std::nullopt;
        if (dependencies_.preferences != nullptr) {
            if (auto flushed = co_await dependencies_.preferences->flushAsync(); !flushed)
                co_return fail(flushed.error());
        }
        auto after = container ? storeBehind(*container) : nullptr;
        const auto revisionAfter = after ? std::optional(after->acceptedRevision()) : std::nullopt;
        const bool preferencesPending =
            dependencies_.preferences != nullptr && dependencies_.preferences->hasUnsavedChanges();
        const bool contextChanged = context != nullptr && context->hasChanges();
        if (!contextChanged && revision == revisionAfter && !preferencesPending) co_return Result<void, std::string>{};
        co_await checkCancellation();
    }
}

Task<Result<void, CheckpointError>> AccountWorkspaceController::checkpoint() {
    if (!container_ || !mainContext_) co_return Result<void, CheckpointError>{};
    // Keeps the container for the store lookup below, even if a close clears the member during one
    // of the waits.
    const auto container = container_;

    std::optional<std::string> failure;
    try {
        auto settled = co_await saveUntilSettled();
        if (settled) co_return Result<void, CheckpointError>{};
        failure = settled.error();
    } catch (const CancelledError& cancellation) {
        // Cancellation is turned into an ordinary failure here, because leaving at once would skip
        // the preserving below.
        failure = cancellation.what();
    }

    // What could not be written is kept for the next opening.
    std::vector<std::string> notes;
    if (auto store = storeBehind(*container)) {
        // Runs as a task of its own with an uncancellable wait, so the cancellation that may have
        // led here does not cut it short.
        auto preserve = spawn(*dependencies_.main, store->preservePendingForLock());
        auto preserved = co_await uncancellable(preserve.waitRegardless());
        if (!preserved) notes.push_back(preserved.error().description());
    }
    // Tried even when the store's part failed, so one failure does not cost the other's changes;
    // the notes collect both.
    if (dependencies_.preferences != nullptr) {
        auto preserve = spawn(*dependencies_.main, dependencies_.preferences->preservePendingForLockAsync());
        auto preserved = co_await uncancellable(preserve.waitRegardless());
        if (!preserved) notes.push_back(preserved.error());
    }
    // A failure to preserve outranks the save's own failure, which is then not reported. Two notes
    // "a" and "b" are joined as "a; b".
    if (!notes.empty()) {
        std::string joined;
        for (const auto& note : notes) joined += (joined.empty() ? "" : "; ") + note;
        co_return fail(CheckpointError{CheckpointError::Kind::recoveryFailed,
                                       "Unable to preserve pending notebook changes: " + joined});
    }
    co_return fail(CheckpointError{CheckpointError::Kind::failed, *failure});
}

bool AccountWorkspaceController::holdsUnwrittenRecovery() const {
    return (dependencies_.recovery != nullptr && dependencies_.recovery->hasPendingEntries()) ||
           (dependencies_.preferences != nullptr && dependencies_.preferences->hasLockTimeCopies());
}

Result<void, std::string> AccountWorkspaceController::removeLocalData(const std::string& accountID) {
    const auto validated = AccountStoragePaths::validatedAccountID(accountID);
    if (!validated) return fail(AccountLocalStoreError::invalidAccountID().description());
    // Closing first releases the controller's container and context, and clears the current paths
    // before their folder is deleted.
    if (accountID_ == *validated) close(true);
    auto* recovery = dependencies_.recovery;
    const DiscardRecoveryEntry discard = [recovery](const fs::path& store) -> Result<void, std::string> {
        auto removed = recovery->io().sync([&] { return recovery->discard(store); });
        if (!removed) return fail(removed.error().description());
        return {};
    };
    if (auto deleted = AccountStoragePaths::deleteLocalData(*validated, dependencies_.directories,
                                                            *dependencies_.defaults, discard);
        !deleted) {
        return fail(deleted.error().description());
    }
    // Comes last: a failed deletion has already returned, with the keychain items still in place.
    if (dependencies_.removeKeychainItems) return dependencies_.removeKeychainItems(*validated);
    return {};
}

}  // namespace rizi::store
