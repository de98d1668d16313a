#pragma once

// The notebook's JSON conventions, in one place:
//   - object keys keep the order they were written in (ordered_json);
//   - UUIDs are 36-character upper-case text, read in either case;
//   - dates are a number of seconds since 2001-01-01 00:00:00 UTC, the double itself;
//   - output is compact (no spaces) and never contains NaN or infinity;
//   - reading is strict: no silent conversions, a required key that is missing or null is an
//     error, an optional key that is missing or null reads as absent, duplicate keys are refused.
//
// A record type opts in with its own Codec<T>:
//
//   template <> struct Codec<Segment> {
//       static Json encode(const Segment& s) {
//           return ObjectWriter().write("start", s.start).write("end", s.end).finish();
//       }
//       static Segment decode(const Json& node, DecodeContext& context) {
//           ObjectReader reader(node, context);
//           return Segment{reader.required<Date>("start"), reader.required<Date>("end")};
//       }
//   };
//
// Decoders report failures through DecodeContext::fail, which unwinds to the top-level
// functions below; they turn it into a JsonError. No exception leaves the top-level API.
// Error messages name types and paths, never values: records hold clinical text.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/contracts.hpp"
#include "base/date.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"

namespace rizi::json {

using Json = nlohmann::ordered_json;

// Deeper documents are refused, so no recursive walk over untrusted input can exhaust the stack.
inline constexpr int kMaxDepth = 256;

struct JsonError {
    std::string path;  // e.g. "$.segments[2].start"
    std::string message;

