/*
 * Turns a layout into the choices its free cells offer, and a choice into a new layout. The
 * functions keep no state and leave their arguments unchanged. A free cell's number from
 * `freeCellFrames` is the kind of number `addingCard` takes as `cell`, and a template from
 * `boardTemplates` can be passed with it.
 */
#include "tile_board/board_free_cells.hpp"

#include <algorithm>

#include "card_library/card_library.hpp"
#include "insights/insight_generation_coordinator.hpp"

namespace rizi::tile_board {

std::vector<FreeCellFrame> freeCellFrames(const std::vector<model::SessionTileLayout::Tile>& tiles, double gridWidth,
                                          double gridHeight) {
    std::vector<FreeCellFrame> result;
    for (const int cell : model::SessionTileLayout::freeCells(tiles)) {
        // The cell number is split back into column and row: with three columns, cell 5 gives
        // column 2, row 1. The id serves only to find the frame again in the result for this
        // single tile.
        const model::SessionTileLayout::Tile probe{"cell", cell % model::SessionTileLayout::columnCount,
                                                   cell / model::SessionTileLayout::columnCount, 1, 1};
        result.push_back({cell, tileFrames({probe}, gridWidth, gridHeight).at(probe.id)});
    }
    return result;
}

std::vector<std::string> boardTileIDs(const model::SessionTileLayout& layout) {
    std::vector<std::string> ids;
    ids.reserve(layout.tiles.size());
    for (const auto& tile : layout.tiles) ids.push_back(tile.id);
    return ids;
}

std::vector<model::InsightTemplate> boardTemplates(const std::vector<model::InsightTemplate>& library,
                                                   const std::optional<model::UpNextRecord>& record) {
    if (!record) return library;
    std::vector<model::InsightTemplate> result;
    for (const auto& card : record->cards) result.push_back(card.snapshot);
    for (const auto& entry : library) {
        // Compares against everything collected so far, library entries included. Record cards A,
        // B and library B, C give A, B, C, with B taken from the record's snapshot. Cards repeated
        // within the record itself are not merged.
        const bool listed = std::any_of(result.begin(), result.end(),
                                        [&](const model::InsightTemplate& shown) { return shown.id == entry.id; });
        if (!listed) result.push_back(entry);
    }
    return result;
}

std::optional<model::SessionTileLayout> addingCard(const model::SessionTileLayout& layout,
                                                   const model::InsightTemplate& insightTemplate, std::int64_t cell,
                                                   const model::SessionTileLayout& accountDefault) {
    const auto tileID = insights::insightTileID(insightTemplate);
    auto added = layout.addingTile(tileID, cell);
    // Checked before the label and tint are written, so a refused placement yields no layout at
    // all.
    if (!added || !added->isValid()) return std::nullopt;
    // Assignment replaces a label or tint still stored for this id, so the tile starts with the
    // template's present title.
    added->labels[tileID] = insightTemplate.title;
    added->headerTints[tileID] = card_library::cardTint(accountDefault, insightTemplate);
    return added;
}

}  // namespace rizi::tile_board
