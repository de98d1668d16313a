#include "vault/property_list.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/crypto.hpp"
#include "base/unicode.hpp"

namespace rizi::vault {
namespace {

struct NodeFree {
    void operator()(void* node) const noexcept { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeFree>;

// Strings, keys and iterators that libplist allocates with malloc.
struct MallocFree {
    void operator()(void* memory) const noexcept { std::free(memory); }
};
using MallocPointer = std::unique_ptr<char, MallocFree>;
using Iterator = std::unique_ptr<void, MallocFree>;

constexpr double kMicrosecondsPerSecond = 1'000'000.0;

PropertyListError encodingError(std::string message) {
    return PropertyListError{std::move(message)};
}

// libplist takes C strings: an inner NUL would cut the text short, and text that is not UTF-8
// would be mangled on its way to UTF-16. Both are refused rather than stored differently.
bool isStorableText(std::string_view text) {
    return text.find('\0') == std::string_view::npos && unicode::isWellFormedUtf8(text);
}

Result<Node, PropertyListError> makeNode(const PropertyValue& value);

Result<Node, PropertyListError> makeDictionary(const PropertyDictionary& dictionary) {
    Node node(plist_new_dict());
    for (const auto& [key, item] : dictionary) {
        if (!isStorableText(key)) return fail(encodingError("A preference key is not storable text."));
        auto child = makeNode(item);
        if (!child) return child;
        plist_dict_set_item(node.get(), key.c_str(), child->release());  // the dictionary owns it now
    }
    return node;
}

Result<Node, PropertyListError> makeNode(const PropertyValue& value) {
    const auto& storage = value.storage();
    if (const auto* text = std::get_if<std::string>(&storage)) {
        if (!isStorableText(*text)) return fail(encodingError("A preference value is not storable text."));
        return Node(plist_new_string(text->c_str()));
    }
    // The binary writer keeps every bit of a 64-bit integer; the reader gives them back unchanged.
    if (const auto* integer = std::get_if<std::int64_t>(&storage)) {
        return Node(plist_new_uint(static_cast<std::uint64_t>(*integer)));
    }
    if (const auto* real = std::get_if<double>(&storage)) return Node(plist_new_real(*real));
    if (const auto* truth = std::get_if<bool>(&storage)) return Node(plist_new_bool(*truth ? 1 : 0));
    if (const auto* data = std::get_if<PropertyData>(&storage)) {
        return Node(plist_new_data(reinterpret_cast<const char*>(data->data()), data->size()));
    }
    if (const auto* date = std::get_if<Date>(&storage)) {
        const double seconds = date->secondsSinceReferenceDate();
        double whole = std::floor(seconds);
        double micro = std::round((seconds - whole) * kMicrosecondsPerSecond);
        if (micro >= kMicrosecondsPerSecond) {
            whole += 1.0;
            micro = 0.0;
        }
        if (!std::isfinite(seconds) || whole < std::numeric_limits<std::int32_t>::min() ||
            whole > std::numeric_limits<std::int32_t>::max()) {
            return fail(encodingError("A preference date is too far from the present to be stored."));
        }
        return Node(plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>(micro)));
    }
    if (const auto* array = std::get_if<PropertyArray>(&storage)) {
        Node node(plist_new_array());
        for (const auto& item : *array) {
            auto child = makeNode(item);
            if (!child) return child;
            plist_array_append_item(node.get(), child->release());
        }
        return node;
    }
    return makeDictionary(std::get<PropertyDictionary>(storage));
}

Result<PropertyValue, PropertyListError> readNode(plist_t node, int depth);

constexpr int kMaximumDepth = 512;

Result<PropertyValue, PropertyListError> readDictionary(plist_t node, int depth) {
    PropertyDictionary dictionary;
    void* rawIterator = nullptr;
    plist_dict_new_iter(node, &rawIterator);
    Iterator iterator(rawIterator);
    for (;;) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator.get(), &rawKey, &item);
        MallocPointer key(rawKey);
        if (item == nullptr) break;
        if (key == nullptr) return fail(encodingError("The property list has a dictionary entry without a key."));
        auto value = readNode(item, depth + 1);
        if (!value) return value;
        dictionary.insert_or_assign(std::string(key.get()), std::move(value).value());
    }
    return PropertyValue(std::move(dictionary));
}

Result<PropertyValue, PropertyListError> readNode(plist_t node, int depth) {
    if (depth > kMaximumDepth) return fail(encodingError("The property list is nested too deeply."));
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t truth = 0;
            plist_get_bool_val(node, &truth);
            return PropertyValue(truth != 0);
        }
        case PLIST_UINT: {
            std::uint64_t integer = 0;
            plist_get_uint_val(node, &integer);
            return PropertyValue(static_cast<std::int64_t>(integer));
        }
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            return PropertyValue(real);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return PropertyValue(text == nullptr ? std::string() : std::string(text, length));
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
            return PropertyValue(bytes == nullptr ? PropertyData() : PropertyData(begin, begin + length));
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t micro = 0;
            plist_get_date_val(node, &seconds, &micro);
            // The reader truncates toward zero and hands back the fraction without its sign, so a
            // date before 2001 is whole seconds minus the fraction.
            const double fraction = std::abs(micro) / kMicrosecondsPerSecond;
            const double total = seconds < 0 ? seconds - fraction : seconds + fraction;
            return PropertyValue(Date::fromReferenceSeconds(total));
        }
        case PLIST_ARRAY: {
            PropertyArray array;
            const std::uint32_t count = plist_array_get_size(node);
            array.reserve(count);
            for (std::uint32_t index = 0; index < count; ++index) {
                auto item = readNode(plist_array_get_item(node, index), depth + 1);
                if (!item) return item;
                array.push_back(std::move(item).value());
            }
            return PropertyValue(std::move(array));
        }
        case PLIST_DICT:
            return readDictionary(node, depth);
        default:
            return fail(encodingError("The property list holds a value of a kind the preferences do not keep."));
    }
}

