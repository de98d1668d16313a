// Every arrangement of tiles the grid allows, against every proposal a drag can make.
//
// The move and resize rules never look at a tile's name, only at its place in the list and its
// cells, so the sweep visits every ordered arrangement of up to five tiles (3,659 of them) once,
// naming the tiles from the four standard ids and one card id by a rotating permutation.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "model/session_tile_layout.hpp"
#include "tile_board/tile_grid.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using Tile = model::SessionTileLayout::Tile;
using Edge = model::SessionTileLayout::Edge;
using Cells = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>;  // column, row, spans

// Leaves out the id, so that tiles compare by place alone and can serve as keys of the ordered map
// and set below.
Cells cellsOf(const Tile& tile) {
    return {tile.column, tile.row, tile.columnSpan, tile.rowSpan};
}

// Lists the 18 rectangles that fit the grid: six column ranges (three of one column, two of two,
// one of three) times three row ranges. The loop bounds keep start plus span within 3 and 2, so
// none needs filtering later.
std::vector<Cells> everyRectangle() {
    std::vector<Cells> rectangles;
    for (std::int64_t row = 0; row < 2; ++row) {
        for (std::int64_t column = 0; column < 3; ++column) {
            for (std::int64_t rowSpan = 1; row + rowSpan <= 2; ++rowSpan) {
                for (std::int64_t columnSpan = 1; column + columnSpan <= 3; ++columnSpan) {
                    rectangles.emplace_back(column, row, columnSpan, rowSpan);
                }
            }
        }
    }
    return rectangles;
}

// Writes each tile as id(column,row columnsxrows) with a space after it, for example "summary(1,0
// 2x1) ", so more text can follow directly.
std::string describe(const Layout& layout) {
    std::ostringstream out;
    for (const auto& tile : layout.tiles) {
        out << tile.id << "(" << tile.column << "," << tile.row << " " << tile.columnSpan << "x" << tile.rowSpan
            << ") ";
    }
    return out.str();
}

// Collects failures and keeps the first few descriptions, so a broken rule reports briefly.
struct Findings {
    // Counts every failure, including those whose description is dropped.
    int count = 0;
    std::string first;
    // Takes the description as a callable and runs it only for the first five failures. The sweep
    // makes several checks for each of more than 100,000 placements, and building a string for
    // each would be wasted work.
    template <class What>
    void check(bool holds, const What& what) {
        if (holds) return;
        if (++count <= 5) first += std::string(what()) + "\n";
    }
};

// What drags on these boards propose for a tile at each rectangle: every translation on a
// quarter-cell lattice reaching past the canvas, as a move (through the live frame) and by
// each edge. Each proposal is checked against the rules of its gesture on the way.
std::map<Cells, std::set<Cells>> proposalsFromDrags(Findings& findings) {
    // Three sizes with different pitches, so that rounding is tried on fractions of several
    // values; the set below merges equal proposals from them.
    const std::vector<std::pair<double, double>> boards{{900, 500}, {320, 180}, {97, 61}};
    std::map<Cells, std::set<Cells>> proposals;
    for (const auto& rectangle : everyRectangle()) {
        const auto [column, row, columnSpan, rowSpan] = rectangle;
        const std::vector<Tile> tiles{{"t", column, row, columnSpan, rowSpan}};
        for (const auto& [width, height] : boards) {
            const auto metrics = gridMetrics(width, height);
            const double pitchX = metrics.cellWidth + metrics.columnGutter;
            const double pitchY = metrics.cellHeight + metrics.rowGutter;
            const auto start = tileFrames(tiles, width, height).at("t");
            // Quarter steps from -14 to 14 reach 3.5 pitches either way across three columns, and
            // -10 to 10 reach 2.5 pitches across two rows. Steps such as 2 land on half a pitch,
            // where rounding has to pick a side.
            for (int i = -14; i <= 14; ++i) {
                for (int j = -10; j <= 10; ++j) {
                    const GridOffset translation{i * pitchX / 4, j * pitchY / 4};
                    // The live frame has already been held inside the canvas, so the move proposal
                    // sees the origin of the frame as drawn and not the raw translation.
                    const auto frame = liveFrame(std::nullopt, start, translation, width, height);
                    const auto moved = moveProposal("t", tiles, {frame.x, frame.y}, width, height);
                    // A move has to keep both spans, cover cells of the grid, and return the
                    // starting rectangle when the drag is zero.
                    findings.check(moved && moved->columnSpan == columnSpan && moved->rowSpan == rowSpan &&
                                       Layout::cellMask(*moved) != 0 &&
                                       (i != 0 || j != 0 || cellsOf(*moved) == rectangle),
                                   [&] { return "move proposal breaks its rules"; });
                    if (moved) proposals[rectangle].insert(cellsOf(*moved));
                    for (const auto edge : Layout::allEdges) {
                        const auto resized = resizeProposal("t", edge, tiles, translation, width, height);
                        // A corner grabs two sides, so for topLeft both left and top are true and
                        // the other two false.
                        const bool left = edge == Edge::left || edge == Edge::topLeft || edge == Edge::bottomLeft;
                        const bool right = edge == Edge::right || edge == Edge::topRight || edge == Edge::bottomRight;
                        const bool top = edge == Edge::top || edge == Edge::topLeft || edge == Edge::topRight;
                        const bool bottom =
                            edge == Edge::bottom || edge == Edge::bottomLeft || edge == Edge::bottomRight;
                        // Sides that were not grabbed must not shift. For a tile at column 1 with
                        // a span of 2, dragging the left edge may change column and span, but
                        // their sum has to stay 3.
                        findings.check(resized && Layout::cellMask(*resized) != 0 &&
                                           (left || resized->column == column) &&
                                           (right || resized->column + resized->columnSpan == column + columnSpan) &&
                                           (top || resized->row == row) &&
                                           (bottom || resized->row + resized->rowSpan == row + rowSpan) &&
                                           (i != 0 || j != 0 || cellsOf(*resized) == rectangle),
                                       [&] { return "resize proposal breaks its rules"; });
                        if (resized) proposals[rectangle].insert(cellsOf(*resized));
                    }
                }
            }
        }
        // A board too small for cells proposes nothing.
        findings.check(
            !moveProposal("t", tiles, {0, 0}, 31, 15) && !resizeProposal("t", Edge::right, tiles, {100, 0}, 31, 15),
            [] { return "a board without cells proposed a tile"; });
    }
    return proposals;
}

