#pragma once

// Text forms of bytes: Base64 (RFC 4648, standard and URL alphabets) and hexadecimal.
// Decoders are strict: they accept exactly one spelling of each byte string (apart from
// hex letter case and optional URL padding) and return nothing for anything else.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rizi::encoding {

// The bytes of a text, without copying.
[[nodiscard]] inline std::span<const std::uint8_t> asBytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Standard alphabet, always padded.
[[nodiscard]] std::string base64Encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] inline std::string base64Encode(std::string_view text) {
    return base64Encode(asBytes(text));
}
// Standard alphabet with padding required; no whitespace, no URL characters, and the unused
// low bits of the last character must be zero.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

// URL alphabet ('-' and '_'), unpadded unless asked.
[[nodiscard]] std::string base64UrlEncode(std::span<const std::uint8_t> bytes, bool padding = false);
[[nodiscard]] inline std::string base64UrlEncode(std::string_view text, bool padding = false) {
    return base64UrlEncode(asBytes(text), padding);
}
// URL alphabet, with complete padding or none at all.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64UrlDecode(std::string_view text);

[[nodiscard]] std::string hexEncode(std::span<const std::uint8_t> bytes, bool upper = false);
[[nodiscard]] inline std::string hexEncode(std::string_view text, bool upper = false) {
    return hexEncode(asBytes(text), upper);
}
// Either letter case; an even number of digits and nothing else.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> hexDecode(std::string_view text);
// 0 to 15 for a hexadecimal digit of either case, else -1.
[[nodiscard]] int hexDigitValue(char c);

}  // namespace rizi::encoding
