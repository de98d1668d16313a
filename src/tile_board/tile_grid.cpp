/*
 * Turns tiles in whole cells into rectangles on a canvas, and pointer movement back into whole
 * cells. gridMetrics supplies the sizes the others share: a cell plus a gutter is a pitch, which
 * tileFrames multiplies by and the proposals divide by. For one gesture liveFrame gives the
 * continuous frame, while resizeProposal and moveProposal give the result in cells. No state is
 * kept and the tiles passed in are not changed.
 */
#include "tile_board/tile_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace rizi::tile_board {
namespace {

using Tile = model::SessionTileLayout::Tile;
using Edge = model::SessionTileLayout::Edge;

// More cells than the grid has in any direction: a translation beyond it changes nothing more.
constexpr double kTileGridMaxSteps = 8;

double tileGridFinite(double value) {
    return std::isfinite(value) ? value : 0;
}

// A lower limit of 0, not a rounding; a NaN fails the comparison and gives 0 too.
double tileGridFloor0(double value) {
    return value > 0 ? value : 0;
}

// Whole cells from a distance in cell pitches, halves away from zero.
std::int64_t tileGridSteps(double pitches) {
    // Caught first because a NaN passes through the clamp and has no defined conversion to an
    // integer. Otherwise 1.5 gives 2 and -1.5 gives -2.
    if (std::isnan(pitches)) return 0;
    return static_cast<std::int64_t>(std::round(std::clamp(pitches, -kTileGridMaxSteps, kTileGridMaxSteps)));
}

// A corner counts for two sides, so topLeft passes this test and the one for the top; no edge
// moves two opposite sides.
bool tileGridMovesLeft(Edge edge) {
    return edge == Edge::left || edge == Edge::topLeft || edge == Edge::bottomLeft;
}
bool tileGridMovesRight(Edge edge) {
    return edge == Edge::right || edge == Edge::topRight || edge == Edge::bottomRight;
}
bool tileGridMovesTop(Edge edge) {
    return edge == Edge::top || edge == Edge::topLeft || edge == Edge::topRight;
}
bool tileGridMovesBottom(Edge edge) {
    return edge == Edge::bottom || edge == Edge::bottomLeft || edge == Edge::bottomRight;
}

// The first tile of this id when its geometry is in range; a stored tile out of range is never
// the base of any arithmetic here.
const Tile* tileGridMovableTile(std::string_view id, const std::vector<Tile>& tiles) {
    const auto found = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& tile) { return tile.id == id; });
    if (found == tiles.end() || model::SessionTileLayout::cellMask(*found) == 0) return nullptr;
    // Points into the caller's vector, so it holds only while that vector is unchanged.
    return &*found;
}

}  // namespace

GridMetrics gridMetrics(double width, double height) {
    width = tileGridFinite(width);
    height = tileGridFinite(height);
    GridMetrics metrics;
    // Half the width at most, so two gutters never exceed the canvas. A canvas of 992 by 616 gives
    // gutters of 16 and cells of 320 by 300; a width of 20 gives gutters of 10 and no room for
    // cells.
    metrics.columnGutter = std::clamp(width / 2, 0.0, kTileGridMaxGutter);
    metrics.rowGutter = std::clamp(height, 0.0, kTileGridMaxGutter);
    metrics.cellWidth = std::max(0.0, (width - 2 * metrics.columnGutter) / 3);
    metrics.cellHeight = std::max(0.0, (height - metrics.rowGutter) / 2);
    return metrics;
}

std::map<std::string, GridRect> tileFrames(const std::vector<Tile>& tiles, double width, double height) {
    const auto metrics = gridMetrics(width, height);
    const double columnPitch = metrics.cellWidth + metrics.columnGutter;
    const double rowPitch = metrics.cellHeight + metrics.rowGutter;
    std::map<std::string, GridRect> frames;
    for (const auto& tile : tiles) {
        // A span of n cells crosses n - 1 gutters, hence one gutter less than n pitches. With a
        // width of 992 the pitch is 336, so column 1 with span 2 starts at 336, is 656 wide and
        // ends at 992. emplace keeps the earlier entry for a repeated id.
        frames.emplace(
            tile.id, GridRect{columnPitch * static_cast<double>(tile.column), rowPitch * static_cast<double>(tile.row),
                              columnPitch * static_cast<double>(tile.columnSpan) - metrics.columnGutter,
                              rowPitch * static_cast<double>(tile.rowSpan) - metrics.rowGutter});
    }
    return frames;
}

bool hasCardInBottomRow(const std::vector<Tile>& tiles) {
    return std::any_of(tiles.begin(), tiles.end(), [](const Tile& tile) {
        if (tile.id == model::SessionTileLayout::transcriptID) return false;
        // row + rowSpan >= 2, without a sum that could overflow for stored extremes.
        std::int64_t bottom = 0;
        // The sum overflows only when both numbers have the same sign, so the row's sign tells
        // whether the true bottom lies far below the grid or far above it.
        if (__builtin_add_overflow(tile.row, tile.rowSpan, &bottom)) return tile.row > 0;
        return bottom >= model::SessionTileLayout::rowCount;
    });
}

