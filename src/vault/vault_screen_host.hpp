#pragma once

// What the lock screen's model asks of the objects above it: the workspace (the account, the
// opening of the notebook, sign-out and the backup's status) and the root state (the unlock's
// hand-over to the library). app implements both, so the vault never sees the workspace.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"

namespace rizi::vault {

// What the backup service holds of the signed-in account's notebook.
struct NotebookRemoteStatus {
    // The committed upload.
    struct Current {
        std::string id;                    // the upload the commit named
        std::string manifest;              // the object name of its sealed manifest
        std::vector<std::string> objects;  // every object name of the upload
        std::string committed;             // the commit time, ISO 8601 text
        bool operator==(const Current&) const = default;
    };

    bool exists = false;  // a notebook of this account is stored there
    std::optional<std::string> notebook;
    std::optional<std::string> envelope;   // the envelope text as enrolled
    std::optional<std::string> publicKey;  // the device-proof public key text
    std::optional<std::int64_t> epoch;     // the activation epoch
    std::optional<std::int64_t> revision;  // the last committed revision
    std::optional<Current> current;
    bool operator==(const NotebookRemoteStatus&) const = default;
};

class VaultScreenWorkspace {
public:
    virtual ~VaultScreenWorkspace() = default;

    // Fires after anything below changes.
    [[nodiscard]] virtual Signal<>& workspaceChanged() = 0;
    // The signed-in user's identifier; none when nobody is signed in.
    [[nodiscard]] virtual std::optional<std::string> currentAccountID() const = 0;
    [[nodiscard]] virtual bool isClosingNotebook() const = 0;
    // Brings the workspace in line with the signed-in account and the vault.
    virtual void reconcileAccount() = 0;
    // True when the notebook of the account signed in at the call is open and unlocked.
    [[nodiscard]] virtual Task<bool> completeUnlock() = 0;
    [[nodiscard]] virtual Task<void> signOut() = 0;
    // The backup service's status of the notebook of the account the vault is bound to; the
    // failure's sentence when it cannot be asked or does not answer.
    [[nodiscard]] virtual Task<Result<NotebookRemoteStatus, std::string>> fetchNotebookRemoteStatus() = 0;
};

// The window's side of an unlock: the screen raises `completingUnlock` once the vault is
// unlocked and lowers it when the library has taken over (or the hand-over failed).
class VaultScreenHandOver {
public:
    virtual ~VaultScreenHandOver() = default;

    // Fires after anything below changes.
    [[nodiscard]] virtual Signal<>& handOverChanged() = 0;
    [[nodiscard]] virtual bool completingUnlock() const = 0;
    virtual void setCompletingUnlock(bool completing) = 0;
    // Whether the screen may unlock by itself.
    [[nodiscard]] virtual bool automaticallyUnlock() const = 0;
    [[nodiscard]] virtual bool fadingDoorArtwork() const = 0;
};

}  // namespace rizi::vault
