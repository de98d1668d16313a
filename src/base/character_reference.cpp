/*
 * Turns the inside of a character reference into UTF-8 text. A body that starts with '#' and has
 * more after it is read as a hex or decimal number and encoded; anything else is looked up as a
 * name in a fixed table. Either path gives nothing for a body it cannot read.
 */
#include "base/character_reference.hpp"

#include <cstdint>
#include <map>

#include "base/unicode.hpp"

namespace rizi {
namespace {

std::optional<std::string_view> namedReference(std::string_view name) {
    static const std::map<std::string_view, std::string_view> kReferences = {
        {"amp", "&"},         {"lt", "<"},          {"gt", ">"},          {"quot", "\""},       {"apos", "'"},
        {"nbsp", "\u00A0"},   {"copy", "\u00A9"},   {"reg", "\u00AE"},    {"trade", "\u2122"},  {"hellip", "\u2026"},
        {"mdash", "\u2014"},  {"ndash", "\u2013"},  {"lsquo", "\u2018"},  {"rsquo", "\u2019"},  {"ldquo", "\u201C"},
        {"rdquo", "\u201D"},  {"laquo", "\u00AB"},  {"raquo", "\u00BB"},  {"bull", "\u2022"},   {"middot", "\u00B7"},
        {"times", "\u00D7"},  {"divide", "\u00F7"}, {"deg", "\u00B0"},    {"euro", "\u20AC"},   {"pound", "\u00A3"},
        {"sect", "\u00A7"},   {"para", "\u00B6"},   {"shy", "\u00AD"},    {"auml", "\u00E4"},   {"ouml", "\u00F6"},
        {"uuml", "\u00FC"},   {"Auml", "\u00C4"},   {"Ouml", "\u00D6"},   {"Uuml", "\u00DC"},   {"szlig", "\u00DF"},
        {"eacute", "\u00E9"}, {"egrave", "\u00E8"}, {"agrave", "\u00E0"}, {"ccedil", "\u00E7"}, {"rarr", "\u2192"},
        {"larr", "\u2190"},
    };
    // Names match exactly, case included: "auml" and "Auml" are separate entries, and "AMP" is not
    // found.
    const auto found = kReferences.find(name);
    if (found == kReferences.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace

std::optional<std::string> decodeCharacterReference(std::string_view body) {
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        // The limits keep value far from 32-bit overflow: six hex digits reach 16,777,215 and
        // seven decimal ones 9,999,999. Leading zeros count, so "#00000065" is refused.
        if (digits.empty() || digits.size() > (hex ? 6U : 7U)) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (char c : digits) {
            // Stays -1 for a character that is no digit in this base, such as 'a' in a decimal
            // reference, which voids the whole reference.
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            if (digit < 0) {
                return std::nullopt;
            }
            // For "#x20AC" value goes 2, 32, 522, 8364, which is U+20AC, the euro sign.
            value = value * (hex ? 16U : 10U) + static_cast<std::uint32_t>(digit);
        }
        if (value == 0 || value > 0x10FFFF) {
            value = unicode::kReplacementCharacter;
        }
        std::string text;
        unicode::appendUtf8(text, static_cast<char32_t>(value));
        return text;
    }
    const auto named = namedReference(body);
    if (!named) {
        return std::nullopt;
    }
    return std::string(*named);
}

}  // namespace rizi
