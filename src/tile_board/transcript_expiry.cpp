/*
 * Names the wait a board needs and carries it out. waitForTranscriptExpiry reads the deadline once
 * through transcriptExpiry, sleeps in steps until the clock reaches it, then updates the state,
 * calls the expired hook and asks SessionManager for the purge.
 */
#include "tile_board/transcript_expiry.hpp"

#include <algorithm>

#include "model/session_manager.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/tile_board_state.hpp"

namespace rizi::tile_board {

std::optional<TranscriptExpiry> transcriptExpiry(const TileBoardState& state) {
    if (state.mode() != TileBoardMode::session) return std::nullopt;
    const auto& session = *state.inputs().session;
    return TranscriptExpiry{session.id(), session.transcriptRetentionDeadline()};
}

Task<void> waitForTranscriptExpiry(TileBoardState& state, Clock& clock, TranscriptExpiryHooks hooks) {
    const auto expiry = transcriptExpiry(state);
    if (!expiry || !expiry->deadline) co_return;
    const Date deadline = *expiry->deadline;
    state.setRetentionCheckDate(clock.now());
    // At most an hour per sleep: the wall clock may be changed while the board waits.
    while (deadline.secondsSince(clock.now()) > 0) {
        const double wait = std::clamp(deadline.secondsSince(clock.now()), 0.0, 3600.0);
        co_await clock.sleep(seconds(wait));  // a cancelled sleep throws and ends the wait
    }
    // One reading serves the check date and the purge, so both judge by the same moment.
    const Date now = clock.now();
    state.setRetentionCheckDate(now);
    // Called before the checks for context and owner, so the board reacts even when no purge can
    // run.
    if (hooks.expired) hooks.expired();
    auto* context = state.inputs().context;
    // Read after the sleep, and kept in a local across the purge.
    auto session = state.inputs().session;
    const auto owner = session->ownerUserID();
    if (context == nullptr || !owner) co_return;
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions{session};
    auto purge = model::SessionManager::purgeExpiredTranscripts(std::move(sessions), *context, *owner, now, clock);
    auto purged = co_await std::move(purge);
    if (!purged && hooks.purgeFailed) hooks.purgeFailed(purged.error().description);
}

}  // namespace rizi::tile_board
