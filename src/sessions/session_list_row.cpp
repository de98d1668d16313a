/*
 * Builds the options button's accessibility label, accessibility value and tooltip from a row's
 * values; the pending-suggestions flag alone picks the longer texts, and without it the value is
 * empty.
 */
#include "sessions/session_list_row.hpp"

namespace rizi::sessions {

std::string optionsAccessibilityLabel(const SessionListRow& row) {
    return "Options for " + row.title;
}

std::string optionsAccessibilityValue(const SessionListRow& row) {
    return row.hasPendingFactSuggestions ? "Client fact suggestions awaiting review" : "";
}

std::string optionsTooltip(const SessionListRow& row) {
    return row.hasPendingFactSuggestions ? "Session options \u2014 client fact suggestions awaiting review"
                                         : "Session options";
}

}  // namespace rizi::sessions
