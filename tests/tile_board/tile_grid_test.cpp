/*
 * Checks the arithmetic that links points on the canvas with the cells of a board three columns
 * wide and two rows high. The canvas size gives cells and gutters, stored tiles become frames, a
 * drag turns a frame into a live one, and proposals turn the dragged position back into whole
 * cells. The functions take plain values and share no state between calls, so the tests are
 * independent of each other. Unusable numbers run through all of it: frames have to stay finite,
 * while a proposal may be refused with nullopt.
 */
#include "tile_board/tile_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using Tile = model::SessionTileLayout::Tile;
using Edge = model::SessionTileLayout::Edge;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Stored cells are signed 64-bit values, so a plain column plus span at this limit would overflow,
// which is undefined behaviour in C++.
constexpr std::int64_t kGridInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kGridInt64Min = std::numeric_limits<std::int64_t>::min();

// Gutters are 16 at most and shrink to half the width and the full height on a tiny canvas, which
// leaves no room for cells: 20 x 10 gives gutters of 10 and 10 and cells of zero. A negative or
// non-finite side counts as zero for its own axis only, so a NaN width still leaves cells 242
// high.
TEST(TileGridTest, MetricsFillTheCanvasAndShrinkToNothingOnSmallOrUnusableCanvases) {
    struct Case {
        double width, height;
        GridMetrics expected;
    };
    for (const auto& c : {
             // Two column gutters and one row gutter come off first: (900 - 32) / 3 is about
             // 289.33 and (500 - 16) / 2 is 242.
             Case{900, 500, {(900.0 - 32) / 3, 242, 16, 16}},
             Case{20, 10, {0, 0, 10, 10}},
             Case{31, 15, {0, 0, 15.5, 15}},
             Case{-40, -3, {0, 0, 0, 0}},
             Case{kNaN, 500, {0, 242, 0, 16}},
             Case{900, kInf, {(900.0 - 32) / 3, 0, 16, 0}},
         }) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const auto metrics = gridMetrics(c.width, c.height);
        EXPECT_DOUBLE_EQ(metrics.cellWidth, c.expected.cellWidth);
        EXPECT_DOUBLE_EQ(metrics.cellHeight, c.expected.cellHeight);
        EXPECT_DOUBLE_EQ(metrics.columnGutter, c.expected.columnGutter);
        EXPECT_DOUBLE_EQ(metrics.rowGutter, c.expected.rowGutter);
    }
}

TEST(TileGridTest, FramesFollowTheGridAndStayFiniteForStoredExtremes) {
    // The id "summary" is listed twice on purpose. The result is keyed by id and the first entry
    // wins, so four tiles give three frames and the later 1 x 1 summary leaves no trace.
    const auto frames = tileFrames({{"summary", 1, 0, 2, 1},
                                    {"transcript", 0, 1, 3, 1},
                                    {"wild", kGridInt64Max, kGridInt64Min, kGridInt64Max, 1},
                                    {"summary", 0, 0, 1, 1}},
                                   900, 500);
    ASSERT_EQ(frames.size(), 3U);
    const auto& summary = frames.at("summary");
    // Column 1 starts one pitch in, 289.33 + 16 = 305.33. Two columns span two cells and the
    // gutter between them, 2 * 289.33 + 16 = 594.67.
    EXPECT_DOUBLE_EQ(summary.x, 305.0 + 1.0 / 3);
    EXPECT_DOUBLE_EQ(summary.y, 0);
    EXPECT_DOUBLE_EQ(summary.width, 594.0 + 2.0 / 3);
    EXPECT_DOUBLE_EQ(summary.height, 242);
    const auto& transcript = frames.at("transcript");
    // Row 1 starts at 242 + 16 = 258 and ends at 258 + 242 = 500, flush with the canvas.
    EXPECT_DOUBLE_EQ(transcript.y, 258);
    EXPECT_DOUBLE_EQ(transcript.width, 900);
    EXPECT_DOUBLE_EQ(transcript.maxY(), 500);
    // Only finiteness is required of a tile with extreme cells; where it lands is left open.
    const auto& wild = frames.at("wild");
    EXPECT_TRUE(std::isfinite(wild.x) && std::isfinite(wild.y) && std::isfinite(wild.width));

    for (const double bad : {kNaN, kInf, -kInf}) {
        for (const auto& [id, frame] : tileFrames(Layout::defaultLayout().tiles, bad, bad)) {
            EXPECT_TRUE(std::isfinite(frame.x) && std::isfinite(frame.width) && std::isfinite(frame.height)) << id;
        }
    }
}

