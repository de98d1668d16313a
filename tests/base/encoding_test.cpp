/*
 * Checks the base64, URL-safe base64 and hex codecs with fixed pairs, round trips and lists of
 * malformed text. A decoder's result is an optional, so an accepted text is compared directly with
 * the expected bytes and a refused one is recognised by having no value. Decoding to zero bytes is
 * therefore a success, distinct from a refusal. The encoders are handed both byte vectors and
 * text. The tests share two small helpers and a constant table but no changing state, so their
 * order does not matter.
 */
#include "base/encoding.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace rizi::encoding {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The braces choose the vector's range constructor, so the view's length decides how much is
// copied and a NUL inside would be kept.
Bytes bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

struct Base64Vector {
    std::string_view plain;
    std::string_view encoded;
};

// RFC 4648 section 10.
constexpr Base64Vector kRfc4648Vectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(EncodingBase64Test, MatchesRfc4648InBothAlphabets) {
    for (const auto& vector : kRfc4648Vectors) {
        SCOPED_TRACE(vector.plain);
        // "fo" is 16 bits; three characters carry 18, so the last two bits are zero and one '='
        // fills the group of four.
        EXPECT_EQ(base64Encode(vector.plain), vector.encoded);
        EXPECT_EQ(base64Decode(vector.encoded), bytesOf(vector.plain));

        // These texts use no '+' or '/', so the URL form differs only by padding.
        std::string_view unpadded = vector.encoded;
        while (!unpadded.empty() && unpadded.back() == '=') unpadded.remove_suffix(1);
        EXPECT_EQ(base64UrlEncode(vector.plain), unpadded);
        EXPECT_EQ(base64UrlEncode(vector.plain, true), vector.encoded);
        // One decoder has to take both spellings, so the trimmed and the padded text must give the
        // same bytes.
        EXPECT_EQ(base64UrlDecode(unpadded), bytesOf(vector.plain));
        EXPECT_EQ(base64UrlDecode(vector.encoded), bytesOf(vector.plain));
    }
}

TEST(EncodingBase64Test, AlphabetsKeepTheirOwnLastTwoCharacters) {
    // The bits 11111011 11111111 split into 62, 63 and 60 (1111 with two zero bits added). 62 and
    // 63 are the two places where the alphabets differ; 60 is '8' in both.
    const Bytes bytes{0xfb, 0xff};
    EXPECT_EQ(base64Encode(bytes), "+/8=");
    EXPECT_EQ(base64UrlEncode(bytes), "-_8");
    EXPECT_EQ(base64UrlEncode(bytes, true), "-_8=");
    EXPECT_EQ(base64Decode("+/8="), bytes);
    EXPECT_EQ(base64UrlDecode("-_8"), bytes);
    EXPECT_EQ(base64UrlDecode("-_8="), bytes);
    EXPECT_FALSE(base64Decode("-_8=").has_value());
    EXPECT_FALSE(base64UrlDecode("+/8").has_value());
}

TEST(EncodingBase64Test, EveryByteValueAndLengthRoundTrips) {
    Bytes bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(255 - value));
    for (std::size_t length = 0; length <= 5; ++length) {
        // Takes the last 250 to 255 bytes. Those lengths leave 1, 2, 0, 1, 2, 0 when divided by
        // three, so each padding form comes up twice.
        const Bytes slice(bytes.end() - static_cast<std::ptrdiff_t>(length + 250), bytes.end());
        EXPECT_EQ(base64Decode(base64Encode(slice)), slice) << length;
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(slice)), slice) << length;
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(slice, true)), slice) << length;
    }
}

TEST(EncodingBase64Test, StandardDecodingIsStrict) {
    // The last entry states its length because the literal alone would end at the NUL and become
    // "Zm". In "Zh==" the 'h' is 33, binary 100001: its upper two bits finish the byte and the
    // lowest of the four unused bits is set.
    constexpr std::string_view kRejected[] = {
        "Zg",          // padding is required
        "Zg=",         // incomplete padding
        "Zg===",       // too much padding
        "Z===",        // a lone character cannot carry a byte
        "Zm9v====",    // padding after a full group
        "=Zm9",        // padding in front
        "Zm=v",        // padding inside
        "Zm9v\r\nYg",  // whitespace
        " Zm9",        //
        "Zm 9",        //
        "Zm9\t",       //
        "Zh==",        // unused bits set: "Zg==" is the only spelling of "f"
        "Zm9=",        // likewise for "fo"
        "Zm9v_A==",    // URL alphabet
        "Zm\xc3\xa9",  // not ASCII
        std::string_view("Zm\0v", 4),
    };
    for (const auto text : kRejected) {
        EXPECT_FALSE(base64Decode(text).has_value()) << '"' << text << '"';
    }
}

TEST(EncodingBase64Test, UrlDecodingTakesFullPaddingOrNone) {
    // "Zm9" has a valid length but '9' is 61, binary 111101, which sets an unused bit; '8' is 60,
    // binary 111100, so "Zm8" is accepted below.
    constexpr std::string_view kRejected[] = {"Zg=", "Zg===", "Z", "Zh", "Zm9", "Zm9v=", "Zm+v", "Zm 9"};
    for (const auto text : kRejected) {
        EXPECT_FALSE(base64UrlDecode(text).has_value()) << '"' << text << '"';
    }
    EXPECT_EQ(base64UrlDecode("Zm8"), bytesOf("fo"));
    EXPECT_EQ(base64UrlDecode("Zm8="), bytesOf("fo"));
}

TEST(EncodingHexTest, EncodesEitherCaseAndDecodesBoth) {
    const Bytes bytes{0x00, 0x01, 0xab, 0xcd, 0xef, 0xff};
    EXPECT_EQ(hexEncode(bytes), "0001abcdefff");
    EXPECT_EQ(hexEncode(bytes, true), "0001ABCDEFFF");
    EXPECT_EQ(hexEncode(std::string_view("Hi")), "4869");
    EXPECT_EQ(hexDecode("0001abcdefff"), bytes);
    EXPECT_EQ(hexDecode("0001ABCDEFFF"), bytes);
    EXPECT_EQ(hexDecode("0001aBcDeFfF"), bytes);
    // No digits is an even number of digits, so the result holds an empty vector.
    EXPECT_EQ(hexDecode(""), Bytes{});

    Bytes all;
    for (int value = 0; value < 256; ++value) all.push_back(static_cast<std::uint8_t>(value));
    EXPECT_EQ(hexDecode(hexEncode(all)), all);
    EXPECT_EQ(hexDecode(hexEncode(all, true)), all);
}

TEST(EncodingHexTest, RejectsOddLengthsAndForeignCharacters) {
    // 'g' and ':' come directly after 'f' and '9', which catches a range check that is off by one.
    // "0x00" and "-1" have even lengths, so their characters must be the reason for refusal.
    constexpr std::string_view kRejected[] = {"0", "abc", "0g", "g0", " 00", "00 ", "0x00", "-1", "0:", "\xff\xff"};
    for (const auto text : kRejected) {
        EXPECT_FALSE(hexDecode(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace rizi::encoding
