#pragma once

// The tint of a tile's header band, stored in a layout by its case name.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rizi::model {

enum class SessionHeaderTint { clear, red, orange, yellow, green, blue, purple };

// Every tint, in the order the menus offer them.
inline constexpr std::array<SessionHeaderTint, 7> kAllSessionHeaderTints = {
    SessionHeaderTint::clear, SessionHeaderTint::red,  SessionHeaderTint::orange, SessionHeaderTint::yellow,
    SessionHeaderTint::green, SessionHeaderTint::blue, SessionHeaderTint::purple};

// The case name: "clear", "red", …
[[nodiscard]] std::string_view rawValue(SessionHeaderTint tint);
// The case name as the colour pickers show it: "Clear", "Red", …
[[nodiscard]] std::string sessionHeaderTintTitle(SessionHeaderTint tint);
// Exactly a case name; none for anything else.
[[nodiscard]] std::optional<SessionHeaderTint> sessionHeaderTintFromRawValue(std::string_view raw);
// How a stored layout reads a tint: a case name, or one of the older names ("teal" green, "amber"
// orange, "rose" red, "violet" purple); anything else is clear, never an error.
[[nodiscard]] SessionHeaderTint readStoredSessionHeaderTint(std::string_view stored);

}  // namespace rizi::model
