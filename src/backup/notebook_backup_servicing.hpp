#pragma once

// What the workspace asks of the notebook's backup: `NotebookBackupCoordinator` implements it
// and the workspace, above, is handed it. Main executor only.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/task.hpp"
#include "vault/vault_screen_host.hpp"

namespace rizi::backup {

// What the backup knows of its own setup, read together.
struct BackupSetupFlags {
    bool completedSetup = false;       // the local backup state marks the setup complete
    bool hasAgreementReceipt = false;  // the practice's agreement was accepted
    bool createdThisSession = false;   // the notebook was made in this run (or its setup is still owed)

    // Backup runs once the words are confirmed and the agreement accepted.
    [[nodiscard]] bool isComplete() const { return completedSetup && hasAgreementReceipt; }
};

class NotebookBackupServicing {
public:
    virtual ~NotebookBackupServicing() = default;

    [[nodiscard]] virtual BackupSetupFlags setupFlags() const = 0;
    // Whether the backup setup is due now; a start then opens the setup instead of a session.
    [[nodiscard]] virtual bool requiresSetupBeforeSession() const = 0;
    virtual void setNeedsSetup(bool needsSetup) = 0;
    virtual void setShowsSetup(bool showsSetup) = 0;
    // The backup service's status of the notebook of the account the vault is bound to; the
    // failure's sentence when it cannot be asked or does not answer.
    [[nodiscard]] virtual Task<Result<vault::NotebookRemoteStatus, std::string>> fetchStatus() = 0;
    virtual void reset() = 0;
    // The notebook opened: loads its account's backup state and starts the regular passes.
    virtual void refreshLocalState() = 0;
    [[nodiscard]] virtual bool isBusy() const = 0;
    // Resets the backup state and waits until its running work has ended.
    [[nodiscard]] virtual Task<void> stopAndWait() = 0;
    // Asks for a backup pass after the notebook changed.
    virtual void requestBackup() = 0;
};

}  // namespace rizi::backup
