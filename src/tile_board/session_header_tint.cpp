/*
 * Converts header tints between the enumeration, their raw names, a display title and a colour.
 * One name table serves both directions, so writing a tint and reading it back gives the same
 * tint. Reading stored text is more lenient than the plain lookup: it also accepts four other
 * names and falls back to clear.
 */
#include "tile_board/session_header_tint.hpp"

#include <utility>

namespace rizi::tile_board {
namespace {

// The array's size is fixed, so a new tint needs the count raised as well as a row here and a case
// in `sessionHeaderTintColor`.
constexpr std::array<std::pair<SessionHeaderTint, std::string_view>, 7> kSessionHeaderTintNames = {{
    {SessionHeaderTint::clear, "clear"},
    {SessionHeaderTint::red, "red"},
    {SessionHeaderTint::orange, "orange"},
    {SessionHeaderTint::yellow, "yellow"},
    {SessionHeaderTint::green, "green"},
    {SessionHeaderTint::blue, "blue"},
    {SessionHeaderTint::purple, "purple"},
}};

}  // namespace

std::string_view rawValue(SessionHeaderTint tint) {
    for (const auto& [value, name] : kSessionHeaderTintNames) {
        if (value == tint) return name;
    }
    // Reached only for a value with no row in the table.
    return "clear";
}

std::string sessionHeaderTintTitle(SessionHeaderTint tint) {
    std::string title(rawValue(tint));
    // The case names are plain ASCII.
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
}

// The match is exact: "red" is found, "Red" is not.
std::optional<SessionHeaderTint> sessionHeaderTintFromRawValue(std::string_view raw) {
    for (const auto& [value, name] : kSessionHeaderTintNames) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

// Current names are tried first, then the four others: "violet" reads as purple, and writing that
// tint gives "purple". Empty or unknown text reads as clear, so a caller that must tell unknown
// text from a stored "clear" needs `sessionHeaderTintFromRawValue`.
SessionHeaderTint readStoredSessionHeaderTint(std::string_view stored) {
    if (const auto tint = sessionHeaderTintFromRawValue(stored)) return *tint;
    if (stored == "teal") return SessionHeaderTint::green;
    if (stored == "amber") return SessionHeaderTint::orange;
    if (stored == "rose") return SessionHeaderTint::red;
    if (stored == "violet") return SessionHeaderTint::purple;
    return SessionHeaderTint::clear;
}

std::optional<ui_kit::Rgba> sessionHeaderTintColor(SessionHeaderTint tint) {
    // Without a default label, compilers can warn when a tint has no case; the return after the
    // switch covers values outside the enumeration.
    switch (tint) {
        case SessionHeaderTint::clear:
            return std::nullopt;
        case SessionHeaderTint::red:
            return ui_kit::Rgba{0.78, 0.28, 0.27, 1.0};
        case SessionHeaderTint::orange:
            return ui_kit::Rgba{0.86, 0.49, 0.22, 1.0};
        case SessionHeaderTint::yellow:
            return ui_kit::Rgba{0.90, 0.72, 0.23, 1.0};
        case SessionHeaderTint::green:
            return ui_kit::Rgba{0.30, 0.59, 0.41, 1.0};
        case SessionHeaderTint::blue:
            return ui_kit::Rgba{0.32, 0.52, 0.76, 1.0};
        case SessionHeaderTint::purple:
            return ui_kit::Rgba{0.56, 0.40, 0.72, 1.0};
    }
    return std::nullopt;
}

}  // namespace rizi::tile_board
