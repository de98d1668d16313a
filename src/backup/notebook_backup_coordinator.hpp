#pragma once

// The one object through which the program deals with backup. It publishes the state the
// screens show (status, last backup, setup, busy, error), holds the signed-in account's local
// backup state, and runs the backup pass: the outbox lock, the sweep of stale captures, the
// fingerprint that skips an unchanged notebook, and the upload, which first reconciles with the
// service (enrolment, replaced recovery words, a commit whose answer was lost) and then
// captures, prepares, sends what the service lacks and commits.
//
// Everything runs on the main thread. Every reset takes a new generation; work that started
// under an older one publishes nothing. What an upload must survive is written before it is
// relied on ("pending.json", then `pendingID`), so a stop at any point resumes from the disk.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backup/backup_failure.hpp"
#include "backup/backup_local_store.hpp"
#include "backup/backup_outbox.hpp"
#include "backup/backup_service_gateway.hpp"
#include "backup/local_state.hpp"
#include "backup/notebook_backup_servicing.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/date.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "legal/practice_legal_documents.hpp"
#include "model/preferences_store.hpp"
#include "sealing/vault_access.hpp"

namespace rizi::backup {

inline constexpr std::string_view kNotBackedUpText = "Not backed up yet";
inline constexpr std::string_view kBackedUpText = "Backed up";
inline constexpr std::string_view kBackingUpText = "Backing up";
inline constexpr std::string_view kWaitingToBackUpText = "Waiting to back up";
inline constexpr std::string_view kNeedsAttentionText = "Backup needs attention";
inline constexpr std::string_view kPendingNotRestartedText =
    "The pending backup could not be restarted. Your local notebook is safe.";
inline constexpr std::string_view kSetupUnreadableText =
    "Backup setup could not be read. Your notebook has not been changed.";

inline constexpr std::string_view kLocalNotebookKeptText =
    "This computer already has notebook data. It has been kept; restore on a computer without a local notebook.";
inline constexpr std::string_view kNewerBackupText = "A newer backup arrived. Retry recovery to download it.";
inline constexpr std::string_view kNoFolderExchangeText =
    "This computer's file system cannot install a restored notebook in one step. Nothing has been changed.";
// The marker of restored files whose key is not in the keyring yet.
inline constexpr std::string_view kRestorePendingFileName = ".restore-pending";
// Restore folders are named this, then a new UUID, beside the account folders.
inline constexpr std::string_view kRestoreFolderPrefix = ".restore-";
// What an activation signs starts with this; the service checks the same words.
inline constexpr std::string_view kActivationLabel = "rizi-notebook-activation/v1/";

// How far a restore has come, for a screen's progress line.
struct RestoreProgress {
    enum class Stage { checking, downloading, rebuilding, activating, installing };
    Stage stage = Stage::checking;
    std::size_t objectsDone = 0;  // while downloading: the objects verified and written
    std::size_t objectsTotal = 0;
};
struct RestoreOptions {
    // Checked between objects, inside the rebuild and once more before the files are installed.
    CancellationToken cancel;
    // Called on the main thread as the restore moves on.
    std::function<void(const RestoreProgress&)> progress;
};

// What an activation signs: the label, the notebook, the challenge, the epoch and the digest of
// this computer's device token, joined by "/".
[[nodiscard]] std::string activationMessage(std::string_view notebook, std::string_view challenge, std::int64_t epoch,
                                            std::string_view device);

// The setup's new recovery words: the envelope they open and the 24 words in order.
struct RecoveryWords {
    vault::NotebookRecoveryEnvelope envelope;
    std::vector<std::string> words;
};

class NotebookBackupCoordinator final : public NotebookBackupServicing {
public:
    struct Dependencies {
        BackupServiceGateway::Configuration service;
        BackupServiceGateway::BoundAccount boundAccount;
        BackupServiceGateway::TokenProvider tokens;
        vault::VaultKeychainStoring& keychain;
        Clock& clock;
        // Writes the open notebook's pending saves and preferences to disk before a capture
        // reads the files; none when no notebook is open.
        std::function<Task<BackupResult<void>>()> settleLocalWrites;
        // The open notebook's encrypted preferences (none while none is open), where the
        // practice's agreement receipt and the therapist's profile live.
        std::function<const model::PreferencesStore*()> preferences;
        legal::LegalResourceReader legalResources;
        // The signed-in account, when there is one.
        std::function<std::optional<std::string>()> signedInAccount;
        // The open notebook's access (none while the vault holds none); its account is the
        // bound account.
        std::function<std::shared_ptr<sealing::VaultAccess>()> access;
        // The storage folder of an account; none when its paths cannot be formed.
        std::function<std::optional<std::filesystem::path>(const std::string& account)> accountFolder;
        // The notebook was made in this run, or its setup is still owed; `setupCompleted` ends it.
        std::function<bool()> createdThisSession;
        std::function<void()> setupCompleted;
        // Puts a notebook key recovered from the words into the keyring as the account's key and
        // unlocks the vault with it; the failure's sentence otherwise, or none when the clinician
        // dismissed the keyring's prompt (the restore then ends as cancelled, with no sentence).
        std::function<Task<Result<void, std::optional<std::string>>>(std::vector<std::uint8_t> key,
                                                                     std::string account)>
            installRecoveredKey;
        // Brings the workspace in line with the account and the vault, which opens a restored notebook.
        std::function<void()> reconcileAccount;
        // Where the timer and the passes run; none: nothing starts on its own.
        Executor* main = nullptr;
        // Whether the window can show the setup of backup; while it cannot, sessions are never
        // held back for a setup nobody could complete.
        bool setupCanBeShown = true;
    };