// A card counts when it covers row 1, whether it starts there or reaches it from row 0 with a span
// of two. The built-in layouts give false, although the grid itself has a bottom row.
TEST(TileGridTest, OnlyACardReachingTheBottomRowCounts) {
    for (const auto* layout : {&Layout::defaultLayout(), &Layout::recordingLayout()}) {
        EXPECT_FALSE(hasCardInBottomRow(layout->tiles));
    }
    EXPECT_FALSE(hasCardInBottomRow(Layout::standardLayout({}).tiles));
    EXPECT_TRUE(hasCardInBottomRow({{"summary", 2, 1, 1, 1}}));
    EXPECT_TRUE(hasCardInBottomRow({{"clinicalNote", 0, 0, 1, 2}}));
    // Row plus span would overflow in both of these extreme cases, so the answer has to come from
    // a comparison that survives it.
    EXPECT_TRUE(hasCardInBottomRow({{"a", 0, kGridInt64Max, 1, kGridInt64Max}}));
    EXPECT_FALSE(hasCardInBottomRow({{"a", 0, kGridInt64Min, 1, kGridInt64Min}}));
}

// A move keeps the size and holds the whole frame inside the canvas. A resize moves only the
// grabbed sides, between the canvas edge and one cell from the opposite side. A NaN or infinite
// translation counts as no movement at all, unlike in the resize proposals, where infinity reaches
// the grid's edge.
TEST(TileGridTest, LiveFramesStayInsideTheCanvasAndKeepOneCell) {
    // 900 x 500: cells 289.33 x 242, a pitch of 305.33 x 258.
    const GridRect start{305, 0, 290, 242};
    const double cell = (900.0 - 32) / 3;
    struct Case {
        const char* name;
        std::optional<Edge> edge;
        GridOffset translation;
        GridRect expected;
    };
    for (const auto& c : {
             // The limits follow from the start frame: a move stops at x = 900 - 290 = 610 and y =
             // 500 - 242 = 258. The right side is at 305 + 290 = 595, which stays fixed while the
             // left side is dragged.
             Case{"move", std::nullopt, {10, 20}, {315, 20, 290, 242}},
             Case{"move past the right and bottom", std::nullopt, {5000, 5000}, {610, 258, 290, 242}},
             Case{"move past the left and top", std::nullopt, {-5000, -5000}, {0, 0, 290, 242}},
             Case{"move by NaN", std::nullopt, {kNaN, kInf}, start},
             Case{"right grows to the canvas edge", Edge::right, {5000, 0}, {305, 0, 595, 242}},
             Case{"right stops one cell from the left", Edge::right, {-5000, 0}, {305, 0, cell, 242}},
             Case{"left stops one cell from the right", Edge::left, {5000, 0}, {595 - cell, 0, cell, 242}},
             Case{"left stops at the canvas", Edge::left, {-5000, 0}, {0, 0, 595, 242}},
             Case{"bottom-right", Edge::bottomRight, {100, 300}, {305, 0, 390, 500}},
             Case{"top stays at the canvas", Edge::top, {0, -10}, start},
             Case{"resize by NaN", Edge::topLeft, {kNaN, -kInf}, start},
         }) {
        SCOPED_TRACE(c.name);
        const auto frame = liveFrame(c.edge, start, c.translation, 900, 500);
        EXPECT_DOUBLE_EQ(frame.x, c.expected.x);
        EXPECT_DOUBLE_EQ(frame.y, c.expected.y);
        EXPECT_DOUBLE_EQ(frame.width, c.expected.width);
        EXPECT_DOUBLE_EQ(frame.height, c.expected.height);
    }
    // The sum of two values of 1e308 exceeds the largest double, about 1.8e308, so unguarded sums
    // here would turn infinite.
    const auto huge = liveFrame(Edge::bottomRight, {1e308, 1e308, 1e308, 1e308}, {1e308, 1e308}, 1e308, 1e308);
    EXPECT_TRUE(std::isfinite(huge.x) && std::isfinite(huge.width) && std::isfinite(huge.height));
}

