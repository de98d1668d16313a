#include "vault/property_list.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace rizi::vault {
namespace {

// A binary property list of one dictionary {key: 7}, the key's text object given as its raw
// bytes (marker and content), with one-byte offsets and references.
std::vector<std::uint8_t> dictionaryWithKey(std::vector<std::uint8_t> keyObject) {
    std::vector<std::uint8_t> list = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint8_t> offsets;
    const std::vector<std::vector<std::uint8_t>> objects = {{0xD1, 1, 2}, std::move(keyObject), {0x10, 7}};
    for (const auto& object : objects) {
        offsets.push_back(static_cast<std::uint8_t>(list.size()));
        list.insert(list.end(), object.begin(), object.end());
    }
    const auto table = static_cast<std::uint8_t>(list.size());
    list.insert(list.end(), offsets.begin(), offsets.end());
    const std::vector<std::uint8_t> trailer = {0, 0, 0, 0, 0, 0, 1, 1,  // unused, offset and reference sizes
                                               0, 0, 0, 0, 0, 0, 0, 3,  // objects
                                               0, 0, 0, 0, 0, 0, 0, 0,  // top object
                                               0, 0, 0, 0, 0, 0, 0, table};
    list.insert(list.end(), trailer.begin(), trailer.end());
    return list;
}

// libplist aborts the process when it reads a UTF-16 key holding a NUL, and cuts an ASCII one
// short; such a list is refused before it reads either.
TEST(PropertyListTest, BinaryDictionaryKeyHoldingNulIsRefusedNotFatal) {
    const std::vector<std::uint8_t> keys[] = {
        {0x53, 'a', 0, 'b'},              // ASCII
        {0x62, 0, 'a', 0, 0},             // UTF-16
        {0x5F, 0x10, 0x03, 'a', 0, 'b'},  // ASCII with its length as an integer object
    };
    for (const auto& key : keys) {
        const auto decoded = decodePropertyList(dictionaryWithKey(key));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().description(), "The property list holds text with a NUL character.");
    }
}

TEST(PropertyListTest, BinaryDictionaryReadsItsKeys) {
    const std::vector<std::uint8_t> keys[] = {{0x53, 'a', 'b', 'c'}, {0x62, 0, 'a', 0x01, 0x00}};
    const std::string expected[] = {"abc", "a\xC4\x80"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const auto decoded = decodePropertyList(dictionaryWithKey(keys[i]));
        ASSERT_TRUE(decoded) << decoded.error().description();
        const auto* dictionary = decoded->get<PropertyDictionary>();
        ASSERT_NE(dictionary, nullptr);
        EXPECT_EQ(*dictionary, (PropertyDictionary{{expected[i], PropertyValue(7)}}));
    }
}

}  // namespace
}  // namespace rizi::vault
