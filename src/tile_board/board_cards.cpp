/*
 * Looks up, for one tile, its card and its template, and builds the list of templates the board
 * offers. Each lookup reads the state again, so a result is a copy that later changes do not
 * update. Where `upNext` is set, its record supplies the cards in place of the session's envelope.
 * A tile's template comes from its card first and from the merged list second, so a card's own
 * snapshot wins over the library's entry.
 */
#include "tile_board/board_cards.hpp"

#include "card_library/card_library.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/board_free_cells.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/up_next_board_content.hpp"

namespace rizi::tile_board {

std::optional<model::SessionInsightCard> boardCardForTile(const TileBoardState& state, const std::string& tileID) {
    const auto& inputs = state.inputs();
    // Returns before the session is touched: with a record present, the session's cards are not
    // searched even when the record has no match.
    if (inputs.upNext) return upNextCardForTile(inputs.upNext->record(), tileID);
    const auto envelope = inputs.session->insightEnvelope();
    const auto id = Uuid::parse(tileID);
    // A built-in tile id such as "summary" is no UUID, so it finds no card on this path;
    // `cardForTile` is the lookup that knows the built-in kinds.
    if (!envelope || !id) return std::nullopt;
    for (const auto& card : envelope->cards) {
        // A card that came without its template (an imported one) stands on its snapshot's id.
        if (card.templateID == *id || (!card.templateID && card.snapshot.id == *id)) return card;
    }
    return std::nullopt;
}

std::vector<model::InsightTemplate> boardTemplateList(const TileBoardState& state,
                                                      model::PreferencesStore& preferences) {
    // The session is dereferenced here whether or not `upNext` is set, because its owner selects
    // the library.
    const auto library =
        card_library::loadTemplates(state.inputs().session->ownerUserID(), state.libraryData(), preferences);
    const auto record = state.inputs().upNext ? state.inputs().upNext->record() : std::nullopt;
    return boardTemplates(library, record);
}

std::optional<model::InsightTemplate> libraryTemplateForTile(const TileBoardState& state,
                                                             model::PreferencesStore& preferences,
                                                             const std::string& tileID) {
    if (const auto card = boardCardForTile(state, tileID)) return card->snapshot;
    // Reached when the tile has no card, as for a library template that was put on the board but
    // has no card yet.
    for (const auto& candidate : boardTemplateList(state, preferences)) {
        if (insights::insightTileID(candidate) == tileID) return candidate;
    }
    return std::nullopt;
}

model::InsightTemplate templateForKind(TileBoardState& state, model::PreferencesStore& preferences, Date now,
                                       model::SessionInsightKind kind) {
    const auto& session = *state.inputs().session;
    std::optional<model::InsightTemplate> found;
    if (boardCanRunCards(state, now)) {
        if (const auto card = model::insightCard(session, kind)) found = card->pendingTemplate.value_or(card->snapshot);
    }
    // Also the fallback when cards may run but the session has no card of this kind, so `found` is
    // set from here on.
    if (!found) found = model::resolvedTemplate(kind, session.ownerUserID(), preferences);
    const auto layout = state.displayedLayout();
    // Applied last, so the layout's label replaces the title whichever source the template came
    // from.
    if (const auto label = layout.labels.find(std::string(model::rawValue(kind))); label != layout.labels.end()) {
        found->title = label->second;
    }
    return *found;
}

std::optional<card_library::EditedUpNextRecord> editedRecord(const TileBoardState& state) {
    const auto& upNext = state.inputs().upNext;
    if (!upNext) return std::nullopt;
    return card_library::EditedUpNextRecord{upNext->client, upNext->recordID};
}

}  // namespace rizi::tile_board
