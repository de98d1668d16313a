/*
 * Picks and words what a board shows of its up-next cards, and decides whether cards can be run.
 * The card helpers work on the record or card passed in, while boardCanRunCards reads the board's
 * inputs and its session.
 */
#include "tile_board/up_next_board_content.hpp"

#include "insights/insight_generation_coordinator.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/tile_board_state.hpp"

namespace rizi::tile_board {

std::optional<model::SessionInsightCard> upNextCardForTile(const std::optional<model::UpNextRecord>& record,
                                                           std::string_view tileID) {
    if (!record) return std::nullopt;
    for (const auto& card : record->cards) {
        if (insights::insightTileID(card.snapshot) == tileID) return card;
    }
    return std::nullopt;
}

std::optional<model::SessionInsightEnvelope> upNextTitleCards(const std::optional<model::UpNextRecord>& record) {
    // No record gives nothing, but a record without cards gives an envelope with an empty list.
    if (!record) return std::nullopt;
    model::SessionInsightEnvelope envelope;
    envelope.cards = record->cards;
    return envelope;
}

std::optional<std::string> preparationCardNote(const model::SessionInsightCard& card) {
    if (card.state != model::InsightJobState::stale && card.state != model::InsightJobState::failed)
        return std::nullopt;
    // A failure without a sentence of its own is no change of transcript.
    if (card.error) return card.error;
    // Only stale and failed cards get here, so whatever is not failed is stale.
    return std::string(card.state == model::InsightJobState::failed ? "This card could not be generated."
                                                                    : "The transcript has changed.");
}

bool boardCanRunCards(const TileBoardState& state, Date now) {
    const auto& inputs = state.inputs();
    // Checked first, because the session is dereferenced right after.
    if (inputs.isLayoutPreview || inputs.context == nullptr || !inputs.session) return false;
    const auto& session = *inputs.session;
    if (session.isActive() || session.transcriptionProcessingStateRawValue() == "postSession") return false;
    if (session.transcriptShreddedAt()) return false;
    // The only check that depends on now; the ones above refuse whatever the date.
    return session.isAnalysisAvailable(now);
}

}  // namespace rizi::tile_board
