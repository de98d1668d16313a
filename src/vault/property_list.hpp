#pragma once

// Property-list values and their binary encoding, as the notebook's encrypted preferences keep
// them: text, integers, reals, truth values, bytes, dates, arrays and dictionaries with text
// keys. Encoding writes the binary format ("bplist00"); decoding accepts binary or XML.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/date.hpp"
#include "base/result.hpp"
#include "base/secure_bytes.hpp"

namespace rizi::vault {

class PropertyValue;
using PropertyArray = std::vector<PropertyValue>;
using PropertyDictionary = std::map<std::string, PropertyValue, std::less<>>;
using PropertyData = std::vector<std::uint8_t>;

class PropertyValue final {
public:
    using Storage =
        std::variant<std::string, std::int64_t, double, bool, PropertyData, Date, PropertyArray, PropertyDictionary>;

    PropertyValue() : storage_(std::string()) {}
    // One constructor per kind, so a literal never turns into a truth value by accident.
    PropertyValue(std::string value) : storage_(std::move(value)) {}
    PropertyValue(std::string_view value) : storage_(std::string(value)) {}
    PropertyValue(const char* value) : storage_(std::string(value)) {}
    PropertyValue(std::int64_t value) : storage_(value) {}
    PropertyValue(int value) : storage_(static_cast<std::int64_t>(value)) {}
    PropertyValue(double value) : storage_(value) {}
    PropertyValue(bool value) : storage_(value) {}
    PropertyValue(PropertyData value) : storage_(std::move(value)) {}
    PropertyValue(Date value) : storage_(value) {}
    PropertyValue(PropertyArray value) : storage_(std::move(value)) {}
    PropertyValue(PropertyDictionary value) : storage_(std::move(value)) {}

    // The value when it has kind T, else nullptr; no conversion between kinds.
    template <class T>
    [[nodiscard]] const T* get() const {
        return std::get_if<T>(&storage_);
    }
    template <class T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(storage_);
    }
    [[nodiscard]] const Storage& storage() const { return storage_; }

    // Same kind and same value, all the way down; 1 and 1.0 differ.
    friend bool operator==(const PropertyValue& left, const PropertyValue& right) {
        return left.storage_ == right.storage_;
    }

private:
    Storage storage_;
};

struct PropertyListError {
    std::string message;
    [[nodiscard]] const std::string& description() const { return message; }
};

// The binary property list of a dictionary. Fails for what the format cannot hold exactly:
// text or keys that are not well-formed UTF-8 or contain a NUL character, and dates more than
// about 68 years from 2001-01-01. Dates keep whole microseconds (the library's reader cannot
// tell a date in the last second before 2001 from one just after). The plaintext stays in
// wiping memory.
[[nodiscard]] Result<SecureBytes, PropertyListError> encodeBinaryPropertyList(const PropertyDictionary& root);

// A property list in binary or XML form. Fails for anything else, and for kinds the
// preferences do not hold (keyed-archive references).
[[nodiscard]] Result<PropertyValue, PropertyListError> decodePropertyList(std::span<const std::uint8_t> bytes);

}  // namespace rizi::vault
