/*
 * Translates between C++ containers and libsecret's C interface for storing, finding, reading and
 * removing keyring items. Each operation builds a schema and a hash table of attributes on its own
 * stack, makes one blocking call, and turns a reported GError into Unavailable. The schema and the
 * table only borrow their strings, from the SecretItems object and from the caller's attributes,
 * so both must stay unchanged until the call returns. An item that is not there is a successful,
 * empty result rather than an error.
 */
#include "base/secret_service.hpp"

#include <libsecret/secret.h>

#include <cstring>

#include "base/c_handle.hpp"
#include "base/contracts.hpp"

namespace rizi::secrets {
namespace {

using Error = CHandle<GError, g_error_free>;
using Table = CHandle<GHashTable, g_hash_table_unref>;

// Frees the list nodes and drops the reference held on each item in them.
void releaseItems(GList* list) {
    g_list_free_full(list, g_object_unref);
}
using ItemList = CHandle<GList, releaseItems>;

// libsecret keeps pointers into the schema while a call runs; it lives on the caller's stack.
struct Schema {
    explicit Schema(const std::string& name, const std::vector<std::string>& attributeNames) {
        // The schema's array has 32 entries and ends at the first one without a name. At most 31
        // names fit, so the zeroed entry after them remains as the terminator.
        RIZI_EXPECTS(attributeNames.size() < 32);
        schema.name = name.c_str();
        schema.flags = SECRET_SCHEMA_NONE;  // the schema's name tells our items apart too
        for (std::size_t index = 0; index < attributeNames.size(); ++index) {
            schema.attributes[index] = {attributeNames[index].c_str(), SECRET_SCHEMA_ATTRIBUTE_STRING};
        }
    }
    SecretSchema schema{};
};

// The table has no free functions for keys or values because it points into `attributes`, which
// must outlive it. When a name occurs twice, the later value wins.
Table tableOf(const Attributes& attributes) {
    Table table(g_hash_table_new(g_str_hash, g_str_equal));
    for (const auto& [name, value] : attributes) {
        g_hash_table_insert(table.get(), const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    }
    return table;
}

}  // namespace

SecretItems::SecretItems(std::string schemaName, std::vector<std::string> attributeNames)
    : schemaName_(std::move(schemaName)), attributeNames_(std::move(attributeNames)) {}

Result<std::optional<std::map<std::string, std::string>>, Unavailable> SecretItems::find(
    const Attributes& match) const {
    const Schema schema(schemaName_, attributeNames_);
    const auto table = tableOf(match);
    GError* raw = nullptr;
    // Without the flag for all matches the search yields at most one item, so reading the head of
    // the list is enough.
    ItemList found(secret_password_searchv_sync(&schema.schema, table.get(), SECRET_SEARCH_NONE, nullptr, &raw));
    // Taken over right after the call, so the error is freed on every return path.
    const Error error(raw);
    if (error) return fail(Unavailable{});
    if (!found) return std::optional<std::map<std::string, std::string>>();
    Table attributes(secret_retrievable_get_attributes(SECRET_RETRIEVABLE(found->data)));
    std::map<std::string, std::string> result;
    GHashTableIter iterator;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&iterator, attributes.get());
    while (g_hash_table_iter_next(&iterator, &key, &value)) {
        // Copies the strings, since they belong to a table that is released when the function
        // returns.
        result.emplace(static_cast<const char*>(key), static_cast<const char*>(value));
    }
    return std::optional(std::move(result));
}

Result<std::optional<SecureBytes>, Unavailable> SecretItems::lookup(const Attributes& match) const {
    const Schema schema(schemaName_, attributeNames_);
    const auto table = tableOf(match);
    GError* raw = nullptr;
    gchar* secret = secret_password_lookupv_sync(&schema.schema, table.get(), nullptr, &raw);
    const Error error(raw);
    if (error) return fail(Unavailable{});
    if (secret == nullptr) return std::optional<SecureBytes>();
    // The length comes from the terminating NUL. The bytes are copied before the library's own
    // buffer is freed.
    SecureBytes bytes(std::span(reinterpret_cast<const std::uint8_t*>(secret), std::strlen(secret)));
    secret_password_free(secret);  // wipes the keyring's copy
    return std::optional(std::move(bytes));
}

Result<void, Unavailable> SecretItems::store(std::string_view label, std::span<const std::uint8_t> secret,
                                             const Attributes& attributes) const {
    const Schema schema(schemaName_, attributeNames_);
    const auto table = tableOf(attributes);
    // A string_view need not end in NUL, so the label is copied into a string that does.
    const std::string itemLabel(label);
    // The buffer starts zeroed, so the extra byte is the terminator: a secret of 5 bytes takes 6,
    // with the last left at 0.
    SecureBytes text(secret.size() + 1);  // a C string for the keyring, wiped afterwards
    std::copy(secret.begin(), secret.end(), text.data());
    GError* raw = nullptr;
    const gboolean stored =
        secret_password_storev_sync(&schema.schema, table.get(), SECRET_COLLECTION_DEFAULT, itemLabel.c_str(),
                                    reinterpret_cast<const char*>(text.data()), nullptr, &raw);
    const Error error(raw);
    if (!stored || error) return fail(Unavailable{});
    return {};
}

Result<void, Unavailable> SecretItems::clear(const Attributes& match) const {
    const Schema schema(schemaName_, attributeNames_);
    const auto table = tableOf(match);
    GError* raw = nullptr;
    // The returned boolean is ignored because it is also false when nothing matched; only the
    // error tells a failure.
    secret_password_clearv_sync(&schema.schema, table.get(), nullptr, &raw);
    const Error error(raw);
    if (error) return fail(Unavailable{});
    return {};
}

}  // namespace rizi::secrets