    explicit NotebookBackupCoordinator(Dependencies dependencies);
    ~NotebookBackupCoordinator();
    NotebookBackupCoordinator(const NotebookBackupCoordinator&) = delete;
    NotebookBackupCoordinator& operator=(const NotebookBackupCoordinator&) = delete;

    // Published values; `changed` fires after any of them changed.
    [[nodiscard]] const std::string& status() const { return status_; }
    [[nodiscard]] const std::optional<Date>& lastBackupDate() const { return lastBackupDate_; }
    [[nodiscard]] bool needsSetup() const { return needsSetup_; }
    [[nodiscard]] bool showsSetup() const { return showsSetup_; }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    Signal<> changed;

    [[nodiscard]] const Uuid& generation() const { return generation_; }
    [[nodiscard]] const std::optional<std::string>& owner() const { return owner_; }
    [[nodiscard]] const std::optional<NotebookLocalState>& local() const { return local_; }
    [[nodiscard]] BackupServiceGateway& gateway() { return gateway_; }

    // Forgets the account's state: a new generation, the running pass and the timer cancelled,
    // every published value back at its start.
    void reset() override;

    // The notebook opened: when it is unlocked and its account's state is not loaded yet, resets,
    // loads the state, publishes the setup's state and starts the timer, whose first round
    // asks for a backup at once and then every 30 seconds.
    void refreshLocalState() override;
    // Starts a pass when setup is complete, none runs and the owner's notebook is unlocked.
    void requestBackup() override;
    // Resets, then waits until the pass and the timer that ran have ended.
    [[nodiscard]] Task<void> stopAndWait() override;
    [[nodiscard]] bool isBusy() const override { return busy_; }
    void setNeedsSetup(bool needsSetup) override;
    void setShowsSetup(bool showsSetup) override;
    [[nodiscard]] BackupSetupFlags setupFlags() const override;
    // Setup is incomplete and either the notebook was made here or the reminder started 48
    // hours ago or more (or has no usable start).
    [[nodiscard]] bool requiresSetupBeforeSession() const override;
    // When the recovery-words reminder started for the owner; none without one.
    [[nodiscard]] std::optional<Date> recoveryReminderStart() const;
    [[nodiscard]] Task<Result<vault::NotebookRemoteStatus, std::string>> fetchStatus() override;
    [[nodiscard]] bool isTimerRunning() const { return timer_.isValid() && !timer_.isDone(); }

    // New recovery words for the open notebook's key; nothing is stored.
    [[nodiscard]] BackupResult<RecoveryWords> makeRecoveryWords() const;
    // The clinician typed the words back: they must open this notebook's key. Stores the state
    // with the new envelope (the replaced one kept until the service has the new one), ends the
    // setup and asks for a backup.
    [[nodiscard]] Task<BackupResult<void>> completeSetup(vault::NotebookRecoveryEnvelope envelope,
                                                         std::vector<std::string> words);
    // Brings the bound account's notebook back from the service with its 24 recovery words:
    // verified download, rebuild in a private folder beside the account folder, activation of
    // this computer, one atomic exchange of folders, the key into the keyring, and the
    // workspace asked to open it. Never replaces local notebook data, except the files of an
    // earlier restore of the same backup that stopped before its key was stored. `busy` while
    // it runs; refused (locked) while busy.
    [[nodiscard]] Task<BackupResult<void>> restore(std::string words, RestoreOptions options = {});

    // Resets, then loads the state file of `account` in its folder `root` and checks it against
    // the keyring's checkpoint. A state that cannot be read or is behind the checkpoint leaves
    // no state and publishes the sentence that says so; false then.
    [[nodiscard]] Task<bool> loadLocalState(std::string account, std::filesystem::path root);
    // "Backed up" at the commit time in `text` (internet date-time, with or without a fraction
    // of a second; an unreadable one gives no date), or "Not backed up yet" without text.
    void applyLastCommitted(const std::optional<std::string>& text);

    // The practice's agreement receipt in the notebook's preferences is valid: it belongs to the
    // signed-in account (or the owner), was made for the current agreement, and names the
    // therapist's profile. Backup runs only with it.
    [[nodiscard]] bool hasAgreementReceipt() const;

    // The line the screens show: the status, or how long ago the last backup was.
    [[nodiscard]] std::string statusText(Date now) const;
    // "Backed up" less than 20 seconds ago (a commit time ahead of `now` counts too).
    [[nodiscard]] bool isRecentBackup(Date now) const;

