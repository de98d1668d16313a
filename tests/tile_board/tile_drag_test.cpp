// Dragging and resizing tiles through the pointer calls the board's widget makes, over a settled
// session's board in memory: the proposals and their re-packing, the store on release, a busy
// board, Escape, the feedback tokens, the handles' zones and the delayed hover.

#include "tile_board/tile_drag.hpp"

#include <gtest/gtest.h>

#include "model/session_store_fixture.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using Edge = model::SessionTileLayout::Edge;
using Effect = ui_kit::InterfaceSounds::Effect;

// Cells of 200 × 200 with 16-point gutters: cell (c, r) starts at (216 c, 216 r).
constexpr GridSize kTileDragCanvas{632, 416};
constexpr double kTileDragPitch = 216;

GridPoint cellCentre(double column, double row) {
    return {column * kTileDragPitch + 100, row * kTileDragPitch + 100};
}

class TileDragTest : public model::session_store_testing::SessionStoreTest {
protected:
    TileDragTest() {
        session = newSession(false, 2);
        session->setTranscriptionProcessingStateRawValue("completed");
        board.emplace(TileBoardState::Inputs{session, &context, std::nullopt, false}, preferences, clock);
        // The three cards on the top row, a custom card below the first; cells 4 and 5 are free.
        layout = Layout::standardLayout(Layout::defaultHeaderTints()).detachingTranscript();
        layout.tiles.push_back({kCard, 0, 1, 1, 1});
        EXPECT_TRUE(board->storeLayout(layout));
        layout = board->currentLayout();
        drag.emplace(*board, main, clock);
    }
    ~TileDragTest() override { drag.reset(); }

    std::string storedText() const { return preferences.stringForKey(board->layoutStorageKey()).value_or(""); }
    static std::string encoded(const Layout& value) { return *value.encode(); }
    Layout with(const std::string& id, std::int64_t column, std::int64_t row, std::int64_t columns = 1,
                std::int64_t rows = 1) const {
        auto moved = layout;
        for (auto& tile : moved.tiles) {
            if (tile.id == id) tile = {id, column, row, columns, rows};
        }
        return moved;
    }

    static constexpr const char* kCard = "0F0E0D0C-0B0A-4908-8706-050403020100";
    const std::string note{Layout::clinicalNoteID};
    const std::string summary{Layout::summaryID};

    std::shared_ptr<model::TranscriptionSession> session;
    std::optional<TileBoardState> board;
    Layout layout;
    std::optional<TileDragController> drag;
};

TEST_F(TileDragTest, ADragAcrossCellsRepacksTheOthersAndStoresOnRelease) {
    ASSERT_TRUE(drag->pointerPressed(cellCentre(0, 0), kTileDragCanvas).consumed);
    EXPECT_TRUE(drag->pointerDragged({103, 103}, kTileDragCanvas).consumed);
    EXPECT_FALSE(drag->editing()) << "under 5 points a drag has not begun";

    // One cell to the right: the summary is in the way and the layout model pushes it aside.
    const auto toSummary = drag->pointerDragged({100 + kTileDragPitch, 100}, kTileDragCanvas);
    ASSERT_TRUE(drag->editing());
    EXPECT_EQ(drag->cursor(), TileCursor::closedHand);
    EXPECT_EQ(drag->frontID(), note);
    EXPECT_EQ(drag->editing()->dragFrame, (GridRect{kTileDragPitch, 0, 200, 200}));
    const auto pushed = layout.placingTile({note, 1, 0, 1, 1});
    ASSERT_TRUE(pushed);
    EXPECT_EQ(board->displayedLayout(), *pushed);
    EXPECT_NE(pushed->tiles[1], layout.tiles[1]) << "the summary made room";
    EXPECT_TRUE(toSummary.animation);
    EXPECT_EQ(drag->previewDestination(), (GridRect{kTileDragPitch, 0, 200, 200}));
    EXPECT_EQ(drag->dragGuideCells(kTileDragCanvas).size(), 6U);
    EXPECT_EQ(drag->dragGuideCells(kTileDragCanvas)[5], (GridRect{2 * kTileDragPitch, kTileDragPitch, 200, 200}));

    // On to the free bottom-right cell, a little off its centre: the others go back where they were.
    (void)drag->pointerDragged({100 + 2 * kTileDragPitch + 30, 100 + kTileDragPitch - 40}, kTileDragCanvas);
    EXPECT_EQ(board->displayedLayout(), with(note, 2, 1));
    EXPECT_EQ(drag->editing()->dragFrame, (GridRect{2 * kTileDragPitch, kTileDragPitch - 40, 200, 200}))
        << "the live frame follows the pointer, inside the canvas";
    EXPECT_EQ(storedText(), encoded(layout)) << "nothing is stored while the pointer is down";

    const auto released = drag->pointerReleased({100 + 2 * kTileDragPitch, 100 + kTileDragPitch}, kTileDragCanvas);
    EXPECT_TRUE(released.consumed);
    ASSERT_TRUE(released.animation);
    EXPECT_EQ(released.animation->kind, TileDragAnimation::Kind::drop);
    EXPECT_FALSE(released.storeError);
    EXPECT_EQ(storedText(), encoded(with(note, 2, 1)));
    EXPECT_FALSE(drag->editing());
    EXPECT_FALSE(drag->previewDestination());
    EXPECT_TRUE(drag->dragGuideCells(kTileDragCanvas).empty());
    EXPECT_EQ(board->displayedLayout(), with(note, 2, 1));
    EXPECT_EQ(drag->cursor(), TileCursor::arrow);

    // A press and release that never went 5 points is a click, not a drag.
    ASSERT_TRUE(drag->pointerPressed(cellCentre(0, 1), kTileDragCanvas).consumed);
    EXPECT_FALSE(drag->pointerReleased({103, kTileDragPitch + 98}, kTileDragCanvas).consumed);
    EXPECT_EQ(storedText(), encoded(with(note, 2, 1)));
}