// libplist aborts the process (an assertion in plist_get_key_val) when a dictionary key of a
// binary list holds a NUL character. The preferences never hold such text (the encoder refuses
// it), so a binary list with a NUL inside any of its text objects is refused before the library
// reads it. Objects whose bounds do not fit are left to the library, which refuses them. Counts
// of NUL bytes and NUL code units up to each position make every object's check constant time,
// however the objects overlap.
bool binaryListTextHoldsNul(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kMagic = "bplist00";
    constexpr std::size_t kTrailerSize = 32;
    if (bytes.size() < kMagic.size() + kTrailerSize || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        return false;
    }
    const std::size_t end = bytes.size() - kTrailerSize;  // objects and offset table lie before the trailer
    const auto bigEndian = [&](std::uint64_t at, std::uint64_t width) -> std::optional<std::uint64_t> {
        if (width == 0 || width > 8 || at > bytes.size() || width > bytes.size() - at) return std::nullopt;
        std::uint64_t value = 0;
        for (std::uint64_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
        return value;
    };
    const std::uint64_t offsetSize = bytes[end + 6];
    const auto count = bigEndian(end + 8, 8);
    const auto table = bigEndian(end + 24, 8);
    if (!count || !table || offsetSize == 0 || offsetSize > 8 || *table > end || *count > (end - *table) / offsetSize) {
        return false;
    }

    // nulBytes[i]: NUL bytes before i; nulUnits[i]: NUL code units (two NUL bytes) starting at
    // i - 2, i - 4, ... down to i's parity.
    std::vector<std::uint64_t> nulBytes(end + 1, 0);
    std::vector<std::uint64_t> nulUnits(end + 2, 0);
    for (std::size_t i = 0; i < end; ++i) {
        nulBytes[i + 1] = nulBytes[i] + (bytes[i] == 0 ? 1 : 0);
        nulUnits[i + 2] = nulUnits[i] + (i + 1 < end && bytes[i] == 0 && bytes[i + 1] == 0 ? 1 : 0);
    }
    for (std::uint64_t index = 0; index < *count; ++index) {
        const auto offset = bigEndian(*table + index * offsetSize, offsetSize);
        if (!offset || *offset >= end) continue;
        const unsigned kind = bytes[*offset] >> 4;  // 5: ASCII, 6: UTF-16, 7: UTF-8 text
        if (kind < 0x5 || kind > 0x7) continue;
        std::uint64_t length = bytes[*offset] & 0x0F;
        std::uint64_t start = *offset + 1;
        if (length == 0x0F) {  // the length follows as an integer object: 0x1N and 2^N bytes
            if (start >= end || (bytes[start] >> 4) != 0x1) continue;
            const std::uint64_t width = std::uint64_t{1} << (bytes[start] & 0x07);
            const auto value = bigEndian(start + 1, width);
            if (!value) continue;
            length = *value;
            start += 1 + width;
        }
        const std::uint64_t unit = kind == 0x6 ? 2 : 1;
        if (start > end || length > (end - start) / unit) continue;
        const bool holdsNul =
            kind == 0x6 ? nulUnits[start + 2 * length] != nulUnits[start] : nulBytes[start + length] != nulBytes[start];
        if (holdsNul) return true;
    }
    return false;
}

}  // namespace

Result<SecureBytes, PropertyListError> encodeBinaryPropertyList(const PropertyDictionary& root) {
    auto node = makeDictionary(root);
    if (!node) return fail(std::move(node).error());
    // plist_to_bin writes nothing unless the out pointer starts empty.
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node->get(), &raw, &length);
    if (raw == nullptr) return fail(encodingError("The preferences could not be encoded."));
    auto* begin = reinterpret_cast<std::uint8_t*>(raw);
    SecureBytes encoded(std::span<const std::uint8_t>(begin, length));
    crypto::wipe(std::span<std::uint8_t>(begin, length));
    plist_to_bin_free(raw);
    return encoded;
}

Result<PropertyValue, PropertyListError> decodePropertyList(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return fail(encodingError("The data is not a property list."));
    }
    if (binaryListTextHoldsNul(bytes)) {
        return fail(encodingError("The property list holds text with a NUL character."));
    }
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &raw);
    Node root(raw);
    if (root == nullptr) return fail(encodingError("The data is not a property list."));
    return readNode(root.get(), 0);
}

}  // namespace rizi::vault
