/*
 * Keeps named byte items in a map and, when a presence checker was given, has it confirm the
 * person before the bytes of a presence item are handed out. The flag set by a store decides what
 * later reads of that name ask; looking up or removing a name asks nothing.
 */
#include "vault/memory_keychain.hpp"

namespace rizi::vault {

Result<bool, KeychainError> MemoryKeychain::contains(std::string_view name) {
    return items_.contains(name);
}

Result<void, KeychainError> MemoryKeychain::store(const std::vector<std::uint8_t>& data, std::string_view name,
                                                  bool requiresUserPresence) {
    // Only a store with presence refuses a taken name; a plain one replaces both the bytes and the
    // flag.
    if (requiresUserPresence && items_.contains(name)) return fail(KeychainError{kStatusDuplicateItem});
    items_.insert_or_assign(std::string(name), Item{data, requiresUserPresence});
    return {};
}

Task<KeychainRead> MemoryKeychain::readWithUserPresence(std::string name, bool allowsInteraction,
                                                        PresenceReason reason) {
    // A missing item is a success without a value, and nobody is prompted for it.
    if (!items_.contains(name)) co_return std::optional<std::vector<std::uint8_t>>();
    if (presence_ != nullptr && items_.find(name)->second.requiresUserPresence) {
        if (!allowsInteraction) co_return fail(KeychainError{kStatusInteractionNotAllowed});
        auto confirming = presence_->confirm(reason);
        const PresenceResult answer = co_await std::move(confirming);
        if (auto refused = presenceFailure(answer)) co_return fail(*refused);
    }
    // Looked up again: the item may have gone while the person was asked.
    const auto found = items_.find(name);
    if (found == items_.end()) co_return std::optional<std::vector<std::uint8_t>>();
    co_return std::optional(found->second.data);
}

Result<void, KeychainError> MemoryKeychain::remove(std::string_view name) {
    if (const auto found = items_.find(name); found != items_.end()) items_.erase(found);
    return {};
}

}  // namespace rizi::vault
