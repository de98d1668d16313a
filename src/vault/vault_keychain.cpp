#include "vault/vault_keychain.hpp"

#include "base/crypto.hpp"
#include "base/encoding.hpp"

namespace rizi::vault {
namespace {

constexpr const char* kNameAttribute = "account";
constexpr const char* kPresenceAttribute = "presence";

// A keyring that cannot be reached or that refuses, in keychain terms.
KeychainError unavailable() { return KeychainError{kStatusServiceUnavailable}; }

secrets::Attributes named(std::string_view name) { return {{kNameAttribute, std::string(name)}}; }

// Whether the item exists and needs the person's presence, without unlocking anything or
// reading its secret (so: no prompt).
Result<std::optional<bool>, KeychainError> findItem(const secrets::SecretItems& items, std::string_view name) {
    auto found = items.find(named(name));
    if (!found) return fail(unavailable());
    if (!found->has_value()) return std::optional<bool>();
    const auto presence = (*found)->find(kPresenceAttribute);
    return std::optional<bool>(presence != (*found)->end() && presence->second == "1");
}

}  // namespace

VaultKeychain::VaultKeychain(UserPresence& presence, std::string service)
    : presence_(presence), items_(std::move(service), {kNameAttribute, kPresenceAttribute}) {}

Result<bool, KeychainError> VaultKeychain::contains(std::string_view name) {
    auto found = findItem(items_, name);
    if (!found) return fail(found.error());
    return found->has_value();
}

Result<void, KeychainError> VaultKeychain::store(const std::vector<std::uint8_t>& data, std::string_view name,
                                                 bool requiresUserPresence) {
    if (requiresUserPresence) {
        // The keyring would replace an existing item silently; a protected item is only ever added.
        auto found = findItem(items_, name);
        if (!found) return fail(found.error());
        if (found->has_value()) return fail(KeychainError{kStatusDuplicateItem});
    }
    std::string secret = encoding::base64Encode(data);
    auto attributes = named(name);
    attributes.emplace_back(kPresenceAttribute, requiresUserPresence ? "1" : "0");
    const auto stored = items_.store(name, std::span(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()),
                                     attributes);
    crypto::wipe(secret);
    if (!stored) return fail(unavailable());
    return {};
}

Result<std::optional<std::vector<std::uint8_t>>, KeychainError> VaultKeychain::readWithUserPresence(
    std::string_view name, bool allowsInteraction) {
    auto found = findItem(items_, name);
    if (!found) return fail(found.error());
    if (!found->has_value()) return std::optional<std::vector<std::uint8_t>>();
    if (**found) {
        if (!allowsInteraction) return fail(KeychainError{kStatusInteractionNotAllowed});
        switch (presence_.confirm(kUnlockReason)) {
            case PresenceResult::confirmed:
                break;
            case PresenceResult::cancelled:
                return fail(KeychainError{kStatusUserCanceled});
            case PresenceResult::failed:
                return fail(KeychainError{kStatusAuthFailed});
        }
    }
    auto secret = items_.lookup(named(name));
    if (!secret) return fail(unavailable());
    if (!secret->has_value()) return std::optional<std::vector<std::uint8_t>>();
    auto bytes = encoding::base64Decode(
        std::string_view(reinterpret_cast<const char*>((*secret)->data()), (*secret)->size()));
    if (!bytes) return fail(KeychainError{0});  // an item that holds no data of ours
    return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

Result<void, KeychainError> VaultKeychain::remove(std::string_view name) {
    if (!items_.clear(named(name))) return fail(unavailable());
    return {};  // a missing item counts as removed
}

}  // namespace rizi::vault
