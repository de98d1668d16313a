#pragma once

// The board's grid on its canvas (the area inside the board's margins, origin top left, y
// down): gutters and cell sizes, each tile's frame, the frame a tile follows under the pointer,
// and the proposal in whole cells that a move or a resize makes, which
// model::SessionTileLayout::placingTile then applies. All pure; a canvas, frame or translation that is
// not finite counts as 0, so no drag can produce a frame or a cell out of a NaN.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/session_tile_layout.hpp"

namespace rizi::tile_board {

// The widest gutter between two columns or two rows.
inline constexpr double kTileGridMaxGutter = 16;

struct GridRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    [[nodiscard]] double minX() const { return x; }
    [[nodiscard]] double minY() const { return y; }
    [[nodiscard]] double maxX() const { return x + width; }
    [[nodiscard]] double maxY() const { return y + height; }
    bool operator==(const GridRect&) const = default;
};

struct GridOffset {
    double dx = 0;
    double dy = 0;
};

struct GridPoint {
    double x = 0;
    double y = 0;
};

struct GridMetrics {
    double cellWidth = 0;
    double cellHeight = 0;
    double columnGutter = 0;  // between columns: W / 2 within 0…16
    double rowGutter = 0;     // between the rows: H within 0…16
};

// Three columns and two gutters fill the width; two rows and one gutter the height. A canvas
// too small for cells gives cells of size 0.
[[nodiscard]] GridMetrics gridMetrics(double width, double height);
// Each tile's rectangle by its id (the first tile of an id wins); a tile out of range gets one by
// the same formulas.
[[nodiscard]] std::map<std::string, GridRect> tileFrames(const std::vector<model::SessionTileLayout::Tile>& tiles,
                                                         double width, double height);
// Whether a card (any tile but the transcript) reaches into the bottom row.
[[nodiscard]] bool hasCardInBottomRow(const std::vector<model::SessionTileLayout::Tile>& tiles);
// The frame a dragged tile shows: a move (no edge) keeps its size inside the canvas; a resize
// moves the grabbed sides, inside the canvas and at least one cell from the opposite side.
[[nodiscard]] GridRect liveFrame(std::optional<model::SessionTileLayout::Edge> edge, const GridRect& start,
                                 GridOffset translation, double width, double height);
// The tile of `id` with the grabbed sides moved by the translation in whole cells (halves
// away from zero); the opposite sides stay, at least one cell, never past the grid. Nothing
// when the id is not among the tiles, the tile is out of range or the canvas has no cells.
[[nodiscard]] std::optional<model::SessionTileLayout::Tile> resizeProposal(
    std::string_view id, model::SessionTileLayout::Edge edge, const std::vector<model::SessionTileLayout::Tile>& tiles,
    GridOffset translation, double width, double height);
// The tile of `id`, same spans, at the cell nearest the live frame's origin, inside the grid.
[[nodiscard]] std::optional<model::SessionTileLayout::Tile> moveProposal(
    std::string_view id, const std::vector<model::SessionTileLayout::Tile>& tiles, GridPoint origin, double width,
    double height);

}  // namespace rizi::tile_board
