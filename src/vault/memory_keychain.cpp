#include "vault/memory_keychain.hpp"

namespace rizi::vault {

Result<bool, KeychainError> MemoryKeychain::contains(std::string_view name) {
    return items_.contains(name);
}

Result<void, KeychainError> MemoryKeychain::store(const std::vector<std::uint8_t>& data, std::string_view name,
                                                  bool requiresUserPresence) {
    if (requiresUserPresence && items_.contains(name)) return fail(KeychainError{kStatusDuplicateItem});
    items_.insert_or_assign(std::string(name), data);
    return {};
}

Task<KeychainRead> MemoryKeychain::readWithUserPresence(std::string name, bool) {
    const auto found = items_.find(name);
    if (found == items_.end()) co_return std::optional<std::vector<std::uint8_t>>();
    co_return std::optional(found->second);
}

Result<void, KeychainError> MemoryKeychain::remove(std::string_view name) {
    if (const auto found = items_.find(name); found != items_.end()) items_.erase(found);
    return {};
}

}  // namespace rizi::vault
