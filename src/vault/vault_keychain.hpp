#pragma once

// The vault's small secrets and markers in the system keyring (the Secret Service), one item per
// purpose and account: the notebook key ("root/"), the marker that the account's store exists
// here ("storage/"), the backup's two items, and a retired item that is only ever deleted.
// Items that need the person's presence are read only after the presence prompt confirms; such a
// read is a task awaited on the main executor (the prompt is answered there) whose keyring work
// runs on the background pool.
// Failures carry keychain-style status numbers, shown as "Keychain error (<status>).".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/executor.hpp"
#include "base/result.hpp"
#include "base/secret_service.hpp"
#include "base/task.hpp"
#include "vault/user_presence.hpp"

namespace rizi::vault {

inline constexpr std::string_view kVaultKeychainService = "com.varnel.zudovadudod.vault.v1";

// Status numbers the callers compare with, as the keychain reports them.
inline constexpr std::int32_t kStatusItemNotFound = -25300;
inline constexpr std::int32_t kStatusDuplicateItem = -25299;
inline constexpr std::int32_t kStatusInteractionNotAllowed = -25308;
inline constexpr std::int32_t kStatusAuthFailed = -25293;
inline constexpr std::int32_t kStatusUserCanceled = -128;
inline constexpr std::int32_t kStatusServiceUnavailable = -25291;

struct KeychainError {
    std::int32_t status = 0;
    [[nodiscard]] std::string description() const { return "Keychain error (" + std::to_string(status) + ")."; }
    bool operator==(const KeychainError&) const = default;
};

// How the keychain reports a presence that was not confirmed; none when it was.
[[nodiscard]] inline std::optional<KeychainError> presenceFailure(PresenceResult answer) {
    if (answer == PresenceResult::cancelled) return KeychainError{kStatusUserCanceled};
    if (answer == PresenceResult::failed) return KeychainError{kStatusAuthFailed};
    return std::nullopt;
}

// An item's data; none when there is no such item.
using KeychainRead = Result<std::optional<std::vector<std::uint8_t>>, KeychainError>;

class VaultKeychainStoring {
public:
    virtual ~VaultKeychainStoring() = default;
    // Whether the item exists; never prompts, and a protected item counts.
    [[nodiscard]] virtual Result<bool, KeychainError> contains(std::string_view name) = 0;
    [[nodiscard]] virtual Result<void, KeychainError> store(const std::vector<std::uint8_t>& data,
                                                            std::string_view name, bool requiresUserPresence) = 0;
    // Awaited on the main executor: an item that needs presence asks the person first, naming
    // `reason`. A cancelled prompt fails with kStatusUserCanceled, used-up attempts with
    // kStatusAuthFailed.
    [[nodiscard]] virtual Task<KeychainRead> readWithUserPresence(std::string name, bool allowsInteraction,
                                                                  PresenceReason reason) = 0;
    [[nodiscard]] virtual Result<void, KeychainError> remove(std::string_view name) = 0;
};

class VaultKeychain final : public VaultKeychainStoring {
public:
    explicit VaultKeychain(UserPresence& presence, std::string service = std::string(kVaultKeychainService));

    [[nodiscard]] Result<bool, KeychainError> contains(std::string_view name) override;
    // Without presence: update, else add. With presence: add only; an existing item is a
    // duplicate and stays as it was.
    [[nodiscard]] Result<void, KeychainError> store(const std::vector<std::uint8_t>& data, std::string_view name,
                                                    bool requiresUserPresence) override;
    [[nodiscard]] Task<KeychainRead> readWithUserPresence(std::string name, bool allowsInteraction,
                                                          PresenceReason reason) override;
    [[nodiscard]] Result<void, KeychainError> remove(std::string_view name) override;

private:
    UserPresence& presence_;
    secrets::SecretItems items_;
    Executor& worker_;
};

}  // namespace rizi::vault
