// Taking cards off a board over a notebook in memory and its preferences, taking that back and
// doing it again, also after later edits; the deleted tile's motion and poof frame; and the
// transcript's shred from the board.

#include "tile_board/tile_deletion.hpp"

#include <gtest/gtest.h>

#include "model/session_children.hpp"
#include "model/session_store_fixture.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using Tile = Layout::Tile;
using model::TranscriptionSession;

// The ids are copied into std::string because Tile and the helpers below take them in that form.
const std::string kNote(Layout::clinicalNoteID);
const std::string kSummary(Layout::summaryID);
const std::string kActions(Layout::actionItemsID);

// The three cards side by side in the top row, the bottom row free, the transcript detached.
Layout threeCardsLayout() {
    return Layout::standardLayout(Layout::defaultHeaderTints()).detachingTranscript();
}

// A step's answer: whether it stored something; none when it failed.
std::optional<bool> answer(const Result<bool, json::JsonError>& result) {
    // A failed step becomes nullopt and not false, so a test that expects "nothing stored" can't
    // pass on an error.
    if (!result) return std::nullopt;
    return *result;
}

// A missing tile gives nullopt, so one comparison with an expected Tile checks both presence and
// exact cells.
std::optional<Tile> tileOf(const Layout& layout, const std::string& id) {
    for (const auto& tile : layout.tiles)
        if (tile.id == id) return tile;
    return std::nullopt;
}

class TileDeletionTest : public model::session_store_testing::SessionStoreTest {
protected:
    // The session is inactive and starts with three segments, the count the transcript tests look
    // for after a failed or refused shred.
    std::shared_ptr<TranscriptionSession> settledSession() {
        auto session = newSession(false, 3);
        session->setTranscriptionProcessingStateRawValue("completed");
        return session;
    }

    // A settled session's board with the three cards stored.
    TileBoardState threeCardBoard() {
        TileBoardState board({settledSession(), &context, std::nullopt, false}, preferences, clock);
        // EXPECT is used because gtest's ASSERT macros return without a value, which doesn't
        // compile in a function that returns a board.
        EXPECT_TRUE(board.storeLayout(threeCardsLayout()));
        return board;
    }

    // Stores the current layout with one tile placed anew, as a drag or a resize would.
    static void place(TileBoardState& board, const Tile& tile) {
        // A placement that doesn't fit gives an empty result, so it is checked before it is
        // dereferenced. A failed ASSERT here leaves only this helper; the calling test runs on.
        const auto placed = board.currentLayout().placingTile(tile);
        ASSERT_TRUE(placed);
        ASSERT_TRUE(board.storeLayout(*placed));
    }

    // Each call shares the fixture's list of deleted tiles and passes the clock's present
    // continuous time, which becomes the entry's startedAt.
    std::optional<CardDeletion> deleteTile(TileBoardState& board, const std::string& id) {
        return deleteCardTile(board, deleting, id, clock.continuousNow());
    }

    // This list outlives any single board, so a test that builds several boards must clear it
    // between them.
    std::vector<DeletingTile> deleting;
};

TEST_F(TileDeletionTest, DeleteUndoAndRedoGiveBackEachOtherExactlyWhenNothingChangedInBetween) {
    auto board = threeCardBoard();
    const auto before = board.currentLayout();

    auto step = deleteTile(board, kSummary);
    ASSERT_TRUE(step);
    EXPECT_EQ(CardDeletion::actionName, "Delete Card");
    const auto after = board.currentLayout();
    EXPECT_FALSE(tileOf(after, kSummary));
    // Deletion leaves two traces: the tile goes from the list and its id enters deletedTileIDs.
    // Undo has to reverse both.
    EXPECT_TRUE(after.deletedTileIDs.contains(kSummary));
    EXPECT_EQ(after.tiles.size(), 2u);
    ASSERT_EQ(deleting.size(), 1u);
    // The entry keeps the tile's old block, column 1, row 0, one cell by one, because the stored
    // layout no longer holds it.
    EXPECT_EQ(deleting[0].tile, (Tile{kSummary, 1, 0, 1, 1}));
    EXPECT_FALSE(deleting[0].wasExpanded);

    // The second round shows that one step object can be undone and redone repeatedly without
    // losing what it needs to restore.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(answer(step->undo(board)), true);
        EXPECT_EQ(board.currentLayout(), before);
        ASSERT_EQ(answer(step->redo(board)), true);
        EXPECT_EQ(board.currentLayout(), after);
    }
    EXPECT_EQ(deleting.size(), 1u) << "undo and redo leave the animations alone";

    // An edit after the undo survives the redo.
    ASSERT_EQ(answer(step->undo(board)), true);
    // The note moves from cell (0, 0) to (0, 1) while the summary is back. A redo that merely
    // restored the saved "after" layout would put the note back at (0, 0).
    place(board, Tile{kNote, 0, 1, 1, 1});
    ASSERT_EQ(answer(step->redo(board)), true);
    const auto redone = board.currentLayout();
    EXPECT_FALSE(tileOf(redone, kSummary));
    EXPECT_EQ(tileOf(redone, kNote), (Tile{kNote, 0, 1, 1, 1}));
}