TEST_F(TileDragTest, AResizeByACornerHandleKeepsTheLastValidProposal) {
    // The clinical note's bottom-right corner zone reaches from 182 to 207 on both axes.
    ASSERT_TRUE(drag->pointerPressed({195, 195}, kTileDragCanvas).consumed);
    (void)drag->pointerDragged({196, 196}, kTileDragCanvas);
    EXPECT_FALSE(drag->editing()) << "under 2 points a resize has not begun";

    // Half a cell and a bit to the right: two columns wide, the summary pushed aside.
    (void)drag->pointerDragged({195 + 120, 195 + 20}, kTileDragCanvas);
    ASSERT_TRUE(drag->editing());
    EXPECT_EQ(drag->editing()->edge, Edge::bottomRight);
    EXPECT_EQ(drag->hoveredEdge(), (HoveredEdge{note, Edge::bottomRight}));
    EXPECT_EQ(drag->cursor(), TileCursor::arrow) << "corners keep the arrow";
    const auto wide = layout.placingTile({note, 0, 0, 2, 1});
    ASSERT_TRUE(wide);
    EXPECT_EQ(board->displayedLayout(), *wide);
    EXPECT_EQ(drag->editing()->dragFrame, (GridRect{0, 0, 320, 220}));
    EXPECT_EQ(drag->previewDestination(), (GridRect{0, 0, 416, 200}));

    // Two by two leaves two cells for three tiles: blocked, the last valid proposal stays.
    const auto blocked = drag->pointerDragged({195 + kTileDragPitch, 195 + kTileDragPitch}, kTileDragCanvas);
    EXPECT_TRUE(drag->editing()->blocked);
    EXPECT_FALSE(blocked.animation);
    EXPECT_EQ(board->displayedLayout(), *wide);
    EXPECT_EQ(drag->previewDestination(), (GridRect{0, 0, 416, 200}));

    (void)drag->pointerReleased({195 + kTileDragPitch, 195 + kTileDragPitch}, kTileDragCanvas);
    EXPECT_EQ(storedText(), encoded(*wide)) << "released over a blocked place: the last valid proposal";
    EXPECT_FALSE(drag->hoveredEdge());
}

TEST_F(TileDragTest, ARightEdgeResizeByOneAndAHalfCellsTakesTheRowWhenTheOthersFit) {
    ASSERT_TRUE(board->storeLayout(layout.removingTile(Layout::actionItemsID).removingTile(kCard)));
    const auto roomy = board->currentLayout();
    ASSERT_EQ(roomy.tiles.size(), 2U);
    // The right band of the note: x from 193 to 207, y from 18 to 182.
    ASSERT_TRUE(drag->pointerPressed({200, 100}, kTileDragCanvas).consumed);
    (void)drag->pointerDragged({200 + 1.5 * kTileDragPitch, 100}, kTileDragCanvas);
    ASSERT_TRUE(drag->editing());
    EXPECT_EQ(drag->cursor(), TileCursor::resizeLeftRight);
    const auto proposal = board->displayedLayout();
    EXPECT_EQ(proposal.tiles[0], (Layout::Tile{note, 0, 0, 3, 1}));
    EXPECT_EQ(proposal, *roomy.placingTile({note, 0, 0, 3, 1}));
    EXPECT_TRUE(proposal.isValid());
}

