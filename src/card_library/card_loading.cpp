/*
 * Decides whether a card is drawn as loading by testing the session's state first and the card's
 * own state last, so the order of the tests settles cases where several conditions hold.
 */
#include "card_library/card_loading.hpp"

namespace rizi::card_library {

bool sessionTranscriptIsFinishing(const model::TranscriptionSession& session) {
    if (session.transcriptShreddedAt()) return false;
    const auto state = session.transcriptProcessingState();
    if (state == model::TranscriptProcessingState::repairRequired) return false;
    // Tested before isActive, so a session still marked active counts as finishing here, although
    // sessionCardIsLoading turns active sessions away before it asks.
    if (state == model::TranscriptProcessingState::postSession) return true;
    if (session.isActive()) return false;
    const auto& speakers = session.diarizationStateRawValue();
    return speakers == "pending" || speakers == "processing";
}

bool sessionCardIsLoading(const model::TranscriptionSession& session,
                          const std::optional<model::SessionInsightCard>& card, Date now) {
    if (session.isActive()) return false;
    // Comes before the card's state, so even a ready card is drawn as loading while the transcript
    // is finishing.
    if (sessionTranscriptIsFinishing(session)) return true;
    if (card && card->state != model::InsightJobState::queued && card->state != model::InsightJobState::generating)
        return false;
    return session.isAnalysisAvailable(now);
}

bool sessionCardIsLoading(const model::TranscriptionSession& session, model::SessionInsightKind kind, Date now) {
    return sessionCardIsLoading(session, model::insightCard(session, kind), now);
}

}  // namespace rizi::card_library
