#pragma once

// What a preparation board's tiles show, without drawing: the record's card behind a tile, its
// title, the note of a stale or failed card, and whether the board may generate cards now.

#include <optional>
#include <string>
#include <string_view>

#include "base/date.hpp"
#include "model/insight_envelope.hpp"
#include "model/up_next_record.hpp"

namespace rizi::tile_board {

class TileBoardState;

// The record's first card whose template snapshot names the tile (`insightTileID`); none when
// the record is gone or has no such card.
[[nodiscard]] std::optional<model::SessionInsightCard> upNextCardForTile(
    const std::optional<model::UpNextRecord>& record, std::string_view tileID);

// The record's cards in the envelope form that `sessionTileTitle` reads titles from; none
// without a record.
[[nodiscard]] std::optional<model::SessionInsightEnvelope> upNextTitleCards(
    const std::optional<model::UpNextRecord>& record);

// Below a stale or failed card's text: its error, or "The transcript has changed." when it has
// none. None in every other state.
[[nodiscard]] std::optional<std::string> preparationCardNote(const model::SessionInsightCard& card);

// Whether the board's cards may be generated now: never in the layout editor, without a model
// context, while the (source) session records, in post-session processing or once its transcript
// was shredded; otherwise whether the session can be analysed at `now`.
[[nodiscard]] bool boardCanRunCards(const TileBoardState& state, Date now);

}  // namespace rizi::tile_board
