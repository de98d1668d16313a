#pragma once

// The local state file, the rollback checkpoint and this computer's device token. Both keyring
// items belong to the vault's keychain service (so removing an account's items removes them),
// are written without presence, accessible once the computer is unlocked, and read without a
// prompt: "backup-checkpoint/<account>" holds the last stored state with a revision above 0,
// which no later state may go behind; "backup-device/<account>" holds the token that names
// this computer to the backup service. Keyring and file work runs on the background pool; the
// tasks resume on their caller's executor.

#include <filesystem>
#include <string>
#include <string_view>

#include "backup/backup_failure.hpp"
#include "backup/local_state.hpp"
#include "base/task.hpp"
#include "vault/vault_keychain.hpp"

namespace rizi::backup {

class BackupLocalStore final {
public:
    static constexpr std::string_view kCheckpointItemPrefix = "backup-checkpoint/";
    static constexpr std::string_view kDeviceItemPrefix = "backup-device/";

    explicit BackupLocalStore(vault::VaultKeychainStoring& keychain) : keychain_(keychain) {}

    // Stores `state` as the account's state file. A state with a revision above 0 is checked
    // against the checkpoint first, so a refused state is never written, and becomes the
    // checkpoint once the file holds it.
    [[nodiscard]] Task<BackupResult<void>> writeLocalState(std::filesystem::path root, std::string account,
                                                           NotebookLocalState state);
    // Refuses (invalidEnvelope) a state of another notebook than the checkpoint's, of a lower
    // revision, or of the same revision with another manifest; no checkpoint accepts any.
    [[nodiscard]] Task<BackupResult<void>> verifyCheckpoint(NotebookLocalState state, std::string account);
    // Verifies, then records `state` as the checkpoint.
    [[nodiscard]] Task<BackupResult<void>> storeCheckpoint(NotebookLocalState state, std::string account);
    // The account's device token on this computer (64 lower-case hexadecimal digits), made on
    // first use; an item that is not UTF-8 text is replaced by a new one.
    [[nodiscard]] Task<BackupResult<std::string>> deviceToken(std::string account);

    // Whether the keyring holds the account's notebook key ("root/<account>"), asked without a prompt.
    [[nodiscard]] Task<BackupResult<bool>> hasNotebookKey(std::string account);

private:
    [[nodiscard]] BackupResult<void> recordCheckpoint(const NotebookLocalState& state, const std::string& account);

    vault::VaultKeychainStoring& keychain_;
};

}  // namespace rizi::backup