    [[nodiscard]] std::string description() const;  // "<path>: <message>"
};

class DecodeContext;

namespace detail {

// Carries a decode failure from deep inside a codec to the top-level function that catches it.
struct DecodeFailure {
    JsonError error;
};

[[nodiscard]] std::int64_t decodeSigned(const Json& node, DecodeContext& context, std::int64_t min, std::int64_t max);
[[nodiscard]] std::uint64_t decodeUnsigned(const Json& node, DecodeContext& context, std::uint64_t max);
[[nodiscard]] std::optional<JsonError> checkEncodable(const Json& root);
[[nodiscard]] JsonError errorFromException(const std::exception& exception);

template <class T>
inline constexpr bool kIsCharacter =
    std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char> ||
    std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
    std::is_same_v<T, char32_t>;

}  // namespace detail

// Tracks where in the document a decoder is, so failures can say "$.segments[2].start".
class DecodeContext final {
public:
    // Restores the path when it goes out of scope.
    class Scope final {
    public:
        ~Scope() { context_.path_.resize(length_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class DecodeContext;
        Scope(DecodeContext& context, std::size_t length) : context_(context), length_(length) {}
        DecodeContext& context_;
        std::size_t length_;
    };

    [[nodiscard]] Scope key(std::string_view key);
    [[nodiscard]] Scope index(std::size_t index);
    [[nodiscard]] const std::string& path() const { return path_; }

    // Fails the whole decode with the current path.
    [[noreturn]] void fail(std::string message) const;

private:
    std::string path_ = "$";
};

// "a string", "a number", ... for error messages.
[[nodiscard]] std::string_view describeType(const Json& node);

// One Codec for each type that is read from or written to JSON.
template <class T>
struct Codec;

template <>
struct Codec<bool> {
    static Json encode(bool value) { return Json(value); }
    static bool decode(const Json& node, DecodeContext& context) {
        if (!node.is_boolean()) {
            context.fail("expected a boolean, found " + std::string(describeType(node)));
        }
        return node.get<bool>();
    }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !detail::kIsCharacter<T>) struct Codec<T> {
    static Json encode(T value) { return Json(value); }
    static T decode(const Json& node, DecodeContext& context) {
        if constexpr (std::is_signed_v<T>) {
            return static_cast<T>(
                detail::decodeSigned(node, context, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        } else {
            return static_cast<T>(detail::decodeUnsigned(node, context, std::numeric_limits<T>::max()));
        }
    }
};

template <>
struct Codec<double> {
    static Json encode(double value) { return Json(value); }
    static double decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<std::string> {
    static Json encode(const std::string& value) { return Json(value); }
    static std::string decode(const Json& node, DecodeContext& context) {
        if (!node.is_string()) {
            context.fail("expected a string, found " + std::string(describeType(node)));
        }
        return node.get_ref<const std::string&>();
    }
};

template <>
struct Codec<Uuid> {
    static Json encode(const Uuid& value) { return Json(value.toString()); }
    static Uuid decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<Date> {
    static Json encode(const Date& value) { return Json(value.secondsSinceReferenceDate()); }
    static Date decode(const Json& node, DecodeContext& context) {
        return Date::fromReferenceSeconds(Codec<double>::decode(node, context));
    }
};

// Bytes kept as standard base64 text: `reader.required<Base64Bytes>("salt").bytes`.
struct Base64Bytes {
    std::vector<std::uint8_t> bytes;
};
template <>
struct Codec<Base64Bytes> {
    static Json encode(const Base64Bytes& value);
    static Base64Bytes decode(const Json& node, DecodeContext& context);
};

// A raw node, for payloads whose shape is decided elsewhere.
template <>
struct Codec<Json> {
    static Json encode(const Json& value) { return value; }
    static Json decode(const Json& node, DecodeContext&) { return node; }
};

template <class T>
struct Codec<std::optional<T>> {
    static Json encode(const std::optional<T>& value) { return value ? Codec<T>::encode(*value) : Json(nullptr); }
    static std::optional<T> decode(const Json& node, DecodeContext& context) {
        if (node.is_null()) {
            return std::nullopt;
        }
        return Codec<T>::decode(node, context);
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static Json encode(const std::vector<T>& values) { return encodeEach(values); }

    // Any range of T, as an array in the range's order.
    template <class Range>
    static Json encodeEach(const Range& values) {
        Json array = Json::array();
        for (const auto& value : values) {
            array.push_back(Codec<T>::encode(value));
        }
        return array;
    }
    static std::vector<T> decode(const Json& node, DecodeContext& context) {
        if (!node.is_array()) {
            context.fail("expected an array, found " + std::string(describeType(node)));
        }
        std::vector<T> values;
        values.reserve(node.size());
        for (std::size_t i = 0; i < node.size(); ++i) {
            auto scope = context.index(i);
            values.push_back(Codec<T>::decode(node[i], context));
        }
        return values;
    }
};

// A set is written as an array in its own order; reading one keeps each value once.
template <class T>
struct Codec<std::set<T>> {
    static Json encode(const std::set<T>& values) { return Codec<std::vector<T>>::encodeEach(values); }
    static std::set<T> decode(const Json& node, DecodeContext& context) {
        auto values = Codec<std::vector<T>>::decode(node, context);
        return std::set<T>(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
    }
};

template <class T>
struct Codec<std::map<std::string, T>> {
    static Json encode(const std::map<std::string, T>& values) {
        Json object = Json::object();
        for (const auto& [key, value] : values) {
            object.emplace(key, Codec<T>::encode(value));
        }
        return object;
    }
    static std::map<std::string, T> decode(const Json& node, DecodeContext& context) {
        if (!node.is_object()) {
            context.fail("expected an object, found " + std::string(describeType(node)));
        }
        std::map<std::string, T> values;
        for (const auto& [key, value] : node.template get_ref<const Json::object_t&>()) {
            auto scope = context.key(key);
            values.emplace(key, Codec<T>::decode(value, context));
        }
        return values;
    }
};

// Reads the fields of one object node.
class ObjectReader final {
public:
    ObjectReader(const Json& node, DecodeContext& context);

    // Present and not null.
    [[nodiscard]] bool has(std::string_view key) const;

    // C is the codec to read with, when it is not T's own.
    template <class T, class C = Codec<T>>
    [[nodiscard]] T required(std::string_view key) {
        const Json* value = find(key);
        if (value == nullptr || value->is_null()) {
            auto scope = context_.key(key);
            context_.fail(value == nullptr ? "required value is missing" : "required value is null");
        }
        auto scope = context_.key(key);
        return C::decode(*value, context_);
    }

    // Absent when the key is missing or null.
    template <class T, class C = Codec<T>>
    [[nodiscard]] std::optional<T> optional(std::string_view key) {
        const Json* value = find(key);
        if (value == nullptr || value->is_null()) {
            return std::nullopt;
        }
        auto scope = context_.key(key);
        return C::decode(*value, context_);
    }

    [[nodiscard]] DecodeContext& context() { return context_; }

private:
    [[nodiscard]] const Json* find(std::string_view key) const;

    const Json::object_t* object_ = nullptr;
    DecodeContext& context_;
};

// Builds one object node; keys stay in the order they were written.
class ObjectWriter final {
public:
    // C is the codec to write with, when it is not T's own.
    template <class T, class C = Codec<T>>
    ObjectWriter& write(std::string_view key, const T& value) {
        insert(key, C::encode(value));
        return *this;
    }

    // String literals, which would otherwise deduce a char array.
    ObjectWriter& write(std::string_view key, const char* value) { return write(key, std::string(value)); }

    // Writes nothing when the value is absent.
    template <class T, class C = Codec<T>>
    ObjectWriter& writeIfPresent(std::string_view key, const std::optional<T>& value) {
        if (value) {
            insert(key, C::encode(*value));
        }
        return *this;
    }

    [[nodiscard]] Json finish() { return std::move(object_); }

private:
    void insert(std::string_view key, Json value);

    Json object_ = Json::object();
};

// Parses text strictly: trailing content, duplicate keys, numbers beyond double range and
// nesting deeper than kMaxDepth are refused.
[[nodiscard]] Result<Json, JsonError> parse(std::string_view text);

// Parses a top-level array as parse does, handing each item to `each` as soon as it is complete
// (with its index) instead of building the whole tree: a long list costs the memory of one item.
// A failure of `each` ends the reading with its error, its path under the item's ("$[7].id").
[[nodiscard]] Result<void, JsonError> parseArrayItems(
    std::string_view text, const std::function<Result<void, JsonError>(Json item, std::size_t index)>& each);

namespace detail {
[[nodiscard]] JsonError notJsonAt(std::size_t byte);
}  // namespace detail

// Feeds text to a handler of nlohmann's SAX interface, for readers that need no tree. The
// text's own faults fail as parse's do; the handler refuses duplicate keys and deep nesting
// itself and fails by throwing detail::DecodeFailure (DecodeContext::fail). A handler that
// returns false stops the reading early, without an error.
template <class Sax>
[[nodiscard]] Result<void, JsonError> parseWith(std::string_view text, Sax& sax) {
    // Parser messages quote the text around the failure; only the position is kept, since
    // the text may be a clinical record.
    // The parser takes a NUL byte for the end of its input and would stop there, reading
    // `{"a":1}\0{"b":2}` as `{"a":1}`. No JSON text holds a raw NUL anywhere, so one refuses
    // the document.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return fail(detail::notJsonAt(nul));
    }
    try {
        Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
        return {};
    } catch (const detail::DecodeFailure& failure) {
        return fail(failure.error);
    } catch (const Json::parse_error& error) {
        return fail(detail::notJsonAt(error.byte));
    } catch (const Json::out_of_range&) {
        return fail(JsonError{"$", "not valid JSON (a number is too large)"});
    } catch (const Json::exception&) {
        return fail(JsonError{"$", "not valid JSON"});
    }
}

// Compact text written piece by piece, byte for byte as dumpCompact writes the same value:
// `text` must be well-formed UTF-8 (unicode::isWellFormedUtf8) and `value` finite.
// appendEscaped writes a string's inside, without its quotes.
void appendEscaped(std::string& out, std::string_view text);
inline void appendString(std::string& out, std::string_view text) {
    out += '"';
    appendEscaped(out, text);
    out += '"';
}
void appendNumber(std::string& out, double value);

// Compact text; refuses NaN and infinity anywhere in the tree, and invalid UTF-8.
[[nodiscard]] Result<std::string, JsonError> dumpCompact(const Json& node);

// Compact text with every object's keys sorted by their UTF-8 bytes, for bodies that are
// hashed; the same refusals as dumpCompact.
[[nodiscard]] Result<std::string, JsonError> dumpSortedKeys(const Json& node);

template <class T>
[[nodiscard]] Result<T, JsonError> decode(const Json& node) {
    try {
        DecodeContext context;
        return Codec<T>::decode(node, context);
    } catch (const detail::DecodeFailure& failure) {
        return fail(failure.error);
    } catch (const std::exception& exception) {
        return fail(detail::errorFromException(exception));
    }
}

template <class T>
[[nodiscard]] Result<T, JsonError> decodeText(std::string_view text) {
    auto node = parse(text);
    if (!node) {
        return fail(std::move(node).error());
    }
    return decode<T>(*node);
}

// The encoded tree, refused if it holds a number that cannot be written.
template <class T>
[[nodiscard]] Result<Json, JsonError> encode(const T& value) {
    try {
        Json node = Codec<T>::encode(value);
        if (auto problem = detail::checkEncodable(node)) {
            return fail(std::move(*problem));
        }
        return node;
    } catch (const std::exception& exception) {
        return fail(detail::errorFromException(exception));
    }
}

template <class T>
[[nodiscard]] Result<std::string, JsonError> encodeText(const T& value) {
    try {
        return dumpCompact(Codec<T>::encode(value));
    } catch (const std::exception& exception) {
        return fail(detail::errorFromException(exception));
    }
}

}  // namespace rizi::json