TEST_F(TileDragTest, ABusyBoardRefusesEveryGesture) {
    board->setStoppingRecording(true);
    EXPECT_FALSE(drag->canEditLayout());
    EXPECT_FALSE(drag->pointerPressed(cellCentre(0, 0), kTileDragCanvas).consumed);
    EXPECT_FALSE(drag->pointerDragged(cellCentre(2, 1), kTileDragCanvas).consumed);
    EXPECT_FALSE(drag->pointerReleased(cellCentre(2, 1), kTileDragCanvas).consumed);
    drag->pointerHovered({100, 0}, kTileDragCanvas);
    EXPECT_FALSE(drag->pendingHoveredEdge());
    EXPECT_EQ(drag->cursor(), TileCursor::arrow);
    EXPECT_FALSE(drag->editing());
    EXPECT_EQ(storedText(), encoded(layout));

    // Turning busy in the middle of a drag: the release stores nothing.
    board->setStoppingRecording(false);
    ASSERT_TRUE(drag->pointerPressed(cellCentre(0, 0), kTileDragCanvas).consumed);
    (void)drag->pointerDragged(cellCentre(2, 1), kTileDragCanvas);
    ASSERT_TRUE(drag->editing());
    board->setStoppingRecording(true);
    const auto released = drag->pointerReleased(cellCentre(2, 1), kTileDragCanvas);
    EXPECT_FALSE(released.animation);
    EXPECT_FALSE(drag->editing());
    EXPECT_EQ(storedText(), encoded(layout));

    // An expanded tile blocks arranging as well.
    board->setStoppingRecording(false);
    board->expandedID = summary;
    EXPECT_FALSE(drag->pointerPressed(cellCentre(0, 0), kTileDragCanvas).consumed);
}

TEST_F(TileDragTest, EscapeAndAResizedCanvasAbandonTheDrag) {
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "canvas resized");
        ASSERT_TRUE(drag->pointerPressed(cellCentre(0, 0), kTileDragCanvas).consumed);
        (void)drag->pointerDragged(cellCentre(2, 1), kTileDragCanvas);
        ASSERT_EQ(board->displayedLayout(), with(note, 2, 1));
        if (byEscape) {
            drag->cancel();
        } else {
            (void)drag->pointerDragged(cellCentre(2, 1), GridSize{700, 416});
        }
        EXPECT_FALSE(drag->editing());
        EXPECT_FALSE(drag->previewDestination());
        EXPECT_EQ(board->displayedLayout(), layout);
        // The rest of the gesture changes nothing and is no click.
        EXPECT_TRUE(drag->pointerDragged(cellCentre(1, 1), kTileDragCanvas).consumed);
        EXPECT_FALSE(drag->editing());
        const auto released = drag->pointerReleased(cellCentre(1, 1), kTileDragCanvas);
        EXPECT_TRUE(released.consumed);
        EXPECT_FALSE(released.animation);
        EXPECT_EQ(storedText(), encoded(layout));
    }
}

TEST_F(TileDragTest, FeedbackPlaysOncePerSettledLandingPlace) {
    ASSERT_TRUE(drag->pointerPressed(cellCentre(0, 0), kTileDragCanvas).consumed);
    // Many pointer events over one place: one landing animation.
    std::vector<Uuid> tokens;
    for (double x = 200; x < 280; x += 4) {
        if (const auto animation = drag->pointerDragged({x, 100}, kTileDragCanvas).animation) {
            tokens.push_back(animation->token);
        }
    }
    ASSERT_EQ(tokens.size(), 1U);
    EXPECT_EQ(drag->animationFinished(tokens[0]), (TileDragFeedback{Effect::factReorder}));
    EXPECT_FALSE(drag->animationFinished(tokens[0])) << "once";

    // A burst of places: only the last animation's completion plays.
    const auto second = drag->pointerDragged(cellCentre(2, 1), kTileDragCanvas).animation;
    const auto third = drag->pointerDragged(cellCentre(1, 1), kTileDragCanvas).animation;
    ASSERT_TRUE(second && third);
    EXPECT_FALSE(drag->animationFinished(second->token));
    EXPECT_EQ(drag->animationFinished(third->token), (TileDragFeedback{Effect::factReorder}));

    // Escape takes back the feedback still on its way.
    const auto fourth = drag->pointerDragged(cellCentre(2, 1), kTileDragCanvas).animation;
    ASSERT_TRUE(fourth);
    drag->cancel();
    ASSERT_TRUE(drag->pointerReleased(cellCentre(2, 1), kTileDragCanvas).consumed);
    EXPECT_FALSE(drag->animationFinished(fourth->token)) << "the edit ended first";

    // The drop: its own sound, once; a landing still on its way when the pointer was released
    // plays nothing.
    ASSERT_TRUE(drag->pointerPressed(cellCentre(0, 0), kTileDragCanvas).consumed);
    const auto landing = drag->pointerDragged(cellCentre(2, 1), kTileDragCanvas).animation;
    const auto drop = drag->pointerReleased(cellCentre(2, 1), kTileDragCanvas).animation;
    ASSERT_TRUE(landing && drop);
    EXPECT_FALSE(drag->animationFinished(landing->token));
    EXPECT_EQ(drag->animationFinished(drop->token), (TileDragFeedback{Effect::factDrop}));
    EXPECT_FALSE(drag->animationFinished(drop->token));
}

