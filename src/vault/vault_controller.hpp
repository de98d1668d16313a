#pragma once

// The state machine of the signed-in account's notebook vault: whether this computer holds the
// notebook key (unlock with the account password), only a passkey-wrapped copy of it (restore),
// no notebook at all (create one), or an encrypted store whose key is gone (unavailable). It
// creates the key, unlocks it into a seven-day lease and locks it again. Every member runs on the
// main thread; keyring work runs on a worker and receives copies, never the controller. Reading
// the notebook key asks for the person's presence, which is answered on the main thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "sealing/passkey_envelope.hpp"
#include "sealing/vault_access.hpp"
#include "store/account_storage_paths.hpp"
#include "vault/vault_keychain.hpp"
#include "vault/vault_passkeys.hpp"

namespace rizi::vault {

inline constexpr std::string_view kPasskeyEnvelopeFileName = "notebook-key.vault";
inline constexpr std::string_view kOnboardingMarkerFileName = ".notebook-onboarding-required";
inline constexpr std::string_view kStoreFileName = "clinical.vault";
inline constexpr std::uintmax_t kMaximumEnvelopeSize = 8192;
inline constexpr double kUnlockLeaseSeconds = 604800;  // seven days

// The keyring's root item: {"key":"<standard base64 of the 32 key bytes>"}, nothing else.
struct VaultRoot {
    [[nodiscard]] static std::vector<std::uint8_t> encode(std::span<const std::uint8_t> key);
    // The key bytes; none when the data is not such a record.
    [[nodiscard]] static std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> data);
};

class VaultController final {
public:
    enum class Phase { signedOut, setup, native, restore, unlocked, unavailable };

    struct Dependencies {
        std::shared_ptr<VaultKeychainStoring> keychain;
        store::UserDirectories directories;
        const Clock* clock = nullptr;
        // Where keyring work runs; the background pool when none.
        Executor* worker = nullptr;
        // Replaces the account's folder for the passkey envelope and the onboarding marker.
        std::optional<std::filesystem::path> recoveryDirectory;
        // None: this build has no passkey domain, and a restore says so.
        std::shared_ptr<VaultPasskeyServicing> passkeys;
    };

    explicit VaultController(Dependencies dependencies);
    ~VaultController();
    VaultController(const VaultController&) = delete;
    VaultController& operator=(const VaultController&) = delete;

    // Published state; `changed` fires after any of it changes.
    [[nodiscard]] Phase phase() const { return phase_; }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    [[nodiscard]] bool recoveryAvailable() const { return recoveryAvailable_; }
    // The screens clear the message or put their own there.
    void setError(std::optional<std::string> message);
    Signal<> changed;

    [[nodiscard]] bool createdThisSession() const { return createdThisSession_; }
    void setCreatedThisSession(bool created) { createdThisSession_ = created; }
    [[nodiscard]] const std::optional<std::string>& accountID() const { return accountID_; }
    [[nodiscard]] const std::shared_ptr<sealing::VaultAccess>& access() const { return access_; }

    // Binds the account (none after sign-out) and works out its phase; never fails, a failure
    // ends in `unavailable` with its message. The same account again changes nothing.
    void load(const std::optional<std::string>& account);
    // Unlocking and creating ask for the person's presence. A prompt the person cancels ends
    // them without a message; a new key the person did not confirm (cancelled, or every attempt
    // refused) is removed again, so the notebook is still to be set up.
    [[nodiscard]] Task<void> unlock();
    [[nodiscard]] Result<void, std::string> unlockWithKey(std::span<const std::uint8_t> key);
    void lock();
    [[nodiscard]] Result<void, std::string> markStorageCreated();
    [[nodiscard]] Task<void> createNotebook();
    // Unwraps the passkey envelope, proves the key against the account's store, keeps it in the
    // keyring and unlocks; nothing is written before the key has opened the store.
    [[nodiscard]] Task<void> restoreWithPasskey();
    // How a restore ended short of unlocking: a failure whose sentence the screen shows, or
    // abandoned (the account moved on, the restore was cancelled, or the person closed the
    // keyring's prompt), which shows nothing.
    struct RestoreFailure {
        enum class Kind { failed, abandoned };
        Kind kind = Kind::failed;
        std::string description;
    };

    // Puts a key obtained from the recovery words into the keyring (or confirms the one there)
    // and unlocks; never replaces a root item that holds another key.
    [[nodiscard]] Task<Result<void, RestoreFailure>> installRecoveredKey(std::vector<std::uint8_t> key,
                                                                         std::string account);

    [[nodiscard]] Result<std::filesystem::path, std::string> passkeyEnvelopePath(const std::string& account) const;
    [[nodiscard]] Result<std::optional<sealing::VaultRecoveryEnvelope>, std::string> readPasskeyEnvelope(
        const std::string& account) const;
    [[nodiscard]] std::optional<std::filesystem::path> onboardingMarker(const std::string& account) const;

    // Deletes the account's five keyring items; the first failure stops and is returned. An
    // identifier that validation rejects removes nothing.
    [[nodiscard]] static Result<void, KeychainError> removeAccountItems(const std::string& account,
                                                                        VaultKeychainStoring& keychain);

private:
    void setPhase(Phase phase);
    void accessChanged(Phase phase);
    void setBusy(bool busy);
    void setRecoveryAvailable(bool available);
    void dropAccess();
    [[nodiscard]] Result<Phase, std::string> phaseFor(const std::string& account);
    [[nodiscard]] bool rootItemExists(const std::string& account);
    [[nodiscard]] Task<Result<void, RestoreFailure>> restoreKey(std::string account);

    Dependencies dependencies_;
    Executor& worker_;
    Phase phase_ = Phase::signedOut;
    bool busy_ = false;
    std::optional<std::string> error_;
    bool recoveryAvailable_ = false;
    bool createdThisSession_ = false;
    std::optional<std::string> accountID_;
    std::shared_ptr<sealing::VaultAccess> access_;
};

// The phase's name as logs and development runs show it ("signedOut", "setup", ...).
[[nodiscard]] const char* phaseName(VaultController::Phase phase);

}  // namespace rizi::vault
