#pragma once

// An account's working area for backup captures: the folder ".backup-outbox" in the account
// folder, one capture folder per upload (named by a UUID), and the exclusive lock on its
// ".maintenance.lock" that lets one holder at a time, in this process or any other, create,
// upload or remove captures. The lock is a BSD flock (never an fcntl lock, which a second
// descriptor in the same process would silently share and a close would drop), taken without
// waiting: contention is reported at once as busy. It belongs to the open file, so a second open
// in the same process is busy too while the first outbox lives.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backup/backup_failure.hpp"
#include "backup/local_state.hpp"
#include "base/cancellation.hpp"
#include "base/files.hpp"
#include "sealing/vault_access.hpp"

namespace rizi::backup {

class NotebookBackupOutbox final {
public:
    static constexpr std::string_view kFolderName = ".backup-outbox";
    static constexpr std::string_view kLockFileName = ".maintenance.lock";

    // Opens (creating it 0700 and its lock file 0600 if needed) and locks the outbox of the
    // account folder `root`; none when another holder has the lock.
    [[nodiscard]] static BackupResult<std::optional<NotebookBackupOutbox>> open(const std::filesystem::path& root);

    NotebookBackupOutbox(NotebookBackupOutbox&&) noexcept = default;
    NotebookBackupOutbox& operator=(NotebookBackupOutbox&&) noexcept = default;
    NotebookBackupOutbox(const NotebookBackupOutbox&) = delete;
    NotebookBackupOutbox& operator=(const NotebookBackupOutbox&) = delete;
    // Unlocks, then closes.
    ~NotebookBackupOutbox();

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

    // The account's state file, which must be a regular file (not a link), naming its committed
    // and pending captures by UUID.
    [[nodiscard]] BackupResult<NotebookLocalState> readLocalState() const;
    // A UUID-named folder holding only regular files named as sealed objects (64 lower-case
    // hexadecimal digits), "pending.json", "snapshot.vault" or "snapshot.vault-journal".
    [[nodiscard]] static BackupResult<bool> isCaptureDirectory(const std::filesystem::path& folder);
    // Removes one capture folder of this outbox unless the state names it.
    [[nodiscard]] BackupResult<void> discardCapture(const std::filesystem::path& folder) const;
    // Removes the capture folders the state does not name, except the newest, once the notebook
    // was checked to open under `access`; returns how many went.
    [[nodiscard]] BackupResult<int> pruneCaptures(const std::shared_ptr<sealing::VaultAccess>& access,
                                                  const CancellationToken& cancel = {}) const;
    // A recorded pending upload whose "pending.json" is gone can never be resumed, and a new
    // capture under its name would find the folder there at every pass: its folder is removed
    // and the state comes back without `pendingID`, for the caller to store. None when there is
    // nothing to settle.
    [[nodiscard]] BackupResult<std::optional<NotebookLocalState>> settleLostUpload(
        const NotebookLocalState& state) const;

    // The order of capture folders for a prune: later modification first (unreadable counts as
    // the distant past), then by name.
    [[nodiscard]] static bool newerFirst(const std::filesystem::path& left, const std::filesystem::path& right);

private:
    NotebookBackupOutbox(files::UniqueFd lock, std::filesystem::path root)
        : lock_(std::move(lock)), root_(std::move(root)), folder_(root_ / kFolderName) {}

    files::UniqueFd lock_;
    std::filesystem::path root_;
    std::filesystem::path folder_;
};

}  // namespace rizi::backup
