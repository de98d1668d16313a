#pragma once

// The values of one session's row in the session lists and the texts the row shows about them.
// The menu actions ("Rename", "Delete") are the caller's and take no part in equality: a row
// whose values are unchanged is not rebuilt when the list refreshes.

#include <optional>
#include <string>
#include <string_view>

#include "base/date.hpp"

namespace rizi::sessions {

struct SessionListRow {
    // Identity of the session record shown, compared by address only: two records with equal
    // titles and dates still make two rows.
    const void* modelIdentity = nullptr;
    std::string title;                      // shown verbatim
    std::optional<std::string> clientName;  // nothing hides the client line; empty shows an empty one
    Date date;
    bool active = false;  // recording now
    bool hasPendingFactSuggestions = false;

    friend bool operator==(const SessionListRow&, const SessionListRow&) = default;
};

// The mark after the title of a session that is recording (label and tooltip).
inline constexpr std::string_view kActiveSessionText = "Active session";
// The row's date: abbreviated month, day, year, the locale's hour (with its AM/PM marker where it
// has one) and minute.
inline constexpr std::string_view kRowDateSkeleton = "yMMMdjmm";

// The options button: "Options for <title>".
[[nodiscard]] std::string optionsAccessibilityLabel(const SessionListRow& row);
[[nodiscard]] std::string optionsAccessibilityValue(const SessionListRow& row);
[[nodiscard]] std::string optionsTooltip(const SessionListRow& row);

}  // namespace rizi::sessions
