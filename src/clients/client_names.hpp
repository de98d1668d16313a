#pragma once

// How clients are named and listed: the search words of a text, the name shown for a client
// (initials while names are hidden), and the order of sessions in every session list.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/uuid.hpp"

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::clients {

// The notebook preference that shows client names as initials everywhere (false when none is
// stored or it is not a truth value).
inline constexpr std::string_view kHideClientNamesKey = "privacy.hideClientNames";

// Shown for a client whose name is blank, whether names are hidden or not.
inline constexpr std::string_view kUnnamedClientText = "Unnamed client";

// The maximal runs of characters without Unicode white space (line breaks, tabs and no-break
// spaces included), in order; none for blank text.
[[nodiscard]] std::vector<std::string> searchWords(std::string_view text);

// The stored name trimmed, or "Unnamed client" when blank. With `hideNames` the first
// user-perceived character of each word, as typed, joined by single spaces: "Ada Lovelace"
// shows as "A L".
[[nodiscard]] std::string clientDisplayName(std::string_view name, bool hideNames);

// The session lists' order: the later creation date first; equal dates by the identifiers'
// upper-case text, ascending.
[[nodiscard]] bool sessionPrecedes(Date aCreated, const Uuid& aID, Date bCreated, const Uuid& bID);
[[nodiscard]] bool sessionPrecedes(const model::TranscriptionSession& a, const model::TranscriptionSession& b);
[[nodiscard]] std::vector<std::shared_ptr<model::TranscriptionSession>> matchingSessions(
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions);

}  // namespace rizi::clients
