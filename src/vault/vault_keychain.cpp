#include "vault/vault_keychain.hpp"

#include <libsecret/secret.h>

#include <memory>

#include "base/crypto.hpp"
#include "base/encoding.hpp"

namespace rizi::vault {
namespace {

constexpr const char* kNameAttribute = "account";
constexpr const char* kPresenceAttribute = "presence";

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct ListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ListPtr = std::unique_ptr<GList, ListDeleter>;

// A keyring that cannot be reached or that refuses, in keychain terms.
KeychainError unavailable() { return KeychainError{kStatusServiceUnavailable}; }

SecretSchema schemaFor(const std::string& service) {
    SecretSchema schema{};
    schema.name = service.c_str();
    schema.flags = SECRET_SCHEMA_NONE;  // items are told apart by this schema name (the service) too
    schema.attributes[0] = {kNameAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {kPresenceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[2] = {nullptr, static_cast<SecretSchemaAttributeType>(0)};
    return schema;
}

// The item's attributes without unlocking anything or reading its secret (so: no prompt).
Result<std::optional<bool>, KeychainError> findItem(const std::string& service, std::string_view name) {
    const auto schema = schemaFor(service);
    const std::string item(name);
    GError* raw = nullptr;
    ListPtr found(secret_password_search_sync(&schema, SECRET_SEARCH_NONE, nullptr, &raw, kNameAttribute,
                                              item.c_str(), nullptr));
    ErrorPtr error(raw);
    if (error) return fail(unavailable());
    if (!found) return std::optional<bool>();
    auto* retrievable = SECRET_RETRIEVABLE(found->data);
    GHashTable* attributes = secret_retrievable_get_attributes(retrievable);
    const auto* presence = static_cast<const char*>(g_hash_table_lookup(attributes, kPresenceAttribute));
    const bool needsPresence = presence != nullptr && std::string_view(presence) == "1";
    g_hash_table_unref(attributes);
    return std::optional<bool>(needsPresence);
}

}  // namespace

VaultKeychain::VaultKeychain(UserPresence& presence, std::string service)
    : presence_(presence), service_(std::move(service)) {}

Result<bool, KeychainError> VaultKeychain::contains(std::string_view name) {
    auto found = findItem(service_, name);
    if (!found) return fail(found.error());
    return found->has_value();
}

Result<void, KeychainError> VaultKeychain::store(const std::vector<std::uint8_t>& data, std::string_view name,
                                                 bool requiresUserPresence) {
    if (requiresUserPresence) {
        // The keyring would replace an existing item silently; a protected item is only ever added.
        auto found = findItem(service_, name);
        if (!found) return fail(found.error());
        if (found->has_value()) return fail(KeychainError{kStatusDuplicateItem});
    }
    const auto schema = schemaFor(service_);
    const std::string item(name);
    std::string secret = encoding::base64Encode(data);
    GError* raw = nullptr;
    const gboolean stored =
        secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, item.c_str(), secret.c_str(), nullptr, &raw,
                                   kNameAttribute, item.c_str(), kPresenceAttribute, requiresUserPresence ? "1" : "0",
                                   nullptr);
    crypto::wipe(secret);
    ErrorPtr error(raw);
    if (!stored || error) return fail(unavailable());
    return {};
}

Result<std::optional<std::vector<std::uint8_t>>, KeychainError> VaultKeychain::readWithUserPresence(
    std::string_view name, bool allowsInteraction) {
    auto found = findItem(service_, name);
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
    const auto schema = schemaFor(service_);
    const std::string item(name);
    GError* raw = nullptr;
    gchar* secret = secret_password_lookup_sync(&schema, nullptr, &raw, kNameAttribute, item.c_str(), nullptr);
    ErrorPtr error(raw);
    if (error) return fail(unavailable());
    if (secret == nullptr) return std::optional<std::vector<std::uint8_t>>();
    auto bytes = encoding::base64Decode(secret);
    secret_password_free(secret);  // wipes the secret's memory
    if (!bytes) return fail(KeychainError{0});  // an item that holds no data of ours
    return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

Result<void, KeychainError> VaultKeychain::remove(std::string_view name) {
    const auto schema = schemaFor(service_);
    const std::string item(name);
    GError* raw = nullptr;
    secret_password_clear_sync(&schema, nullptr, &raw, kNameAttribute, item.c_str(), nullptr);
    ErrorPtr error(raw);
    if (error) return fail(unavailable());
    return {};  // a missing item counts as removed
}

}  // namespace rizi::vault
