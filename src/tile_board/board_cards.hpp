#pragma once

// The board's cards and templates by tile, read afresh from the session (or the preparation
// record) and the account's card library: what the tiles, their editors and the free cells
// share.

#include <optional>
#include <string>
#include <vector>

#include "base/date.hpp"
#include "card_library/editor_state.hpp"
#include "model/insight_envelope.hpp"
#include "model/insight_template.hpp"
#include "model/session_insight_kind.hpp"

namespace rizi::model {
class PreferencesStore;
}

namespace rizi::tile_board {

class TileBoardState;

// The board's card of a tile: on a session board the first card whose template is the tile's
// (or, for a card without a template, whose snapshot is);
// on a preparation board the record's card whose template gives the tile's id.
[[nodiscard]] std::optional<model::SessionInsightCard> boardCardForTile(const TileBoardState& state,
                                                                        const std::string& tileID);

// The account's card library as the board lists it (a preparation board's own cards first).
[[nodiscard]] std::vector<model::InsightTemplate> boardTemplateList(const TileBoardState& state,
                                                                    model::PreferencesStore& preferences);

// A tile's template: its card's, else the listed library's; none for a card the library lost.
[[nodiscard]] std::optional<model::InsightTemplate> libraryTemplateForTile(const TileBoardState& state,
                                                                           model::PreferencesStore& preferences,
                                                                           const std::string& tileID);

// A built-in card's template as its component sheet shows it, titled by the layout's label:
// the card's pending or run template while cards may run at `now`, else the account's.
[[nodiscard]] model::InsightTemplate templateForKind(TileBoardState& state, model::PreferencesStore& preferences,
                                                     Date now, model::SessionInsightKind kind);

// The preparation record that an edit of a card's text writes to; none on a session board.
[[nodiscard]] std::optional<card_library::EditedUpNextRecord> editedRecord(const TileBoardState& state);

}  // namespace rizi::tile_board
