/*
 * Splits one raw reply line at its first colon into a lower-case name and a trimmed value, and
 * gives nothing as soon as a check fails. The checks run on views of the caller's bytes, so only
 * an accepted line is copied.
 */
#include "base/http_header_line.hpp"

#include <algorithm>

namespace rizi::http {
namespace {

bool isTokenCharacter(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Visible characters, blanks and bytes above ASCII (obsolete but allowed text); no controls.
bool isValueCharacter(unsigned char c) {
    // The unsigned parameter matters: where char is signed, bytes from 0x80 up would be negative
    // and fail the lower bound.
    return c == '\t' || (c >= 0x20 && c != 0x7f);
}

}  // namespace

bool isStatusLine(std::string_view line) {
    return line.starts_with("HTTP/");
}

std::optional<HeaderLine> parseHeaderLine(std::string_view line) {
    // Only one line end is taken off, so a further CR stays in the value and is refused as a
    // control character.
    if (line.ends_with("\r\n")) {
        line.remove_suffix(2);
    } else if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.empty() || isStatusLine(line)) return std::nullopt;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    // "Host : a" fails here on the blank before the colon, and " a: b" on its leading one.
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return isTokenCharacter(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    std::string_view value = line.substr(colon + 1);
    if (!std::all_of(value.begin(), value.end(),
                     [](char c) { return isValueCharacter(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
    return HeaderLine{lowercaseASCII(name), std::string(value)};
}

std::string lowercaseASCII(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

}  // namespace rizi::http
