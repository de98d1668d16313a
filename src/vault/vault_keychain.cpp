#include "vault/vault_keychain.hpp"

#include "base/background.hpp"
#include "base/crypto.hpp"
#include "base/encoding.hpp"

namespace rizi::vault {
namespace {

constexpr const char* kNameAttribute = "account";
constexpr const char* kPresenceAttribute = "presence";

// A keyring that cannot be reached or that refuses, in keychain terms.
KeychainError unavailable() {
    return KeychainError{kStatusServiceUnavailable};
}

secrets::Attributes named(std::string_view name) {
    return {{kNameAttribute, std::string(name)}};
}

// Whether the item exists and needs the person's presence, without unlocking anything or
// reading its secret (so: no prompt).
Result<std::optional<bool>, KeychainError> findItem(const secrets::SecretItems& items, std::string_view name) {
    auto found = items.find(named(name));
    if (!found) return fail(unavailable());
    if (!found->has_value()) return std::optional<bool>();
    const auto presence = (*found)->find(kPresenceAttribute);
    return std::optional<bool>(presence != (*found)->end() && presence->second == "1");
}

// The item's data as we stored it (base64 in the keyring).
KeychainRead readSecret(const secrets::SecretItems& items, std::string_view name) {
    auto secret = items.lookup(named(name));
    if (!secret) return fail(unavailable());
    if (!secret->has_value()) return std::optional<std::vector<std::uint8_t>>();
    auto bytes =
        encoding::base64Decode(std::string_view(reinterpret_cast<const char*>((*secret)->data()), (*secret)->size()));
    if (!bytes) return fail(KeychainError{0});  // an item that holds no data of ours
    return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

}  // namespace

VaultKeychain::VaultKeychain(UserPresence& presence, std::string service)
    : presence_(presence),
      items_(std::move(service), {kNameAttribute, kPresenceAttribute}),
      worker_(backgroundExecutor()) {}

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
    const auto stored =
        items_.store(name, std::span(reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()), attributes);
    crypto::wipe(secret);
    if (!stored) return fail(unavailable());
    return {};
}

Task<KeychainRead> VaultKeychain::readWithUserPresence(std::string name, bool allowsInteraction,
                                                       PresenceReason reason) {
    // The keyring's calls block (D-Bus, and a locked keyring asks to be unlocked): never on the
    // main thread. The prompt is answered there. Awaited objects are named first: temporaries
    // inside an awaited expression are not safe with this compiler.
    auto lookUp = [this, name] { return findItem(items_, name); };
    auto found = co_await runOn(worker_, std::move(lookUp));
    if (!found) co_return fail(found.error());
    if (!found->has_value()) co_return std::optional<std::vector<std::uint8_t>>();
    if (**found) {
        if (!allowsInteraction) co_return fail(KeychainError{kStatusInteractionNotAllowed});
        auto confirming = presence_.confirm(reason);
        const PresenceResult answer = co_await std::move(confirming);
        if (auto refused = presenceFailure(answer)) co_return fail(*refused);
    }
    // Once read, the secret always reaches the caller, which wipes it.
    auto read = [this, name] { return readSecret(items_, name); };
    auto secret = co_await uncancellable(runOn(worker_, std::move(read)));
    co_return secret;
}

Result<void, KeychainError> VaultKeychain::remove(std::string_view name) {
    if (!items_.clear(named(name))) return fail(unavailable());
    return {};  // a missing item counts as removed
}

}  // namespace rizi::vault
