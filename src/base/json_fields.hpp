#pragma once

// A codec that is a plain list of fields, written once as a table that serves both directions:
//
//   constexpr auto kDueDateFields = json::fields<DueDate>(
//       json::defaulted("id", &DueDate::id, &Uuid::random),  // missing or null: a fresh one
//       json::required("title", &DueDate::title),
//       json::optional("dueAt", &DueDate::dueAt),            // left out when absent
//       json::defaulted("isCompleted", &DueDate::isCompleted, false),
//       json::required<json::AsBase64>("salt", &DueDate::salt));  // another codec than the member's
//
//   Json Codec<DueDate>::encode(const DueDate& value) { return kDueDateFields.encode(value); }
//   DueDate Codec<DueDate>::decode(const Json& node, DecodeContext& context) {
//       return kDueDateFields.decode(node, context);
//   }
//
// Keys are written in table order and read in table order through ObjectReader, so a table
// fails exactly as the same reads written out by hand: a required key that is missing or null
// is an error, an optional one reads as absent, a defaulted one takes its default; a value of
// the wrong type is an error whatever the field's kind. Keys not in the table are ignored.
//
// Enumerations keep their raw values in an EnumTable (base/enum_table.hpp); encodeEnum and
// decodeEnum are their Codec's two halves.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/enum_table.hpp"
#include "base/json.hpp"

namespace rizi::json {

namespace detail {

template <class Member, class Wire>
using FieldCodec = std::conditional_t<std::is_void_v<Wire>, Codec<Member>, Wire>;

template <class Owner, class Member, class C>
struct RequiredField {
    std::string_view key;
    Member Owner::*member;

    template <class T>
    void encode(ObjectWriter& writer, const T& value) const {
        writer.write<Member, C>(key, value.*member);
    }
    template <class T>
    void decode(ObjectReader& reader, T& value) const {
        value.*member = reader.required<Member, C>(key);
    }
};

template <class Owner, class Value, class C>
struct OptionalField {
    std::string_view key;
    std::optional<Value> Owner::*member;

    template <class T>
    void encode(ObjectWriter& writer, const T& value) const {
        writer.writeIfPresent<Value, C>(key, value.*member);
    }
    template <class T>
    void decode(ObjectReader& reader, T& value) const {
        value.*member = reader.optional<Value, C>(key);
    }
};

// Fallback is the default value itself, or a function that makes one.
template <class Owner, class Member, class C, class Fallback>
struct DefaultedField {
    std::string_view key;
    Member Owner::*member;
    Fallback fallback;

    template <class T>
    void encode(ObjectWriter& writer, const T& value) const {
        writer.write<Member, C>(key, value.*member);
    }
    template <class T>
    void decode(ObjectReader& reader, T& value) const {
        if (auto read = reader.optional<Member, C>(key)) {
            value.*member = std::move(*read);
        } else if constexpr (std::is_invocable_v<const Fallback&>) {
            value.*member = fallback();
        } else {
            value.*member = fallback;
        }
    }
};

}  // namespace detail

// Always written; missing or null fails the read.
template <class Wire = void, class Owner, class Member>
[[nodiscard]] constexpr auto required(std::string_view key, Member Owner::*member) {
    return detail::RequiredField<Owner, Member, detail::FieldCodec<Member, Wire>>{key, member};
}

// Written only when present; missing or null reads as absent.
template <class Wire = void, class Owner, class Value>
[[nodiscard]] constexpr auto optional(std::string_view key, std::optional<Value> Owner::*member) {
    return detail::OptionalField<Owner, Value, detail::FieldCodec<Value, Wire>>{key, member};
}

// Always written; missing or null reads as the fallback (a value, or a function called each time).
template <class Wire = void, class Owner, class Member, class Fallback>
[[nodiscard]] constexpr auto defaulted(std::string_view key, Member Owner::*member, Fallback fallback) {
    return detail::DefaultedField<Owner, Member, detail::FieldCodec<Member, Wire>, Fallback>{key, member, fallback};
}

template <class Owner, class... Fields>
class FieldTable final {
public:
    constexpr explicit FieldTable(Fields... fields) : fields_(fields...) {}

    [[nodiscard]] Json encode(const Owner& value) const {
        ObjectWriter writer;
        std::apply([&](const auto&... field) { (field.encode(writer, value), ...); }, fields_);
        return writer.finish();
    }

    [[nodiscard]] Owner decode(const Json& node, DecodeContext& context) const {
        ObjectReader reader(node, context);
        Owner value{};
        std::apply([&](const auto&... field) { (field.decode(reader, value), ...); }, fields_);
        return value;
    }

private:
    std::tuple<Fields...> fields_;
};

template <class Owner, class... Fields>
[[nodiscard]] constexpr FieldTable<Owner, Fields...> fields(Fields... fields) {
    return FieldTable<Owner, Fields...>(fields...);
}

// A byte vector kept as standard base64 text.
struct AsBase64 {
    static Json encode(const std::vector<std::uint8_t>& bytes) {
        return Codec<Base64Bytes>::encode(Base64Bytes{bytes});
    }
    static std::vector<std::uint8_t> decode(const Json& node, DecodeContext& context) {
        return Codec<Base64Bytes>::decode(node, context).bytes;
    }
};

template <class E, std::size_t N>
[[nodiscard]] Json encodeEnum(const EnumTable<E, N>& table, E value) {
    return Json(std::string(table.toRaw(value)));
}

// A string naming no case fails the read with `unknown` ("unknown chat role").
template <class E, std::size_t N>
[[nodiscard]] E decodeEnum(const EnumTable<E, N>& table, const Json& node, DecodeContext& context,
                           std::string_view unknown) {
    const auto value = table.fromRaw(Codec<std::string>::decode(node, context));
    if (!value) context.fail(std::string(unknown));
    return *value;
}

}  // namespace rizi::json
