/*
 * Turns header tints into stored names and titles and back, all from one table, so the two
 * directions cannot disagree. Reading a stored layout tries that table first, then the older
 * names, then settles for clear.
 */
#include "model/session_header_tint.hpp"

#include <utility>

namespace rizi::model {
namespace {

// A new tint needs a row here and a higher count; without a row rawValue would store it as
// "clear".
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
    return "clear";
}

std::string sessionHeaderTintTitle(SessionHeaderTint tint) {
    std::string title(rawValue(tint));
    // The case names are plain ASCII.
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
}

// Case counts: "red" gives a tint, "Red" gives none.
std::optional<SessionHeaderTint> sessionHeaderTintFromRawValue(std::string_view raw) {
    for (const auto& [value, name] : kSessionHeaderTintNames) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

SessionHeaderTint readStoredSessionHeaderTint(std::string_view stored) {
    if (const auto tint = sessionHeaderTintFromRawValue(stored)) return *tint;
    // The older names are only read; rawValue never writes them back.
    if (stored == "teal") return SessionHeaderTint::green;
    if (stored == "amber") return SessionHeaderTint::orange;
    if (stored == "rose") return SessionHeaderTint::red;
    if (stored == "violet") return SessionHeaderTint::purple;
    return SessionHeaderTint::clear;
}

}  // namespace rizi::model
