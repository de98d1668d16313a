#pragma once

// A keychain held in memory, for the developer tools and for tests of what sits above the
// keychain (the workspace, the lock screen), so they run without a keyring daemon. Presence is
// asked only when one is given (a test of the presence prompt over the lock screen); without
// one an item stored with presence only refuses to be stored twice, as the keyring's does.
// The keychain's own tests use the real keyring.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vault/vault_keychain.hpp"

namespace rizi::vault {

class MemoryKeychain final : public VaultKeychainStoring {
public:
    explicit MemoryKeychain(UserPresence* presence = nullptr) : presence_(presence) {}

    [[nodiscard]] Result<bool, KeychainError> contains(std::string_view name) override;
    [[nodiscard]] Result<void, KeychainError> store(const std::vector<std::uint8_t>& data, std::string_view name,
                                                    bool requiresUserPresence) override;
    [[nodiscard]] Task<KeychainRead> readWithUserPresence(std::string name, bool allowsInteraction,
                                                          PresenceReason reason) override;
    [[nodiscard]] Result<void, KeychainError> remove(std::string_view name) override;

private:
    struct Item {
        std::vector<std::uint8_t> data;
        bool requiresUserPresence = false;
    };
    UserPresence* presence_;
    std::map<std::string, Item, std::less<>> items_;
};

}  // namespace rizi::vault
