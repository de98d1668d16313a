#pragma once

// How clients are named and listed: the search words of a text, the name shown for a client
// (initials while names are hidden), which clients a search finds and their order, and the order
// of sessions in every session list.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/uuid.hpp"

namespace rizi::model {
class Folder;
class TranscriptionSession;
}  // namespace rizi::model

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

// The name a client is searched and ordered by: the stored name trimmed, or "Unnamed client"
// when blank (never initials).
[[nodiscard]] std::string clientName(std::string_view name);

// The clients' order: by name as the locale's collation compares it, runs of digits by their
// value ("Client 2" before "Client 10"); names it finds the same by the identifiers' upper-case
// text. `localeName` is an ICU locale such as "en_US"; empty for the process's locale.
[[nodiscard]] bool clientPrecedes(std::string_view aName, const Uuid& aID, std::string_view bName, const Uuid& bID,
                                  std::string_view localeName = {});
[[nodiscard]] bool clientPrecedes(const model::Folder& a, const model::Folder& b, std::string_view localeName = {});

// The clients whose name (the full one, also while names are hidden; "Unnamed client" when
// blank) contains every search word of `query`, case- and accent-insensitively, in the clients'
// order. Every client for a query without words.
[[nodiscard]] std::vector<std::shared_ptr<model::Folder>> matchingClients(
    std::vector<std::shared_ptr<model::Folder>> clients, std::string_view query, std::string_view localeName = {});

// The session lists' order: the later creation date first; equal dates by the identifiers'
// upper-case text, ascending.
[[nodiscard]] bool sessionPrecedes(Date aCreated, const Uuid& aID, Date bCreated, const Uuid& bID);
[[nodiscard]] bool sessionPrecedes(const model::TranscriptionSession& a, const model::TranscriptionSession& b);
[[nodiscard]] std::vector<std::shared_ptr<model::TranscriptionSession>> matchingSessions(
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions);

}  // namespace rizi::clients
