#pragma once

// How the facts board writes a client's facts document: the whole review goes into the client
// record at once (so the board shows it immediately) and the client's `updatedAt` is stamped;
// the notebook is then flushed. A decision on suggestions saves in the background: a failed
// flush only leaves a message, and the change stays in memory for a later save to store.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "model/client_fact_review.hpp"

namespace rizi::model {
class Folder;
}

namespace rizi::facts_board {

inline constexpr std::string_view kAwaitedSavePending = "Your changes are still pending. Please retry saving.";
inline constexpr std::string_view kBackgroundSavePending =
    "Your changes are still pending. Keep the notebook open and retry saving. ";
inline constexpr std::string_view kSaveAlertTitle = "Couldn\u2019t Save Fact";
inline constexpr std::string_view kSaveAlertFallback = "Please try again.";

// The review with `fact` saved from the editor: a new fact is appended, or replaces a fact with
// its id already there (a retry after a write that never reached the disk), so a retry never
// adds it twice; an edited fact replaces the saved fact or the pending addition with its id.
// Nothing when an edited fact is neither (it was deleted meanwhile).
[[nodiscard]] std::optional<model::ClientFactReview> reviewSavingFact(model::ClientFactReview review,
                                                                      const model::ClientFact& fact, bool isNew);
// The review without the fact `factID` (the rest in order), its suggestions pruned.
[[nodiscard]] model::ClientFactReview reviewRemovingFact(model::ClientFactReview review, const Uuid& factID);

// The error of the newest of the client's sessions whose run failed (the board's status row shows
// it when the analysis has no failed save of its own to report).
[[nodiscard]] std::optional<std::string> latestRunError(const model::Folder& client,
                                                        const model::ClientFactReview& review);

// False, with nothing written, when the client is no longer in a notebook or its stored facts
// are in a form this program must not write over.
[[nodiscard]] bool writeClientReview(model::Folder& client, const model::ClientFactReview& review);

// Flushes the notebook the client lives in; the store's sentence when that fails (empty when the
// client has left the notebook meanwhile).
[[nodiscard]] Task<Result<void, std::string>> flushClientReview(std::shared_ptr<model::Folder> client);

}  // namespace rizi::facts_board