GridRect liveFrame(std::optional<Edge> edge, const GridRect& start, GridOffset translation, double width,
                   double height) {
    width = tileGridFinite(width);
    height = tileGridFinite(height);
    const GridRect frame{tileGridFinite(start.x), tileGridFinite(start.y), tileGridFinite(start.width),
                         tileGridFinite(start.height)};
    const double dx = tileGridFinite(translation.dx);
    const double dy = tileGridFinite(translation.dy);

    GridRect result;
    if (!edge) {
        // The far limit is applied last. On a canvas 992 wide, a frame 320 wide that starts at 336
        // and moves by 500 stops at 672. A frame wider than the canvas gets a negative x.
        result =
            GridRect{std::min(width - frame.width, tileGridFloor0(frame.minX() + dx)),
                     std::min(height - frame.height, tileGridFloor0(frame.minY() + dy)), frame.width, frame.height};
    } else {
        const auto metrics = gridMetrics(width, height);
        // Only the grabbed sides change below. The one-cell minimum is applied after the canvas
        // limit and wins where the two conflict.
        double minX = frame.minX();
        double maxX = frame.maxX();
        double minY = frame.minY();
        double maxY = frame.maxY();
        if (tileGridMovesLeft(*edge))
            minX = std::min(frame.maxX() - metrics.cellWidth, tileGridFloor0(frame.minX() + dx));
        // minX is still the start's here, because an edge that moves the right side leaves the
        // left one alone.
        if (tileGridMovesRight(*edge)) maxX = std::max(minX + metrics.cellWidth, std::min(width, frame.maxX() + dx));
        if (tileGridMovesTop(*edge))
            minY = std::min(frame.maxY() - metrics.cellHeight, tileGridFloor0(frame.minY() + dy));
        if (tileGridMovesBottom(*edge)) {
            maxY = std::max(minY + metrics.cellHeight, std::min(height, frame.maxY() + dy));
        }
        result = GridRect{minX, minY, maxX - minX, maxY - minY};
    }
    // Sums of huge finite inputs can still overflow to infinity.
    return GridRect{tileGridFinite(result.x), tileGridFinite(result.y), tileGridFinite(result.width),
                    tileGridFinite(result.height)};
}

std::optional<Tile> resizeProposal(std::string_view id, Edge edge, const std::vector<Tile>& tiles,
                                   GridOffset translation, double width, double height) {
    const Tile* tile = tileGridMovableTile(id, tiles);
    if (tile == nullptr) return std::nullopt;
    const auto metrics = gridMetrics(width, height);
    // Positive cell sizes also keep the pitches divided by below from being zero.
    if (!(metrics.cellWidth > 0) || !(metrics.cellHeight > 0)) return std::nullopt;
    // Rounded to the nearest cell: with a pitch of 336 a drag of 160 gives 0 steps and one of 170
    // gives 1.
    const auto dc = tileGridSteps(translation.dx / (metrics.cellWidth + metrics.columnGutter));
    const auto dr = tileGridSteps(translation.dy / (metrics.cellHeight + metrics.rowGutter));

    constexpr std::int64_t columns = model::SessionTileLayout::columnCount;
    constexpr std::int64_t rows = model::SessionTileLayout::rowCount;
    Tile proposal = *tile;
    if (tileGridMovesLeft(edge)) {
        // The right side is fixed first and the span follows from it. For column 1 with span 2 it
        // is 3: a step of -1 gives column 0 with span 3, a step of 2 gives column 2 with span 1.
        const auto right = proposal.column + proposal.columnSpan;
        proposal.column = std::min(right - 1, std::max<std::int64_t>(0, proposal.column + dc));
        proposal.columnSpan = right - proposal.column;
    }
    if (tileGridMovesRight(edge)) {
        // At least one column is left here, since the tile was checked to be in range.
        proposal.columnSpan = std::min(columns - proposal.column, std::max<std::int64_t>(1, proposal.columnSpan + dc));
    }
    if (tileGridMovesTop(edge)) {
        const auto bottom = proposal.row + proposal.rowSpan;
        proposal.row = std::min(bottom - 1, std::max<std::int64_t>(0, proposal.row + dr));
        proposal.rowSpan = bottom - proposal.row;
    }
    if (tileGridMovesBottom(edge)) {
        proposal.rowSpan = std::min(rows - proposal.row, std::max<std::int64_t>(1, proposal.rowSpan + dr));
    }
    return proposal;
}

std::optional<Tile> moveProposal(std::string_view id, const std::vector<Tile>& tiles, GridPoint origin, double width,
                                 double height) {
    const Tile* tile = tileGridMovableTile(id, tiles);
    if (tile == nullptr) return std::nullopt;
    const auto metrics = gridMetrics(width, height);
    if (!(metrics.cellWidth > 0) || !(metrics.cellHeight > 0)) return std::nullopt;
    Tile proposal = *tile;
    // Taken from the origin itself, not added to the old column. With a pitch of 336 an origin of
    // 672 means column 2, but a span of 2 limits it to column 1. Other tiles are not looked at, so
    // a proposal may overlap them.
    proposal.column =
        std::min(model::SessionTileLayout::columnCount - tile->columnSpan,
                 std::max<std::int64_t>(0, tileGridSteps(origin.x / (metrics.cellWidth + metrics.columnGutter))));
    proposal.row =
        std::min(model::SessionTileLayout::rowCount - tile->rowSpan,
                 std::max<std::int64_t>(0, tileGridSteps(origin.y / (metrics.cellHeight + metrics.rowGutter))));
    return proposal;
}

}  // namespace rizi::tile_board
