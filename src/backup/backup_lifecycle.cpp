// The coordinator's life in the program: loading an account's state when its notebook opens,
// the timer that asks for a backup every 30 seconds, the requests and the stop that waits, and
// the setup: new recovery words, and their confirmation, which completes it.

#include <algorithm>
#include <system_error>

#include "backup/notebook_backup_coordinator.hpp"
#include "backup/recovery_keys.hpp"
#include "base/background.hpp"
#include "base/crypto.hpp"
#include "base/log.hpp"
#include "vault/vault_controller.hpp"

namespace rizi::backup {
namespace {

constexpr Duration kBackupTimerInterval = seconds(30);
// How long a notebook not made here may go without the recovery words before a session waits.
constexpr double kSetupGraceSeconds = 172'800;

}  // namespace

// Hands out the vault only while it belongs to the loaded account and is unlocked at this moment.
// The hold ends on return, so the vault may lock again before the caller uses it, and long work
// has to check again.
std::shared_ptr<sealing::VaultAccess> NotebookBackupCoordinator::ownersUnlockedAccess() const {
    if (!owner_ || !access_) return nullptr;
    auto access = access_();
    if (!access || access->accountID() != *owner_) return nullptr;
    const auto lock = access->hold();
    return access->isUnlocked() ? access : nullptr;
}

void NotebookBackupCoordinator::refreshLocalState() {
    // Without an account, a matching vault or a main executor, or with the vault locked, the call
    // returns before `reset()`, so whatever was loaded before stays as it is.
    const auto account = boundAccount_ ? boundAccount_() : std::nullopt;
    auto access = access_ ? access_() : nullptr;
    if (!account || !access || access->accountID() != *account || main_ == nullptr) return;
    {
        const auto lock = access->hold();
        if (!access->isUnlocked()) return;
    }
    // Reopening the same account's notebook keeps its state and its timer.
    const bool loading = loading_.isValid() && !loading_.isDone();
    // A load that failed leaves neither a timer nor a running task, so opening the same account's
    // notebook again gets past this line and retries.
    if (owner_ == account && (isTimerRunning() || loading)) return;
    reset();
    // The owner is set before the load is spawned, because the load ends in the timer, whose
    // requests compare the vault's account with `owner_`. The load gets the generation as it
    // stands after `reset()`.
    owner_ = account;
    loading_ = spawn(*main_, loadAndStart(generation_, *account));
}

// Reads the state, notes when reminders began, then starts the timer. After each wait `living()`
// is tested before `generation_`, because the member may only be read while the coordinator
// exists; a changed generation means the results belong to a superseded load.
Task<void> NotebookBackupCoordinator::loadAndStart(Uuid generation, std::string account) {
    const auto living = lifetime_.watch();
    auto folder = accountFolder_ ? accountFolder_(account) : std::nullopt;
    if (folder) {
        root_ = *folder;
        auto reading = readState(generation, account, *folder);
        const bool read = co_await std::move(reading);
        // A state that did not read leaves its sentence and no timer until the next opening.
        if (!living() || generation_ != generation || !read) co_return;
    }
    // Taken after the read, since `completedSetup` comes from `local_`. Without an account folder
    // the read and the reminder file are skipped, but the timer still starts.
    const auto flags = setupFlags();
    needsSetup_ = !flags.isComplete();
    if (folder) {
        // The lambda owns copies of the folder and the time, so the background thread never
        // touches the coordinator. The file is written only when nothing has that name, which
        // keeps the grace period counting from the first load. A failed write is tolerated:
        // `requiresSetupBeforeSession` takes a missing start as overdue.
        auto markReminder = [root = *folder, now = clock_.now()] {
            std::error_code error;
            if (!std::filesystem::exists(std::filesystem::symlink_status(root / kReminderStartFileName, error))) {
                static_cast<void>(writeReminderStart(root, now));
            }
        };
        co_await runOn(backgroundExecutor(), std::move(markReminder));
        if (!living() || generation_ != generation) co_return;
    }
    // A notebook made in this run asks for its setup at once, where the window may hold the
    // clinician in it.
    showsSetup_ = setupCanBeShown_ && !flags.isComplete() && flags.createdThisSession;
    publish();
    timer_ = spawn(*main_, timerLoop(generation));
}

// Requests first and sleeps afterwards, so a freshly loaded notebook doesn't wait 30 seconds for
// its first attempt. A loop from an earlier generation ends when it wakes and finds the number
// changed.
Task<void> NotebookBackupCoordinator::timerLoop(Uuid generation) {
    const auto living = lifetime_.watch();
    while (living() && generation_ == generation) {
        const bool needsSetup = !setupFlags().isComplete();
        if (needsSetup != needsSetup_) setNeedsSetup(needsSetup);
        requestBackup();
        co_await clock_.sleep(kBackupTimerInterval);
    }
}

// Returns quietly when a pass is running or a condition isn't met. Nothing is queued, as the next
// tick asks again.
void NotebookBackupCoordinator::requestBackup() {
    if ((operation_.isValid() && !operation_.isDone()) || main_ == nullptr) return;
    if (!local_ || !local_->completedSetup || !hasAgreementReceipt()) return;
    auto access = ownersUnlockedAccess();
    if (!access) return;
    // `owner_` can be dereferenced here because `ownersUnlockedAccess` returns a vault only when
    // it is set.
    const auto folder = accountFolder_ ? accountFolder_(*owner_) : std::nullopt;
    if (!folder) return;
    operation_ = {};
    startPass(*folder, std::move(access), *owner_, *main_);
}

Task<void> NotebookBackupCoordinator::stopAndWait() {
    // The handles are copied before `reset()`, so the tasks can still be waited for whatever
    // happens to the members. Handles that were never given a task are skipped.
    const auto operation = operation_;
    const auto timer = timer_;
    const auto loading = loading_;
    reset();
    for (const auto& task : {operation, loading, timer}) {
        if (task.isValid()) co_await untilEnded(task);
    }
}

// Publishes on a real change only, so repeated calls with the same value cause no notifications.
void NotebookBackupCoordinator::setNeedsSetup(bool needsSetup) {
    if (needsSetup_ == needsSetup) return;
    needsSetup_ = needsSetup;
    publish();
}

void NotebookBackupCoordinator::setShowsSetup(bool showsSetup) {
    if (showsSetup_ == showsSetup) return;
    showsSetup_ = showsSetup;
    publish();
}

// Worked out anew on each call, so a receipt that arrives between two ticks is noticed by the next
// one. Before a state is loaded, setup counts as not completed.
BackupSetupFlags NotebookBackupCoordinator::setupFlags() const {
    return {.completedSetup = local_ && local_->completedSetup,
            .hasAgreementReceipt = hasAgreementReceipt(),
            .createdThisSession = createdThisSession_ && createdThisSession_()};
}

std::optional<Date> NotebookBackupCoordinator::recoveryReminderStart() const {
    if (!owner_ || !accountFolder_) return std::nullopt;
    const auto folder = accountFolder_(*owner_);
    return folder ? readReminderStart(*folder) : std::nullopt;
}

bool NotebookBackupCoordinator::requiresSetupBeforeSession() const {
    const auto flags = setupFlags();
    if (flags.isComplete() || !setupCanBeShown_) return false;
    if (flags.createdThisSession) return true;
    const auto start = recoveryReminderStart();
    // The grace period is 48 hours and its last second counts as over: with a start of 1,000, a
    // clock at 173,799 gives false and one at 173,800 gives true.
    return !start || clock_.now().secondsSince(*start) >= kSetupGraceSeconds;
}

Task<Result<vault::NotebookRemoteStatus, std::string>> NotebookBackupCoordinator::fetchStatus() {
    auto fetching = gateway_.fetchStatus();
    auto status = co_await std::move(fetching);
    if (!status) {
        // The sentence names no token or key.
        log::warning("Backup", "The backup service's status could not be asked",
                     {log::field("reason", status.error().description())});
        co_return fail(status.error().description());
    }
    co_return std::move(status).value();
}

// Seals the current vault key under fresh entropy and returns that entropy as words. Nothing is
// stored here, and every call draws new entropy, so words fit only the envelope returned with
// them; `completeSetup` needs both.
BackupResult<RecoveryWords> NotebookBackupCoordinator::makeRecoveryWords() const {
    auto access = access_ ? access_() : nullptr;
    if (!owner_ || !access) return fail(sealing::VaultError::locked);
    const auto entropy = crypto::SymmetricKey::generate();
    // The hold covers only fetching the key; sealing runs without it, which is why the lock state
    // is checked again afterwards.
    auto key = [&access] {
        const auto lock = access->hold();
        return access->currentKey();
    }();
    if (!key) return fail(key.error());
    // A notebook that already has a state keeps its identifier. A new one gets a random
    // identifier, which `completeSetup` later takes from the envelope.
    const auto notebook = local_ ? local_->notebook : Uuid::random().toLowerString();
    auto envelope = vault::NotebookRecoveryEnvelope::seal(*owner_, notebook, entropy.bytes(), *key);
    if (!envelope) return fail(envelope.error());
    {
        const auto lock = access->hold();
        if (!access->isUnlocked()) return fail(sealing::VaultError::locked);
    }
    auto words = vault::NotebookRecoveryEnvelope::recoveryWords(entropy.bytes());
    if (!words) return fail(words.error());
    return RecoveryWords{std::move(envelope).value(), std::move(words).value()};
}

// Proves the words, waits for pending local writes, records the state, and only then clears the
// setup flags. A failure before the state is written leaves setup open, so the confirmation can be
// repeated.
Task<BackupResult<void>> NotebookBackupCoordinator::completeSetup(vault::NotebookRecoveryEnvelope envelope,
                                                                  std::vector<std::string> words) {
    auto access = access_ ? access_() : nullptr;
    if (busy_ || !access || access->accountID() != envelope.account || !hasAgreementReceipt()) {
        co_return fail(sealing::VaultError::locked);
    }
    std::string phrase;
    // Joins with single spaces and no leading one: "a", "b", "c" become "a b c".
    for (const auto& word : words) phrase += (phrase.empty() ? "" : " ") + word;
    auto opened = vault::NotebookRecoveryEnvelope::open(envelope, phrase, envelope.account);
    if (!opened) co_return fail(opened.error());
    {
        const auto lock = access->hold();
        auto key = access->currentKey();
        if (!key || !access->isUnlocked()) co_return fail(sealing::VaultError::locked);
        // Opening the envelope shows only that the words fit it. The key inside must also be the
        // one in use now, or the words would recover a key that doesn't open this vault.
        if (!(*key == *opened)) co_return fail(sealing::VaultError::invalidEnvelope);
    }
    // The receipt and the profile the setup rests on must be on disk before it is recorded.
    if (settleLocalWrites_) {
        const auto living = lifetime_.watch();
        auto settling = settleLocalWrites_();
        auto settled = co_await std::move(settling);
        if (!living()) co_return fail(sealing::VaultError::locked);
        if (!settled) co_return settled;
    }
    {
        // The vault may have locked or the account changed during the wait, so both are checked
        // again before anything is recorded.
        const auto lock = access->hold();
        if (!access->isUnlocked()) co_return fail(sealing::VaultError::locked);
    }
    if (owner_ != envelope.account || !hasAgreementReceipt()) co_return fail(sealing::VaultError::locked);

    NotebookLocalState state;
    if (local_) {
        state = *local_;
        // The service still holds the replaced envelope until the next upload swaps it.
        if (local_->completedSetup && local_->envelope != envelope && !local_->previousEnvelope) {
            // Only the first replacement is remembered. If A is replaced by B and then by C before
            // an upload, `previousEnvelope` stays A, the one the service still has.
            auto previous = envelopeText(local_->envelope);
            if (!previous) co_return fail(std::move(previous).error());
            state.previousEnvelope = std::move(previous).value();
        }
    } else {
        state.notebook = envelope.notebook;
    }
    // The envelope is moved from here, so every check that reads it has to come earlier.
    state.envelope = std::move(envelope);
    state.completedSetup = true;
    const auto generation = generation_;
    auto writing = writeLocalState(std::move(state));
    auto written = co_await std::move(writing);
    if (!written) co_return written;
    // The state was written, so this is a success, but the fields below now belong to a later load
    // and must be left alone.
    if (generation_ != generation) co_return BackupResult<void>();

    if (root_) {
        // The error is dropped on purpose: setup is already recorded, and a marker that can't be
        // removed doesn't undo it.
        std::error_code ignored;
        std::filesystem::remove(*root_ / vault::kOnboardingMarkerFileName, ignored);
    }
    if (setupCompleted_) setupCompleted_();
    needsSetup_ = false;
    showsSetup_ = false;
    publish();
    requestBackup();
    co_return BackupResult<void>();
}

}  // namespace rizi::backup
