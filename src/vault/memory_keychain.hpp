#pragma once

// A keychain held in memory, for the developer tools and for tests of what sits above the
// keychain (the workspace, the lock screen), so they run without a keyring daemon. Presence is
// not asked: an item stored with presence only refuses to be stored twice, as the keyring's does.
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
    [[nodiscard]] Result<bool, KeychainError> contains(std::string_view name) override;
    [[nodiscard]] Result<void, KeychainError> store(const std::vector<std::uint8_t>& data, std::string_view name,
                                                    bool requiresUserPresence) override;
    [[nodiscard]] Task<KeychainRead> readWithUserPresence(std::string name, bool allowsInteraction) override;
    [[nodiscard]] Result<void, KeychainError> remove(std::string_view name) override;

private:
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> items_;
};

}  // namespace rizi::vault
