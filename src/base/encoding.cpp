/*
 * Turns bytes into Base64 or hexadecimal text and back. Both Base64 variants share one encoder and
 * one decoder and differ in the alphabet or lookup table handed to them. Encoding packs three
 * bytes into four six-bit characters. Decoding first removes padding where there is any, then maps
 * characters through a table built at compile time and refuses the whole text at the first
 * character or leftover bit that does not fit.
 */
#include "base/encoding.hpp"

#include <array>
#include <cstddef>

namespace rizi::encoding {
namespace {

// A character's position is its six-bit value, so the order matters to both encoding and decoding.
constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::int8_t kInvalid = -1;

using DecodeTable = std::array<std::int8_t, 256>;

constexpr DecodeTable makeDecodeTable(std::string_view alphabet) {
    DecodeTable table{};
    // Zero is the value of 'A', so unused entries need a marker of their own.
    table.fill(kInvalid);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        // The unsigned cast keeps bytes above 127 from becoming negative indexes.
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr DecodeTable kStandardTable = makeDecodeTable(kStandardAlphabet);
constexpr DecodeTable kUrlTable = makeDecodeTable(kUrlAlphabet);

std::string encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, bool padding) {
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out.push_back(alphabet[(group >> 18) & 0x3f]);
        out.push_back(alphabet[(group >> 12) & 0x3f]);
        out.push_back(alphabet[(group >> 6) & 0x3f]);
        out.push_back(alphabet[group & 0x3f]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return out;
    // One or two bytes are left, and the missing ones count as zero bits. The bytes 0x4D 0x61 make
    // the group 0x4D6100, whose first three six-bit values 19, 22 and 4 give "TWE", plus one '='
    // when padded.
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(alphabet[(group >> 18) & 0x3f]);
    out.push_back(alphabet[(group >> 12) & 0x3f]);
    if (rest == 2) out.push_back(alphabet[(group >> 6) & 0x3f]);
    if (padding) out.append(3 - rest, '=');
    return out;
}

// Decodes unpadded characters. A lone final character cannot carry a whole byte, and the bits a
// short final group leaves over must be zero, or two texts would decode to the same bytes.
std::optional<std::vector<std::uint8_t>> decodeBody(std::string_view body, const DecodeTable& table) {
    if (body.size() % 4 == 1) return std::nullopt;
    std::vector<std::uint8_t> out;
    // Three bytes for each full group, and at most two more from a short one.
    out.reserve(body.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    std::size_t filled = 0;
    for (const char c : body) {
        const std::int8_t value = table[static_cast<unsigned char>(c)];
        if (value == kInvalid) return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++filled == 4) {
            // The casts keep the low eight bits, so the 24-bit group comes out one byte at a time.
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            filled = 0;
        }
    }
    if (filled == 2) {
        // Two characters hold 12 bits: one byte and four spare bits.
        if ((group & 0x0f) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (filled == 3) {
        // Three characters hold 18 bits: two bytes and two spare bits. "TWE" ends in value 4 and
        // passes, giving 0x4D 0x61; "TWF" ends in 5, whose low bit is set, and is refused.
        if ((group & 0x03) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(group >> 10));
        out.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return out;
}

// Strips the padding of a padded text: a multiple of four characters ending in at most two '='.
std::optional<std::string_view> stripPadding(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pads = 0;
    // Stopping at two leaves a third '=' in the body: "A===" becomes "A=", which decodeBody
    // refuses. Empty text stays empty and decodes to no bytes.
    while (pads < 2 && !text.empty() && text.back() == '=') {
        text.remove_suffix(1);
        ++pads;
    }
    return text;
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    return encode(bytes, kStandardAlphabet, true);
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    const auto body = stripPadding(text);
    if (!body) return std::nullopt;
    // Any '=' left in the body is rejected by the alphabet table.
    return decodeBody(*body, kStandardTable);
}

std::string base64UrlEncode(std::span<const std::uint8_t> bytes, bool padding) {
    return encode(bytes, kUrlAlphabet, padding);
}

std::optional<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text) {
    // Without '=' the length need not be a multiple of four. One '=' anywhere makes complete
    // padding a requirement.
    if (text.find('=') == std::string_view::npos) return decodeBody(text, kUrlTable);
    const auto body = stripPadding(text);
    if (!body) return std::nullopt;
    return decodeBody(*body, kUrlTable);
}

std::string hexEncode(std::span<const std::uint8_t> bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0x0f]);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text) {
    // An even length also keeps text[i + 1] in range below.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        // Tested before shifting, since -1 marks a character that is no digit.
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    return out;
}

}  // namespace rizi::encoding