    // Stores `state` as the owner's state file and makes it the state held here; a state above
    // revision 0 also becomes the keyring's checkpoint (its failure is returned, though the file
    // and the held state already changed).
    [[nodiscard]] Task<BackupResult<void>> writeLocalState(NotebookLocalState state);

    // One backup pass for `account`, whose folder is `root`, under `generation`. Never fails:
    // every outcome ends in the published values.
    [[nodiscard]] Task<void> runPass(Uuid generation, std::filesystem::path root,
                                     std::shared_ptr<sealing::VaultAccess> access, std::string account);
    // Starts a pass and keeps it as the running one; none while one runs.
    void startPass(std::filesystem::path root, std::shared_ptr<sealing::VaultAccess> access, std::string account,
                   Executor& executor);
    [[nodiscard]] bool isPassRunning() const { return operation_.isValid(); }
    // The running pass, for a caller that must wait for its end.
    [[nodiscard]] TaskHandle<void> operation() const { return operation_; }
    // Reconciles with the service, then uploads what changed. Called by the pass only.
    [[nodiscard]] Task<BackupResult<void>> upload(std::string account, std::filesystem::path root,
                                                  std::shared_ptr<sealing::VaultAccess> access,
                                                  const NotebookBackupOutbox& outbox);

private:
    // What the reconciliation with the service hands to the transfer.
    struct Reconciled {
        std::string device;
        vault::NotebookRemoteStatus status;
        NotebookLocalState local;
    };

    [[nodiscard]] Task<BackupResult<std::optional<Reconciled>>> reconcile(
        const std::string& account, const std::filesystem::path& root,
        const std::shared_ptr<sealing::VaultAccess>& access, const NotebookBackupOutbox& outbox);
    [[nodiscard]] Task<BackupResult<void>> transfer(const std::string& account, const std::filesystem::path& root,
                                                    const std::shared_ptr<sealing::VaultAccess>& access,
                                                    const NotebookBackupOutbox& outbox, Reconciled reconciled);
    struct Prepared {
        std::string upload;
        std::filesystem::path capture;
        std::string manifestID;
        std::vector<std::string> objects;
    };
    [[nodiscard]] Task<BackupResult<void>> prepareAndCommit(const std::string& account,
                                                            const std::shared_ptr<sealing::VaultAccess>& access,
                                                            Reconciled& reconciled, const Prepared& prepared);
    [[nodiscard]] Task<BackupResult<void>> passSteps(const Uuid& generation, const std::filesystem::path& root,
                                                     const std::shared_ptr<sealing::VaultAccess>& access,
                                                     const std::string& account, const NotebookBackupOutbox& outbox);
    [[nodiscard]] Task<void> handlePassFailure(const Uuid& generation, const std::filesystem::path& root,
                                               BackupFailure failure);
    void finishPass(const Uuid& generation);
    void publish();
    struct Restoring;
    [[nodiscard]] Task<BackupResult<void>> restoreSteps(Restoring& restoring);
    [[nodiscard]] Task<BackupResult<void>> downloadAndRebuild(Restoring& restoring);
    [[nodiscard]] Task<BackupResult<void>> activateAndInstall(Restoring& restoring);
    [[nodiscard]] Task<bool> readState(Uuid generation, std::string account, std::filesystem::path root);
    [[nodiscard]] Task<void> loadAndStart(Uuid generation, std::string account);
    [[nodiscard]] Task<void> timerLoop(Uuid generation);
    // The owner's notebook access, when it is there and unlocked.
    [[nodiscard]] std::shared_ptr<sealing::VaultAccess> ownersUnlockedAccess() const;

    Lifetime lifetime_;
    BackupServiceGateway gateway_;
    BackupServiceGateway::BoundAccount boundAccount_;
    BackupLocalStore localStore_;
    Clock& clock_;
    std::function<Task<BackupResult<void>>()> settleLocalWrites_;
    std::function<const model::PreferencesStore*()> preferences_;
    legal::LegalResourceReader legalResources_;
    std::function<std::optional<std::string>()> signedInAccount_;
    std::function<std::shared_ptr<sealing::VaultAccess>()> access_;
    std::function<std::optional<std::filesystem::path>(const std::string&)> accountFolder_;
    std::function<bool()> createdThisSession_;
    std::function<void()> setupCompleted_;
    std::function<Task<Result<void, std::optional<std::string>>>(std::vector<std::uint8_t>, std::string)>
        installRecoveredKey_;
    std::function<void()> reconcileAccount_;
    Executor* main_;
    bool setupCanBeShown_;

    std::string status_{kNotBackedUpText};
    std::optional<Date> lastBackupDate_;
    bool needsSetup_ = true;
    bool showsSetup_ = false;
    bool busy_ = false;
    bool restoring_ = false;  // a restore runs; a reset does not end it
    std::optional<std::string> error_;

    TaskHandle<void> operation_;
    TaskHandle<void> timer_;
    TaskHandle<void> loading_;  // the state of `owner_` being read by refreshLocalState
    Uuid generation_ = Uuid::random();
    std::optional<std::string> owner_;
    std::optional<std::filesystem::path> root_;
    std::optional<NotebookLocalState> local_;
};

}  // namespace rizi::backup
