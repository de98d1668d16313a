/*
 * Pins down the text and byte forms of Uuid: which strings parse, how bytes are written back, and
 * which bits a random value must carry. One fixed byte array and its text stand for each other, so
 * parsing and writing are checked against the same value.
 */
#include "base/uuid.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <unordered_set>

namespace rizi {
namespace {

constexpr Uuid::Bytes kBytes{0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x42, 0xd3,
                             0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};

TEST(UuidTest, ParsesEitherCaseAndWritesUpperCase) {
    // The third text mixes cases inside one value, so case is accepted digit by digit.
    for (const std::string_view text : {"123e4567-e89b-42d3-a456-426614174000", "123E4567-E89B-42D3-A456-426614174000",
                                        "123e4567-E89b-42D3-a456-426614174000"}) {
        const auto uuid = Uuid::parse(text);
        ASSERT_TRUE(uuid.has_value()) << text;
        EXPECT_EQ(uuid->bytes(), kBytes) << text;
    }
    const Uuid uuid(kBytes);
    EXPECT_EQ(uuid.toString(), "123E4567-E89B-42D3-A456-426614174000");
    EXPECT_EQ(uuid.toLowerString(), "123e4567-e89b-42d3-a456-426614174000");
    // parse returns an optional; an empty one compares unequal to a Uuid, so a failed parse fails
    // here without a dereference.
    EXPECT_EQ(Uuid::parse(uuid.toString()), uuid);
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid::parse("00000000-0000-0000-0000-000000000000"), Uuid());
}

TEST(UuidTest, RejectsAnythingButTheCanonicalForm) {
    // Most entries keep the full 36 characters, so a length check alone would let them through.
    constexpr std::string_view kRejected[] = {
        "",
        "123e4567-e89b-42d3-a456-42661417400",    // one short
        "123e4567-e89b-42d3-a456-4266141740000",  // one long
        "123e4567e89b42d3a456426614174000",       // no dashes
        "123e4567-e89b42d3-a456-426614174000-",   // dash moved to the end
        "123e456-7e89b-42d3-a456-426614174000",   // dash one place early
        "123e4567_e89b-42d3-a456-426614174000",   // wrong separator
        "123e4567-e89b-42d3-a456-42661417400g",   // not hex
        "123e4567-e89b-42d3-a456-42661417400 ",   // trailing space
        " 23e4567-e89b-42d3-a456-426614174000",   // leading space
        "{23e4567-e89b-42d3-a456-426614174000",   // brace
        "+23e4567-e89b-42d3-a456-426614174000",   // sign
    };
    for (const auto text : kRejected) {
        EXPECT_FALSE(Uuid::parse(text).has_value()) << '"' << text << '"';
    }
}

TEST(UuidTest, RandomIsVersionFourRfcVariantAndUnique) {
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 64; ++i) {
        const Uuid uuid = Uuid::random();
        // The high half of byte 6 is the version: 0x42 shifted right by 4 gives 4. It is also text
        // index 14, after 8 digits, a dash, 4 digits and a dash.
        EXPECT_EQ(uuid.bytes()[6] >> 4, 0x4);
        EXPECT_EQ(uuid.bytes()[8] >> 6, 0b10);
        EXPECT_EQ(uuid.toString()[14], '4');
        EXPECT_EQ(Uuid::parse(uuid.toString()), uuid);
        // insert reports false in second for a value already in the set.
        EXPECT_TRUE(seen.insert(uuid).second);
    }
}

}  // namespace
}  // namespace rizi
