#pragma once

// The identity of a stored record: which store, which entity, which key. A record inserted into
// a context gets a temporary identifier (no store); the store gives it a permanent one when it
// is first saved, and the context moves the record object over to it.

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "model/identifier_text.hpp"

namespace rizi::model {

struct PersistentIdentifier {
    OptionalName storeIdentifier;  // absent while temporary
    InternedName entityName;
    RecordKey primaryKey;  // upper-case UUID text

    [[nodiscard]] bool isTemporary() const { return !storeIdentifier.has_value(); }

    [[nodiscard]] static PersistentIdentifier temporary(std::string entityName);
    [[nodiscard]] static PersistentIdentifier permanent(std::string storeIdentifier, std::string entityName);

    auto operator<=>(const PersistentIdentifier&) const = default;
};

// {"entityName":…,"primaryKey":…,"storeIdentifier":…} with sorted keys, so one identifier always
// encodes to the same bytes (record identifiers in the database are derived from them). Written
// directly, the same bytes as json::dumpSortedKeys of its JSON; text that is not UTF-8 fails.
[[nodiscard]] Result<std::string, json::JsonError> encodeIdentifier(const PersistentIdentifier& identifier);
// The same text appended to `out` (which is left part-written on failure).
[[nodiscard]] Result<void, json::JsonError> appendIdentifierText(std::string& out,
                                                                 const PersistentIdentifier& identifier);
[[nodiscard]] Result<PersistentIdentifier, json::JsonError> decodeIdentifier(std::string_view text);

}  // namespace rizi::model

template <>
struct std::hash<rizi::model::PersistentIdentifier> {
    std::size_t operator()(const rizi::model::PersistentIdentifier& identifier) const noexcept;
};

namespace rizi::json {
template <>
struct Codec<model::InternedName> {
    static Json encode(const model::InternedName& name) { return Json(name.str()); }
    static model::InternedName decode(const Json& node, DecodeContext& context) {
        if (!node.is_string()) Codec<std::string>::decode(node, context);  // refuses with its message
        return model::InternedName(node.get_ref<const std::string&>());
    }
};
template <>
struct Codec<model::RecordKey> {
    static Json encode(const model::RecordKey& key) { return Json(key.str()); }
    static model::RecordKey decode(const Json& node, DecodeContext& context) {
        if (!node.is_string()) Codec<std::string>::decode(node, context);
        return model::RecordKey(node.get_ref<const std::string&>());
    }
};
template <>
struct Codec<model::PersistentIdentifier> {
    static Json encode(const model::PersistentIdentifier& identifier);
    static model::PersistentIdentifier decode(const Json& node, DecodeContext& context);
};
}  // namespace rizi::json
