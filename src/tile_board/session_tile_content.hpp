#pragma once

// What a tile of a board is about, without drawing it: its title, the session's card behind
// it, and the one-block resize that the tile's accessibility actions make.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/insight_envelope.hpp"
#include "model/insight_template.hpp"
#include "model/session_tile_layout.hpp"

namespace rizi::tile_board {

// The session's card shown on a tile: the built-in kind's card for "clinicalNote", "summary"
// and "actionItems"; else the first card whose template or snapshot has the tile's id as its
// identifier. None for the transcript, or when the envelope has no such card.
[[nodiscard]] std::optional<model::SessionInsightCard> cardForTile(
    const std::optional<model::SessionInsightEnvelope>& envelope, std::string_view tileID);

// The board of a session whose cards came without their templates (a shared session imported
// from another account): each such card on a tile of its own, by its snapshot's id, one cell
// each in reading order (the first six), the built-in tiles left off and the transcript
// detached; the tints as `tintOf` gives them. None when every card has its template.
[[nodiscard]] std::optional<model::SessionTileLayout> sharedCardsLayout(
    const std::optional<model::SessionInsightEnvelope>& envelope,
    const std::function<model::SessionHeaderTint(const model::InsightTemplate&)>& tintOf);

// The tile's title: the layout's label; else a built-in kind's template title; else the title
// of the tile's card template (the session card's snapshot, else the library template with
// this id); else "Transcript".
[[nodiscard]] std::string sessionTileTitle(const model::SessionTileLayout& layout, std::string_view tileID,
                                           const std::optional<model::SessionInsightEnvelope>& envelope,
                                           const std::vector<model::InsightTemplate>& library);

// The first tile of `id` grown or shrunk by whole blocks (its top-left cell stays, spans stay
// within 1 and the grid's edge), the other tiles re-packed by placingTile. None when the id is
// not on the grid, the spans would not change or nothing fits.
[[nodiscard]] std::optional<model::SessionTileLayout> steppingTileSize(const model::SessionTileLayout& layout,
                                                                       std::string_view id, int columnChange,
                                                                       int rowChange);

}  // namespace rizi::tile_board
