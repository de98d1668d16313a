#pragma once

// What the board's free cells offer and what picking there does, without drawing: the free
// cells' frames on the grid, the templates the board lists, the layout after a card is added
// into a cell.

#include <optional>
#include <vector>

#include "model/insight_template.hpp"
#include "model/session_tile_layout.hpp"
#include "model/up_next_record.hpp"
#include "tile_board/tile_grid.hpp"

namespace rizi::tile_board {

struct FreeCellFrame {
    int cell = 0;  // row × 3 + column
    GridRect frame;

    bool operator==(const FreeCellFrame&) const = default;
};

// The cells no tile covers, ascending, each where a 1 × 1 tile would lie on the grid.
[[nodiscard]] std::vector<FreeCellFrame> freeCellFrames(const std::vector<model::SessionTileLayout::Tile>& tiles,
                                                        double gridWidth, double gridHeight);

// The ids of the tiles on the grid, in layout order.
[[nodiscard]] std::vector<std::string> boardTileIDs(const model::SessionTileLayout& layout);

// The templates a board lists: the library as it is; on a preparation board the templates of
// the record's cards first, in card order, then the library's others.
[[nodiscard]] std::vector<model::InsightTemplate> boardTemplates(const std::vector<model::InsightTemplate>& library,
                                                                 const std::optional<model::UpNextRecord>& record);

// `layout` with the template's tile in `cell`, titled with the template's title and tinted as
// the account default tints that tile, else purple. Nothing when the cell is taken, the tile
// is already on the grid or the result would not be valid.
[[nodiscard]] std::optional<model::SessionTileLayout> addingCard(const model::SessionTileLayout& layout,
                                                                 const model::InsightTemplate& insightTemplate,
                                                                 std::int64_t cell,
                                                                 const model::SessionTileLayout& accountDefault);

}  // namespace rizi::tile_board