// The drag distance is rounded to whole pitches, with halves going in the direction of the drag,
// and then added to the grabbed side. So 1.5 pitches count as 2, and a span of 3 dragged back by
// half a pitch becomes 2; rounding the side's position, 2.5, would have given 3.
TEST(TileGridTest, ResizeProposalsMoveTheGrabbedSidesByWholeCells) {
    const double pitchX = (900.0 - 32) / 3 + 16;
    const double pitchY = 242 + 16;
    struct Case {
        const char* name;
        Tile tile;
        Edge edge;
        GridOffset translation;
        std::optional<Tile> expected;
    };
    for (const auto& c : {
             Case{"right 1.5 cells", {"a", 0, 0, 1, 1}, Edge::right, {1.5 * pitchX, 0}, Tile{"a", 0, 0, 3, 1}},
             Case{"right half a cell", {"a", 0, 0, 1, 1}, Edge::right, {0.5 * pitchX, 0}, Tile{"a", 0, 0, 2, 1}},
             Case{"right back 0.4", {"a", 0, 0, 1, 1}, Edge::right, {-0.4 * pitchX, 0}, Tile{"a", 0, 0, 1, 1}},
             Case{"right back half a cell of a wide tile",
                  {"a", 0, 0, 3, 1},
                  Edge::right,
                  {-0.5 * pitchX, 0},
                  Tile{"a", 0, 0, 2, 1}},
             Case{"left 3 out", {"a", 1, 0, 2, 1}, Edge::left, {-3 * pitchX, 0}, Tile{"a", 0, 0, 3, 1}},
             Case{"left 5 in", {"a", 1, 0, 2, 1}, Edge::left, {5 * pitchX, 0}, Tile{"a", 2, 0, 1, 1}},
             Case{"top-left", {"a", 1, 1, 2, 1}, Edge::topLeft, {-pitchX, -pitchY}, Tile{"a", 0, 0, 3, 2}},
             Case{"bottom past the grid", {"a", 0, 0, 1, 1}, Edge::bottom, {0, 9 * pitchY}, Tile{"a", 0, 0, 1, 2}},
             Case{"bottom-left ignores the wrong axis",
                  {"a", 2, 0, 1, 1},
                  Edge::bottomLeft,
                  {-pitchX, -pitchY},
                  Tile{"a", 1, 0, 2, 1}},
             Case{"infinite", {"a", 1, 0, 1, 1}, Edge::topRight, {kInf, -kInf}, Tile{"a", 1, 0, 2, 1}},
             Case{"NaN", {"a", 1, 0, 1, 1}, Edge::right, {kNaN, 0}, Tile{"a", 1, 0, 1, 1}},
             Case{"stored extremes", {"a", kGridInt64Max, 0, kGridInt64Max, 1}, Edge::left, {-pitchX, 0}, std::nullopt},
             Case{"no such tile", {"b", 0, 0, 1, 1}, Edge::right, {0, 0}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        // The tile "x" comes first so that the target has to be found by id. It also occupies cell
        // (0, 1), which the proposal for "bottom past the grid" covers: proposals ignore
        // collisions.
        const std::vector<Tile> tiles{{"x", 0, 1, 1, 1}, c.tile};
        // In this one case the board holds "b" while "a" is asked for.
        const std::string id = c.name == std::string("no such tile") ? "a" : c.tile.id;
        EXPECT_EQ(resizeProposal(id, c.edge, tiles, c.translation, 900, 500), c.expected);
    }
    // Without a cell size there is nothing to snap to, so the answer is nullopt and not the
    // unchanged tile.
    EXPECT_EQ(resizeProposal("a", Edge::right, {{"a", 0, 0, 1, 1}}, {100, 0}, 20, 10), std::nullopt);
    EXPECT_EQ(resizeProposal("a", Edge::right, {{"a", 0, 0, 1, 1}}, {100, 0}, kNaN, 500), std::nullopt);
}

// The origin is divided by the pitch and rounded, then clamped so that the whole span fits. For
// {300, 140} that is 0.98 and 0.54, hence column 1, row 1; {152, 128} gives 0.498 and 0.496 and
// stays at 0, 0. A tile two columns wide can go no further right than column 1, even for an
// infinite x.
TEST(TileGridTest, MoveProposalsSnapTheOriginToTheNearestCellInsideTheGrid) {
    const std::vector<Tile> tiles{{"a", 0, 0, 2, 1}, {"b", 0, 1, 1, 1}};
    struct Case {
        const char* name;
        GridPoint origin;
        std::optional<Tile> expected;
    };
    for (const auto& c : {
             Case{"nearest cell", {300, 140}, Tile{"a", 1, 1, 2, 1}},
             Case{"just under half a pitch", {152, 128}, Tile{"a", 0, 0, 2, 1}},
             Case{"far right", {1e9, 0}, Tile{"a", 1, 0, 2, 1}},
             Case{"negative", {-400, -400}, Tile{"a", 0, 0, 2, 1}},
             Case{"not finite", {kInf, kNaN}, Tile{"a", 1, 0, 2, 1}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moveProposal("a", tiles, c.origin, 900, 500), c.expected);
    }
    EXPECT_EQ(moveProposal("a", tiles, {0, 0}, 20, 10), std::nullopt);
    EXPECT_EQ(moveProposal("z", tiles, {0, 0}, 900, 500), std::nullopt);
    // A stored span that no grid can hold is refused, though the origin itself is fine.
    EXPECT_EQ(moveProposal("a", {{"a", 0, 0, kGridInt64Min, 1}}, {0, 0}, 900, 500), std::nullopt);
}

}  // namespace
}  // namespace rizi::tile_board