// Edits stored after the deletion are kept: the card comes back into the layout as it is now.
TEST_F(TileDeletionTest, UndoAfterLaterEditsPutsTheCardBackIntoTheCurrentLayout) {
    struct Case {
        const char* name;
        std::vector<Tile> laterEdits;
        std::optional<Tile> restored;  // none: no cell is free, nothing changes
    };
    // After the deletion the note is at (0, 0), the action items at (2, 0), and (1, 0) is free.
    // Free cells are searched row by row: widening the note to two columns fills the top row, so
    // the summary lands at (0, 1); moving the action items to (1, 0) frees (2, 0), which comes
    // before (0, 1). In the last case the note takes four cells and the action items two, which
    // uses up all six.
    const std::vector<Case> cases = {
        {"a move elsewhere: its old cell", {Tile{kActions, 2, 1, 1, 1}}, Tile{kSummary, 1, 0, 1, 1}},
        {"a resize elsewhere: its old cell", {Tile{kActions, 2, 0, 1, 2}}, Tile{kSummary, 1, 0, 1, 1}},
        {"a resize over its cell: the first free cell", {Tile{kNote, 0, 0, 2, 1}}, Tile{kSummary, 0, 1, 1, 1}},
        {"a move onto its cell: the first free cell", {Tile{kActions, 1, 0, 1, 1}}, Tile{kSummary, 2, 0, 1, 1}},
        {"a full grid: stays deleted", {Tile{kNote, 0, 0, 2, 2}, Tile{kActions, 2, 0, 1, 2}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deleting.clear();
        auto board = threeCardBoard();
        auto step = deleteTile(board, kSummary);
        ASSERT_TRUE(step);
        for (const auto& edit : c.laterEdits) place(board, edit);
        // Taken after the edits, this snapshot is what a failed undo must leave and what a redo
        // must return to.
        const auto edited = board.currentLayout();

        // Finding no free cell is an answer of false, not an error, so the expectation follows
        // directly from whether the case names a restored tile.
        ASSERT_EQ(answer(step->undo(board)), c.restored.has_value());
        const auto undone = board.currentLayout();
        if (!c.restored) {
            EXPECT_EQ(undone, edited);
            continue;
        }
        EXPECT_EQ(tileOf(undone, kSummary), c.restored);
        EXPECT_FALSE(undone.deletedTileIDs.contains(kSummary));
        EXPECT_TRUE(undone.isValid());
        // Undo may only add the summary; it must not re-pack the other tiles to make room for it.
        for (const auto& tile : edited.tiles) EXPECT_EQ(tileOf(undone, tile.id), tile) << tile.id;

        // Redo works from the card's id, so it also succeeds where undo put the card in a
        // different cell from the one it left.
        ASSERT_EQ(answer(step->redo(board)), true);
        EXPECT_EQ(board.currentLayout(), edited) << "redo takes the card off the edited layout again";
    }
}

TEST_F(TileDeletionTest, NothingHappensOnABusyBoardOrForATileNotOnTheBoard) {
    auto board = threeCardBoard();
    const auto stored = board.savedLayoutData();
    EXPECT_FALSE(deleteTile(board, "no-such-card"));

    board.setStoppingRecording(true);  // busy: the recording is being finished
    // Without this precondition the refusal below could have another cause. The same deletion
    // succeeds once the flag is cleared.
    ASSERT_FALSE(board.canArrange());
    EXPECT_FALSE(deleteTile(board, kSummary));

    board.setStoppingRecording(false);
    ASSERT_TRUE(deleteTile(board, kSummary));
    const auto afterDeletion = board.savedLayoutData();
    EXPECT_FALSE(deleteTile(board, kSummary)) << "a second click after the tile left";

    // This shows that a real deletion does change the saved data, which gives the equality on the
    // next line its meaning.
    EXPECT_NE(afterDeletion, stored);
    EXPECT_EQ(board.savedLayoutData(), afterDeletion);
    EXPECT_EQ(deleting.size(), 1u);
}

TEST_F(TileDeletionTest, TheExpandedTileGoesBackAtOnceAndItsPoofCoversTheWholeCanvas) {
    auto board = threeCardBoard();
    board.expandedID = kSummary;
    // The proposal still contains the summary and is set together with the expanded id, so one
    // deletion has to clear both.
    board.editingLayout = threeCardsLayout();
    auto step = deleteTile(board, kSummary);
    ASSERT_TRUE(step);
    EXPECT_FALSE(board.expandedID);
    EXPECT_FALSE(board.editingLayout) << "the drag's proposal is dropped";
    ASSERT_EQ(deleting.size(), 1u);
    EXPECT_TRUE(deleting[0].wasExpanded);
    // The frame is the full 600 by 400 canvas, not the block in column 1, because the entry
    // remembers that the tile was expanded.
    EXPECT_EQ(deletedTileFrame(deleting[0], board.displayedLayout(), 600, 400), (GridRect{0, 0, 600, 400}));

    // Deleted again after an undo: one entry, the newer one, from its grid block.
    ASSERT_EQ(answer(step->undo(board)), true);
    // Undo doesn't remove the entry from the list. The frame is withheld because the displayed
    // layout contains the tile again.
    EXPECT_FALSE(deletedTileFrame(deleting[0], board.displayedLayout(), 600, 400)) << "the tile is back";
    // Moving the clock gives the second deletion a different start time, so a leftover first entry
    // would fail the startedAt check.
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(deleteTile(board, kSummary));
    ASSERT_EQ(deleting.size(), 1u);
    EXPECT_FALSE(deleting[0].wasExpanded);
    EXPECT_EQ(deleting[0].startedAt, clock.continuousNow());
    // The displayed layout no longer has the summary, so the expected frame is worked out from a
    // list holding only its old block.
    const std::vector<Tile> summaryOnly{Tile{kSummary, 1, 0, 1, 1}};
    EXPECT_EQ(deletedTileFrame(deleting[0], board.displayedLayout(), 600, 400),
              tileFrames(summaryOnly, 600, 400).at(kSummary));

    removeDeletingTile(deleting, kSummary);
    EXPECT_TRUE(deleting.empty());
}

TEST(DeletedTileMotionTest, SwellsShrinksAndFades) {
    struct Case {
        double t;
        bool reduceMotion;
        double scale, opacity;
    };
    // Times before the start or past 0.14 hold the end values. The scale peaks at 1.075 at t =
    // 0.055, then falls evenly by 0.215 over 0.085: at 0.09 that is 1.075 - 0.215 * 0.035 / 0.085,
    // about 0.986. The later opacities fit (0.14 - t) / 0.1, giving 0.85, 0.5 and 0; that line
    // reaches 1 at 0.04, so 0.0275 is still opaque. Reduced motion fixes the scale at 1 but keeps
    // the fade.
    const Case cases[] = {
        {-0.5, false, 1, 1},         {0.0275, false, 1 + 0.075 * std::sqrt(0.5), 1},
        {0.055, false, 1.075, 0.85}, {0.14, false, 0.86, 0},
        {2, false, 0.86, 0},         {0.09, false, 1.075 - 0.215 * 0.035 / 0.085, 0.5},
        {0.0275, true, 1, 1},        {0.09, true, 1, 0.5},
        {0.14, true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " reduce " << c.reduceMotion);
        const auto motion = deletedTileMotion(c.t, c.reduceMotion);
        // The curves are computed in floating point, so a tiny tolerance stands in for exact
        // equality.
        EXPECT_NEAR(motion.scale, c.scale, 1e-9);
        EXPECT_NEAR(motion.opacity, c.opacity, 1e-9);
        EXPECT_EQ(motion.showsParticles, !c.reduceMotion);
    }
}

class TranscriptDeletionTest : public TileDeletionTest {
protected:
    // Every request takes a new watch on the fixture's lifetime, and valueOf turns the outcome
    // into a Result the tests can inspect directly.
    Result<TranscriptDeletion, model::StoreError> shred(TileBoardState& board) {
        return valueOf(deleteTranscript(board, clock, boardLifetime.watch()));
    }

    // As a fixture member it stays alive for the whole test, so no shred here runs with its
    // board's lifetime already ended.
    Lifetime boardLifetime;
};

TEST_F(TranscriptDeletionTest, ShreddingRemovesTheTranscriptSavesAndStartsThePillsPoof) {
    auto session = settledSession();
    TileBoardState board({session, &context, std::nullopt, false}, preferences, clock);
    board.expandedID = std::string(Layout::transcriptID);
    // The clock isn't advanced before the checks, so the board's start time and the session's
    // shred time can both be compared exactly. Both use now(), whereas a deleted tile's start uses
    // continuousNow().
    const auto now = clock.now();

    auto shredded = shred(board);
    ASSERT_TRUE(shredded);
    EXPECT_EQ(*shredded, TranscriptDeletion::shredded);
    EXPECT_EQ(board.transcriptDeletionStartedAt, now);
    EXPECT_FALSE(board.expandedID);
    EXPECT_EQ(session->transcriptShreddedAt(), now);
    EXPECT_EQ(stored<model::TranscriptSegment>(), 0u) << "the shred is saved";

    // Nothing is left: a second request changes nothing.
    board.transcriptDeletionStartedAt.reset();
    auto again = shred(board);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, TranscriptDeletion::unchanged);
    EXPECT_FALSE(board.transcriptDeletionStartedAt);
}

TEST_F(TranscriptDeletionTest, AFailedSaveIsReturnedAndLeavesTheBoardAsItWas) {
    auto session = settledSession();
    TileBoardState board({session, &context, std::nullopt, false}, preferences, clock);
    board.expandedID = std::string(Layout::transcriptID);
    // The failure is set up after the session and board exist, so that the single failing save is
    // the shred's own.
    store->failNextSaves(1, "The disk is full.");

    auto failed = shred(board);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description, "The disk is full.");
    EXPECT_FALSE(board.transcriptDeletionStartedAt);
    EXPECT_EQ(board.expandedID, std::string(Layout::transcriptID));
    // Both sides are checked: the board must offer the transcript again and the store must still
    // hold all three segments.
    EXPECT_TRUE(board.isTranscriptAvailable());
    EXPECT_EQ(stored<model::TranscriptSegment>(), 3u);
}

