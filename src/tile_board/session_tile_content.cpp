/*
 * Finds what a tile shows and computes changed layouts without altering the ones passed in. Tile
 * ids come in two forms, a built-in kind's raw name or a UUID, and the lookups try the name first.
 * `sessionTileTitle` builds on `cardForTile`, while `sharedCardsLayout` makes tiles whose ids are
 * snapshot ids, which `cardForTile` can resolve again.
 */
#include "tile_board/session_tile_content.hpp"

#include <algorithm>

#include "base/uuid.hpp"
#include "model/session_insight_kind.hpp"

namespace rizi::tile_board {

std::optional<model::SessionInsightCard> cardForTile(const std::optional<model::SessionInsightEnvelope>& envelope,
                                                     std::string_view tileID) {
    if (!envelope) return std::nullopt;
    // A built-in name ends the search here, even when the envelope has no card of that kind.
    if (const auto kind = model::sessionInsightKindFromRaw(tileID)) return model::insightCard(*envelope, *kind);
    const auto id = Uuid::parse(tileID);
    if (!id) return std::nullopt;
    for (const auto& card : envelope->cards) {
        // An absent template id equals no UUID, so such a card can match only by its snapshot.
        // Unlike `boardCardForTile`, a card that has a template may match by its snapshot too.
        if (card.templateID == *id || card.snapshot.id == *id) return card;
    }
    return std::nullopt;
}

std::optional<model::SessionTileLayout> sharedCardsLayout(
    const std::optional<model::SessionInsightEnvelope>& envelope,
    const std::function<model::SessionHeaderTint(const model::InsightTemplate&)>& tintOf) {
    if (!envelope) return std::nullopt;
    model::SessionTileLayout layout;
    layout.transcriptIsDetached = true;
    // The built-in tiles are recorded as deleted, not just left out of `tiles`; the transcript is
    // excepted because it is marked detached instead.
    for (const auto id : model::SessionTileLayout::standardTileIDs) {
        if (id != model::SessionTileLayout::transcriptID) layout.deletedTileIDs.insert(std::string(id));
    }
    for (const auto& card : envelope->cards) {
        if (card.templateID) continue;
        // Counts the tiles placed, not the cards visited, so skipped cards leave no gap. With
        // three columns, the fifth tile has cell 4 and goes to column 1, row 1.
        const auto cell = static_cast<std::int64_t>(layout.tiles.size());
        if (cell == model::SessionTileLayout::cellCount) break;
        const auto id = card.snapshot.id.toString();
        layout.tiles.push_back(
            {id, cell % model::SessionTileLayout::columnCount, cell / model::SessionTileLayout::columnCount, 1, 1});
        layout.headerTints[id] = tintOf(card.snapshot);
    }
    // Covers an envelope without cards as well as one where every card has its template.
    if (layout.tiles.empty()) return std::nullopt;
    return layout;
}

std::string sessionTileTitle(const model::SessionTileLayout& layout, std::string_view tileID,
                             const std::optional<model::SessionInsightEnvelope>& envelope,
                             const std::vector<model::InsightTemplate>& library) {
    if (const auto label = layout.labels.find(std::string(tileID)); label != layout.labels.end()) return label->second;
    if (const auto kind = model::sessionInsightKindFromRaw(tileID)) return model::defaultTitle(*kind);
    if (const auto card = cardForTile(envelope, tileID)) return card->snapshot.title;
    // Helps a library template that has no card in the envelope yet.
    if (const auto id = Uuid::parse(tileID)) {
        const auto found =
            std::find_if(library.begin(), library.end(), [&](const auto& item) { return item.id == *id; });
        if (found != library.end()) return found->title;
    }
    return "Transcript";
}

std::optional<model::SessionTileLayout> steppingTileSize(const model::SessionTileLayout& layout, std::string_view id,
                                                         int columnChange, int rowChange) {
    const auto found =
        std::find_if(layout.tiles.begin(), layout.tiles.end(), [&](const auto& tile) { return tile.id == id; });
    if (found == layout.tiles.end()) return std::nullopt;
    auto tile = *found;
    // Checked before any arithmetic: a stored tile out of range is never stepped.
    if (model::SessionTileLayout::cellMask(tile) == 0) return std::nullopt;
    // The lower bound is applied first, then the grid's edge. In column 1 of three, a span of 1
    // stepped by 3 becomes 4 and is cut to 2; stepped by -1 it becomes 0 and is raised to 1. The
    // range check above keeps the room to the edge at 1 or more.
    tile.columnSpan = std::min(model::SessionTileLayout::columnCount - tile.column,
                               std::max<std::int64_t>(1, tile.columnSpan + columnChange));
    tile.rowSpan =
        std::min(model::SessionTileLayout::rowCount - tile.row, std::max<std::int64_t>(1, tile.rowSpan + rowChange));
    // A step fully absorbed by the bounds ends here, so the other tiles are not re-packed for
    // nothing.
    if (tile == *found) return std::nullopt;
    return layout.placingTile(tile);
}

}  // namespace rizi::tile_board
