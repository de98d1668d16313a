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

class NotebookBackupCoordinator final {
public:
    struct Dependencies {
        BackupServiceGateway::Configuration service;
        BackupServiceGateway::BoundAccount boundAccount;
        BackupServiceGateway::TokenProvider tokens;
        vault::VaultKeychainStoring& keychain;
        const Clock& clock;
        // Writes the open notebook's pending saves and preferences to disk before a capture
        // reads the files; none when no notebook is open.
        std::function<Task<BackupResult<void>>()> settleLocalWrites;
        // The open notebook's encrypted preferences (none while none is open), where the
        // practice's agreement receipt and the therapist's profile live.
        std::function<const model::PreferencesStore*()> preferences;
        legal::LegalResourceReader legalResources;
        // The signed-in account, when there is one.
        std::function<std::optional<std::string>()> signedInAccount;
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

    // Forgets the account's state: a new generation, the running pass cancelled, every
    // published value back at its start.
    void reset();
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
        const std::shared_ptr<sealing::VaultAccess>& access);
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

    Lifetime lifetime_;
    BackupServiceGateway gateway_;
    BackupLocalStore localStore_;
    const Clock& clock_;
    std::function<Task<BackupResult<void>>()> settleLocalWrites_;
    std::function<const model::PreferencesStore*()> preferences_;
    legal::LegalResourceReader legalResources_;
    std::function<std::optional<std::string>()> signedInAccount_;

    std::string status_{kNotBackedUpText};
    std::optional<Date> lastBackupDate_;
    bool needsSetup_ = true;
    bool showsSetup_ = false;
    bool busy_ = false;
    std::optional<std::string> error_;

    TaskHandle<void> operation_;
    Uuid generation_ = Uuid::random();
    std::optional<std::string> owner_;
    std::optional<std::filesystem::path> root_;
    std::optional<NotebookLocalState> local_;
};

}  // namespace rizi::backup
