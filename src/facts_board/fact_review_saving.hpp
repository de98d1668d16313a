#pragma once

// How the facts board writes a client's facts document: the whole review goes into the client
// record at once (so the board shows it immediately) and the client's `updatedAt` is stamped;
// the notebook is then flushed. A decision on suggestions saves in the background: a failed
// flush only leaves a message, and the change stays in memory for a later save to store.

#include <optional>
#include <string>
#include <string_view>

#include "base/task.hpp"
#include "model/client_fact_review.hpp"

namespace rizi::model {
class Folder;
}

namespace rizi::facts_board {

inline constexpr std::string_view kBackgroundSavePending =
    "Your changes are still pending. Keep the notebook open and retry saving. ";
inline constexpr std::string_view kSaveAlertTitle = "Couldn\u2019t Save Fact";
inline constexpr std::string_view kSaveAlertFallback = "Please try again.";

// False, with nothing written, when the client is no longer in a notebook or its stored facts
// are in a form this program must not write over.
[[nodiscard]] bool writeClientReview(model::Folder& client, const model::ClientFactReview& review);

// Flushes the notebook the client lives in; the board's message when that fails.
[[nodiscard]] Task<std::optional<std::string>> flushClientReview(std::shared_ptr<model::Folder> client);

}  // namespace rizi::facts_board