TEST_F(TileDragTest, FeedbackForABlockedPlaceIsWithdrawn) {
    // Into the summary's cell, then a place where nothing fits.
    ASSERT_TRUE(drag->pointerPressed({195, 195}, kTileDragCanvas).consumed);
    const auto wide = drag->pointerDragged({195 + 120, 195}, kTileDragCanvas).animation;
    ASSERT_TRUE(wide);
    (void)drag->pointerDragged({195 + kTileDragPitch, 195 + kTileDragPitch}, kTileDragCanvas);
    ASSERT_TRUE(drag->editing()->blocked);
    EXPECT_FALSE(drag->animationFinished(wide->token));
}

TEST_F(TileDragTest, HandleZones) {
    const struct {
        double width, height;
        GridPoint point;
        std::optional<Edge> edge;
    } cases[] = {
        {100, 100, {50, -5}, Edge::top},
        {100, 100, {50, 105}, Edge::bottom},
        {100, 100, {-5, 50}, Edge::left},
        {100, 100, {106, 50}, Edge::right},
        {100, 100, {17, -7}, Edge::topLeft},
        {100, 100, {18, -7}, Edge::top},  // the corner ends where the band begins
        {100, 100, {82, 82}, Edge::bottomRight},
        {100, 100, {50, 50}, std::nullopt},
        {100, 100, {50, -8}, std::nullopt},
        {30, 30, {15, 15}, Edge::bottomRight},  // overlapping corners: the later one wins
        {30, 30, {15, 0}, Edge::topRight},
        {30, 30, {-5, 15}, Edge::bottomLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.point.x << "," << c.point.y);
        EXPECT_EQ(TileDragController::resizeHandleAt(c.point, c.width, c.height), c.edge);
    }
    EXPECT_EQ(TileDragController::resizeHandleFrame(Edge::top, 60, 60), (GridRect{18, -7, 24, 14}));
    EXPECT_EQ(TileDragController::resizeHandleFrame(Edge::left, 60, 30), (GridRect{-7, 18, 14, 0}));
    EXPECT_EQ(TileDragController::resizeHandleFrame(Edge::bottomRight, 60, 30), (GridRect{42, 12, 25, 25}));
}

TEST_F(TileDragTest, AHandleHighlightsAfterThePointerRestsOnIt) {
    int changes = 0;
    drag->onChange = [&] { ++changes; };
    drag->pointerHovered(cellCentre(0, 0), kTileDragCanvas);
    EXPECT_EQ(drag->cursor(), TileCursor::openHand) << "over a body that can move";

    // The top band, then within the delay the top-left corner: only the corner highlights.
    drag->pointerHovered({100, 2}, kTileDragCanvas);
    EXPECT_EQ(drag->pendingHoveredEdge(), (HoveredEdge{note, Edge::top}));
    clock.advance(std::chrono::milliseconds(200));
    main.runUntilIdle();
    drag->pointerHovered({4, 4}, kTileDragCanvas);
    clock.advance(std::chrono::milliseconds(200));
    main.runUntilIdle();
    EXPECT_FALSE(drag->hoveredEdge());
    clock.advance(std::chrono::milliseconds(50));
    main.runUntilIdle();
    EXPECT_EQ(drag->hoveredEdge(), (HoveredEdge{note, Edge::topLeft}));
    EXPECT_EQ(changes, 1);

    // The right band of the last tile in the list, the card below: left-right pointer.
    drag->pointerHovered({200, kTileDragPitch + 100}, kTileDragCanvas);
    EXPECT_FALSE(drag->hoveredEdge());
    clock.advance(std::chrono::milliseconds(250));
    main.runUntilIdle();
    EXPECT_EQ(drag->hoveredEdge(), (HoveredEdge{kCard, Edge::right}));
    EXPECT_EQ(drag->cursor(), TileCursor::resizeLeftRight);

    // Leaving before the delay shows nothing; a busy board at the end of the delay neither.
    drag->pointerHovered({100 + kTileDragPitch, 2}, kTileDragCanvas);
    drag->pointerLeft();
    drag->pointerHovered({100 + kTileDragPitch, 198}, kTileDragCanvas);
    board->setStoppingRecording(true);
    clock.advance(std::chrono::milliseconds(300));
    main.runUntilIdle();
    EXPECT_FALSE(drag->hoveredEdge());
    EXPECT_EQ(drag->cursor(), TileCursor::arrow);
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace rizi::tile_board
