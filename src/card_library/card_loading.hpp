#pragma once

// When a session's cards are drawn as loading. Both read only the session and its card, change
// nothing and may be asked as often as the board draws.

#include <optional>

#include "model/session_insight_kind.hpp"
#include "model/transcription_session.hpp"

namespace rizi::card_library {

// The transcript is still being finished after recording: post-session transcription (even
// while the session is still marked as recording), or, once recording has ended, speaker
// identification "pending" or "processing". Never after shredding or when repair is needed.
[[nodiscard]] bool sessionTranscriptIsFinishing(const model::TranscriptionSession& session);

// A card drawn as loading: never while recording; always while the transcript is finishing;
// otherwise a missing, queued or generating card loads exactly while the session can be
// analysed now. Ready, stale and failed cards never load.
[[nodiscard]] bool sessionCardIsLoading(const model::TranscriptionSession& session,
                                        const std::optional<model::SessionInsightCard>& card, Date now);
// The same for the session's built-in card of `kind`.
[[nodiscard]] bool sessionCardIsLoading(const model::TranscriptionSession& session, model::SessionInsightKind kind,
                                        Date now);

}  // namespace rizi::card_library