TEST_F(TranscriptDeletionTest, EditorActiveSessionAndPreparationBoardDeleteNothing) {
    struct Case {
        const char* name;
        bool active, editor, preparation;
        TranscriptDeletion expected;
        bool animates;
    };
    // The editor answers "shredded" and starts the animation although the session keeps its
    // transcript, so that answer alone doesn't prove that anything was removed.
    const Case cases[] = {
        {"layout editor: only the animation", false, true, false, TranscriptDeletion::shredded, true},
        {"active session: refused", true, false, false, TranscriptDeletion::unchanged, false},
        {"preparation board: no transcript of its own", false, false, true, TranscriptDeletion::unchanged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = newSession(c.active, 3);
        std::optional<UpNextBoardSource> upNext;
        if (c.preparation) upNext = UpNextBoardSource{newClient(), Uuid::random(), session};
        // The editor board gets a null context, and the preparation board gets the session both
        // directly and through its source.
        TileBoardState board({session, c.editor ? nullptr : &context, upNext, c.editor}, preferences, clock);

        auto answer = shred(board);
        // A refusal is a successful result holding "unchanged"; an error is reserved for a failure
        // such as a save that didn't go through.
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, c.expected);
        EXPECT_EQ(board.transcriptDeletionStartedAt.has_value(), c.animates);
        // These two checks hold in every case, including the editor's, where the animation does
        // run.
        EXPECT_FALSE(session->transcriptShreddedAt());
        EXPECT_EQ(session->segments().size(), 3u);
    }
}

}  // namespace
}  // namespace rizi::tile_board
