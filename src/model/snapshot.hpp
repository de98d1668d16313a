#pragma once

// What a store keeps of a record: its identifier, every stored attribute by name and every
// relationship as identifiers by name. Stores treat the values as opaque; only record classes
// and the model context read them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/date.hpp"
#include "base/json.hpp"
#include "base/uuid.hpp"
#include "model/name_map.hpp"
#include "model/persistent_identifier.hpp"

namespace rizi::model {

using Bytes = std::vector<std::uint8_t>;

// An attribute's stored value; monostate is an absent optional.
using AttributeValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, Uuid, Date>;

using IdentifierRemapping = std::unordered_map<PersistentIdentifier, PersistentIdentifier>;

struct Snapshot {
    PersistentIdentifier identifier;
    NameMap<AttributeValue> attributes;
    NameMap<std::optional<PersistentIdentifier>> toOne;
    NameMap<std::vector<PersistentIdentifier>> toMany;

    // The same record under `newIdentifier`, every reference found in `remapping` replaced.
    [[nodiscard]] Snapshot copyWith(PersistentIdentifier newIdentifier, const IdentifierRemapping& remapping) const;

    bool operator==(const Snapshot&) const = default;
};

// The snapshot's JSON form. Doubles and dates that are NaN or infinite are carried as text, so
// a record holding one still saves and reads back. References name only entity and key: a
// record refers only to records of its own store. encodeSnapshot and decodeSnapshot work on the
// text directly (snapshot_text.cpp) and agree byte for byte with the tree form, which the
// whole-store archive uses.
[[nodiscard]] Result<std::string, json::JsonError> encodeSnapshot(const Snapshot& snapshot);
[[nodiscard]] Result<json::Json, json::JsonError> snapshotToJson(const Snapshot& snapshot);
[[nodiscard]] Result<Snapshot, json::JsonError> decodeSnapshot(std::string_view text);

// The identifier alone, read as decodeSnapshot reads it, without the rest of the record: the
// reading stops once it has the identifier (stored text puts it first).
[[nodiscard]] Result<PersistentIdentifier, json::JsonError> decodeSnapshotIdentifier(std::string_view text);

// The identifier of stored text in the form the notebook writes, found without a reader or any
// allocation: the text opens with the identifier, its three fields in sorted order, each plain
// printable ASCII without escapes. `text` is the identifier's own part of the stored text,
// exactly what encodeIdentifier gives for it. Nothing for any other text; decodeSnapshotIdentifier
// reads every text this reads to the same identifier.
struct PlainIdentifier {
    PersistentIdentifier identifier;
    std::string_view text;
};
[[nodiscard]] std::optional<PlainIdentifier> readPlainIdentifier(std::string_view text);

// Conversions between C++ property types and stored attribute values.
template <class T>
struct AttributeTraits;

#define RIZI_MODEL_PLAIN_ATTRIBUTE(Type)                                 \
    template <>                                                          \
    struct AttributeTraits<Type> {                                       \
        static AttributeValue store(const Type& value) { return value; } \
        static bool load(const AttributeValue& stored, Type& out) {      \
            if (const auto* value = std::get_if<Type>(&stored)) {        \
                out = *value;                                            \
                return true;                                             \
            }                                                            \
            return false;                                                \
        }                                                                \
    };
RIZI_MODEL_PLAIN_ATTRIBUTE(bool)
RIZI_MODEL_PLAIN_ATTRIBUTE(std::int64_t)
RIZI_MODEL_PLAIN_ATTRIBUTE(double)
RIZI_MODEL_PLAIN_ATTRIBUTE(std::string)
RIZI_MODEL_PLAIN_ATTRIBUTE(Bytes)
RIZI_MODEL_PLAIN_ATTRIBUTE(Uuid)
RIZI_MODEL_PLAIN_ATTRIBUTE(Date)
#undef RIZI_MODEL_PLAIN_ATTRIBUTE

template <class T>
struct AttributeTraits<std::optional<T>> {
    static AttributeValue store(const std::optional<T>& value) {
        return value ? AttributeTraits<T>::store(*value) : AttributeValue();
    }
    static bool load(const AttributeValue& stored, std::optional<T>& out) {
        if (std::holds_alternative<std::monostate>(stored)) {
            out.reset();
            return true;
        }
        T value{};
        if (!AttributeTraits<T>::load(stored, value)) return false;
        out = std::move(value);
        return true;
    }
};

}  // namespace rizi::model

namespace rizi::json {
template <>
struct Codec<model::Snapshot> {
    static model::Snapshot decode(const Json& node, DecodeContext& context);
};
}  // namespace rizi::json
