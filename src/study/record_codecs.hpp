#pragma once

// How the study records are read and written, once for all of them:
//
//   - a record's field table sits beside it as RecordFields<Record>::table (base/json_fields.hpp),
//     and the one Codec below reads and writes every record that has one;
//   - an enumeration's raw texts sit beside it as RawValues<E> (an EnumTable and the sentence
//     of an unknown text), which gives rawValue, fromRawValue and its Codec;
//   - `nullable` is a field written as null when absent (never left out) and read as absent
//     when missing or null, for the photo records whose readers expect every key.
//
// Writing goes through json::encode / json::encodeText, which refuse NaN and infinity with the
// path of the field instead of writing null: a null would read back as a different record.

#include <optional>
#include <string_view>

#include "base/enum_table.hpp"
#include "base/json.hpp"
#include "base/json_fields.hpp"

namespace rizi::study {

template <class Record>
struct RecordFields;

template <class Record>
concept HasRecordFields = requires {
    RecordFields<Record>::table;
};

// A record sent and never read back (RecordFields<Record>::writtenOnly) has no decoder.
template <class Record>
concept IsWrittenOnly = requires {
    requires RecordFields<Record>::writtenOnly;
};

template <class E>
struct RawValues;

template <class E>
concept HasRawValues = requires {
    RawValues<E>::table;
    RawValues<E>::unknown;
};

template <HasRawValues E>
[[nodiscard]] constexpr std::string_view rawValue(E value) {
    return RawValues<E>::table.toRaw(value);
}

// Nothing for a text outside the table (letter case counts).
template <HasRawValues E>
[[nodiscard]] constexpr std::optional<E> fromRawValue(std::string_view raw) {
    return RawValues<E>::table.fromRaw(raw);
}

// Always written, null when absent; missing or null reads as absent.
template <class Owner, class Value>
[[nodiscard]] constexpr auto nullable(std::string_view key, std::optional<Value> Owner::*member) {
    return json::defaulted(key, member, std::nullopt);
}

}  // namespace rizi::study

namespace rizi::json {

template <study::HasRecordFields Record>
struct Codec<Record> {
    static Json encode(const Record& value) { return study::RecordFields<Record>::table.encode(value); }
    static Record decode(const Json& node, DecodeContext& context) requires(!study::IsWrittenOnly<Record>) {
        return study::RecordFields<Record>::table.decode(node, context);
    }
};

template <study::HasRawValues E>
struct Codec<E> {
    static Json encode(E value) { return encodeEnum(study::RawValues<E>::table, value); }
    static E decode(const Json& node, DecodeContext& context) {
        return decodeEnum(study::RawValues<E>::table, node, context, study::RawValues<E>::unknown);
    }
};

}  // namespace rizi::json