// Every ordered list of up to five non-overlapping rectangles.
void forEachArrangement(std::vector<Cells>& placed, std::uint8_t occupied, const std::vector<Cells>& rectangles,
                        const std::function<void(const std::vector<Cells>&)>& visit) {
    // Visiting before extending makes the empty board an arrangement too, and every shorter list
    // is seen before the longer ones that begin with it.
    visit(placed);
    // The caller has five names to give out, so longer lists could not be named.
    if (placed.size() == 5) return;
    // Each level starts again from the first rectangle, so the same set of rectangles turns up in
    // every order. That matters because placement may depend on a tile's position in the list.
    for (const auto& rectangle : rectangles) {
        const auto [column, row, columnSpan, rowSpan] = rectangle;
        const auto mask = Layout::cellMask({"", column, row, columnSpan, rowSpan});
        // The mask holds a bit per covered cell, so a shared bit means the two rectangles overlap.
        if ((mask & occupied) != 0) continue;
        placed.push_back(rectangle);
        forEachArrangement(placed, static_cast<std::uint8_t>(occupied | mask), rectangles, visit);
        // All levels share one vector, so the rectangle has to come off again before the next is
        // tried. A visitor that needs the list after it returns must copy it.
        placed.pop_back();
    }
}

// Gathers the proposals that drags can produce, then applies each one that fits a tile's rectangle
// to every arrangement holding that rectangle. Failures of both stages land in the same findings
// and are reported once at the end.
TEST(TileLayoutExhaustiveTest, EveryPlacementOfEveryLayoutIsValidKeepsOrderAndMovesNothingInPlace) {
    Findings findings;
    const auto proposals = proposalsFromDrags(findings);

    std::array<std::string, 5> names{"actionItems", "clinicalNote", "summary", "transcript",
                                     "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"};
    int arrangements = 0;
    int placements = 0;
    std::vector<Cells> placed;
    forEachArrangement(placed, 0, everyRectangle(), [&](const std::vector<Cells>& arrangement) {
        ++arrangements;
        // Steps to the next of the 120 orders and wraps round to the first after the last, so
        // names keep changing places over the 3,659 arrangements.
        std::next_permutation(names.begin(), names.end());
        Layout layout;
        // The tint and the label go to the first two names even when the arrangement is too short
        // to give them a tile, so the layout has to stay valid in that case as well.
        layout.headerTints = {{names[0], model::SessionHeaderTint::purple}};
        layout.labels = {{names[1], "Notes"}};
        // Names take the rectangles in order, and each name left over must be accounted for: with
        // three rectangles, two names remain. A leftover is recorded as deleted, except that the
        // transcript is marked detached on even counts, which covers both ways for it to be off
        // the board.
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k < arrangement.size()) {
                const auto [column, row, columnSpan, rowSpan] = arrangement[k];
                layout.tiles.push_back({names[k], column, row, columnSpan, rowSpan});
            } else if (names[k] == Layout::transcriptID && arrangements % 2 == 0) {
                layout.transcriptIsDetached = true;
            } else {
                layout.deletedTileIDs.insert(names[k]);
            }
        }
        findings.check(layout.isValid(), [&] { return "not valid: " + describe(layout); });
        // The stored form, for a sample of the arrangements and their namings (the reader has tests of its own).
        if (arrangements % 8 == 0) {
            // Every eighth arrangement is encoded and decoded, which comes to 457 round trips.
            findings.check(Layout::decode(layout.encode().value()) == layout,
                           [&] { return "does not read back: " + describe(layout); });
        }

        for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
            const auto& tile = layout.tiles[i];
            // Looks up by rectangle only, so proposals worked out for a lone tile are reused on
            // crowded boards. Every placed rectangle came from the same list, so its key is
            // expected, and at() throws if it is missing.
            for (const auto& [column, row, columnSpan, rowSpan] : proposals.at(cellsOf(tile))) {
                const Tile proposal{tile.id, column, row, columnSpan, rowSpan};
                const auto result = layout.placingTile(proposal);
                ++placements;
                // Captures by reference and runs inside the checks, while the tile and the
                // proposal are still alive.
                const auto what = [&] {
                    std::ostringstream out;
                    out << describe(layout) << "placing " << tile.id << " at " << column << "," << row << " "
                        << columnSpan << "x" << rowSpan;
                    return out.str();
                };
                // A drag that ends where it began must return an equal layout; a refusal fails
                // here too, since an empty optional never equals a layout.
                if (proposal == tile) {
                    findings.check(result == layout, [&] { return "moved something in place: " + what(); });
                }
                // Leaves out the tile being placed, because it may overlap its own old cells.
                std::uint8_t others = 0;
                for (const auto& other : layout.tiles) {
                    if (other.id != tile.id) others = static_cast<std::uint8_t>(others | Layout::cellMask(other));
                }
                if (!result) {
                    // Nothing in the way always fits.
                    findings.check((others & Layout::cellMask(proposal)) != 0,
                                   [&] { return "refused a free place: " + what(); });
                    // The checks below read the result, so a permitted refusal has to stop here.
                    continue;
                }
                findings.check(result->isValid(), [&] { return "invalid result: " + what(); });
                // The size is compared first so that index i exists. The tile must sit at its old
                // index with exactly the proposed cells, neither shifted nor trimmed.
                findings.check(result->tiles.size() == layout.tiles.size() && result->tiles[i] == proposal,
                               [&] { return "proposal not taken as given: " + what(); });
                // Starting from the size comparison keeps the loop from indexing past a shorter
                // result.
                bool sameOrder = result->tiles.size() == layout.tiles.size();
                for (std::size_t k = 0; sameOrder && k < layout.tiles.size(); ++k) {
                    sameOrder = result->tiles[k].id == layout.tiles[k].id &&
                                result->tiles[k].columnSpan == layout.tiles[k].columnSpan &&
                                result->tiles[k].rowSpan == layout.tiles[k].rowSpan;
                    // Replaces the comparison for the placed tile, whose spans may change in a
                    // resize; only its id has to match.
                    if (k == i) sameOrder = result->tiles[k].id == tile.id;
                }
                findings.check(sameOrder, [&] { return "order or spans changed: " + what(); });
                if ((others & Layout::cellMask(proposal)) == 0) {
                    // Nothing in the way: the others stay exactly where they are.
                    bool othersStay = true;
                    // Compares whole tiles, so even a swap of two equal-sized neighbours would be
                    // noticed.
                    for (std::size_t k = 0; othersStay && k < layout.tiles.size(); ++k) {
                        othersStay = k == i || result->tiles[k] == layout.tiles[k];
                    }
                    findings.check(othersStay, [&] { return "pushed tiles into free space: " + what(); });
                }
                findings.check(result->labels == layout.labels && result->headerTints == layout.headerTints &&
                                   result->deletedTileIDs == layout.deletedTileIDs &&
                                   result->transcriptIsDetached == layout.transcriptIsDetached &&
                                   result->version == layout.version,
                               [&] { return "changed more than tiles: " + what(); });
            }
        }
    });
    // Pins the size of the sweep: a change to the rectangles or the recursion that skips
    // arrangements fails here instead of passing with less covered.
    EXPECT_EQ(arrangements, 3659);
    // Guards against a sweep that passes because the drags yielded hardly any proposals.
    EXPECT_GT(placements, 100000);
    EXPECT_EQ(findings.count, 0) << findings.first;
}

}  // namespace
}  // namespace rizi::tile_board
