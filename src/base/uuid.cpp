/*
 * Makes, reads, writes and hashes 16-byte identifiers. random fills the bytes and then stamps the
 * version and variant bits, parse turns text into bytes, and both text forms come from one
 * formatter that is given a different digit table. Since parse takes either case, identifiers from
 * outside are best compared as Uuid values, not as text.
 */
#include "base/uuid.hpp"

#include <cstring>

#include "base/crypto.hpp"

namespace rizi {
namespace {

constexpr std::size_t kTextLength = 36;

constexpr bool isDashPosition(std::size_t index) {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string format(const Uuid::Bytes& bytes, const char* digits) {
    std::string text;
    text.reserve(kTextLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A dash before bytes 4, 6, 8 and 10 lands at text positions 8, 13, 18 and 23, the ones
        // isDashPosition names.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

}  // namespace

Uuid Uuid::random() {
    Bytes bytes{};
    crypto::fillRandom(bytes);
    // The low bits stay random and the high ones are fixed: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != kTextLength) return std::nullopt;
    Bytes bytes{};
    std::size_t byteIndex = 0;
    for (std::size_t i = 0; i < kTextLength;) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // The groups between dashes have even lengths, so digits can be read in pairs; the last
        // pair is at 34 and 35, still inside the text.
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isDashPosition(i + 1)) return std::nullopt;
        bytes[byteIndex++] = static_cast<std::uint8_t>((high << 4) | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    return format(bytes_, "0123456789ABCDEF");
}

std::string Uuid::toLowerString() const {
    return format(bytes_, "0123456789abcdef");
}

bool Uuid::isNil() const {
    return *this == Uuid();
}

}  // namespace rizi

std::size_t std::hash<rizi::Uuid>::operator()(const rizi::Uuid& uuid) const noexcept {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    // memcpy reads each half whatever the alignment of the byte array. The value depends on the
    // machine's byte order, so it must not be stored. Multiplying one half keeps two equal halves
    // from cancelling to 0.
    std::memcpy(&high, uuid.bytes().data(), 8);
    std::memcpy(&low, uuid.bytes().data() + 8, 8);
    return static_cast<std::size_t>(high ^ (low * 0x9e3779b97f4a7c15ULL));
}
