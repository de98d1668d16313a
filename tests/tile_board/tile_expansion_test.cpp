// Expanding a tile and sending it back in three phases on the fake clock, the requests that do
// nothing, Reduce Motion, and a reset in the middle of a swap.

#include "tile_board/tile_expansion.hpp"

#include <gtest/gtest.h>

#include "model/session_store_fixture.hpp"
#include "tile_board/tile_board_state.hpp"

namespace rizi::tile_board {
namespace {

using Phase = TileExpansionPhase;
using model::TranscriptionSession;

class TileExpansionTest : public model::session_store_testing::SessionStoreTest {
protected:
    std::shared_ptr<TranscriptionSession> settledSession() {
        auto session = newSession(false, 2);
        session->setTranscriptionProcessingStateRawValue("completed");
        return session;
    }
    ContinuousInstant at(double secondsLater) const { return start + seconds(secondsLater); }

    std::shared_ptr<TranscriptionSession> session = settledSession();
    TileBoardState state{{session, &context, std::nullopt, false}, preferences, clock};
    TileExpansion expansion{state};
    ContinuousInstant start = clock.continuousNow();
};

struct ExpansionRow {
    double time;
    Phase phase;
    std::optional<std::string> expandedID;
    bool hidden;      // the header and content are hidden for the swap
    bool transition;  // a swap is in flight
    double expansion, contentOpacity;
};

void expectExpansionRows(TileExpansion& expansion, const TileBoardState& state, ContinuousInstant start,
                         const std::vector<ExpansionRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.time);
        const auto now = start + seconds(row.time);
        expansion.advance(now);
        const auto frame = expansion.frame(now);
        EXPECT_EQ(frame.phase, row.phase);
        EXPECT_EQ(state.expandedID, row.expandedID);
        EXPECT_EQ(expansion.hiddenContentID().has_value(), row.hidden);
        EXPECT_EQ(expansion.isTransitioning(), row.transition);
        EXPECT_NEAR(frame.expansion, row.expansion, 0.02);
        EXPECT_NEAR(frame.contentOpacity, row.contentOpacity, 0.02);
        EXPECT_NEAR(frame.othersOpacity, 1 - row.expansion, 0.02);
    }
}

TEST_F(TileExpansionTest, ExpandsAndReturnsInThreePhases) {
    ASSERT_TRUE(expansion.expandTile("summary", at(0), false));
    EXPECT_EQ(expansion.frontID(), "summary");
    const std::string summary = "summary";
    // Hide 0.08 s ease-out, resize to 0.40 on the quick-settling curve, reveal to 0.52 ease-in.
    expectExpansionRows(expansion, state, start,
                        {
                            {0.00, Phase::hiding, std::nullopt, true, true, 0, 1},
                            {0.04, Phase::hiding, std::nullopt, true, true, 0, 0.33},
                            {0.08, Phase::resizing, summary, true, true, 0, 0},
                            {0.16, Phase::resizing, summary, true, true, 0.76, 0},
                            {0.40, Phase::revealing, summary, false, true, 1, 0},
                            {0.46, Phase::revealing, summary, false, true, 1, 0.32},
                            {0.52, Phase::expanded, summary, false, false, 1, 1},
                        });
    // The way back: the same phases, the frame moving home.
    const double back = 1.0;
    ASSERT_TRUE(expansion.collapseExpandedTile(at(back), false));
    expectExpansionRows(expansion, state, start,
                        {
                            {back + 0.04, Phase::hiding, summary, true, true, 1, 0.33},
                            {back + 0.16, Phase::resizing, std::nullopt, true, true, 0.24, 0},
                            {back + 0.46, Phase::revealing, std::nullopt, false, true, 0, 0.32},
                            {back + 0.52, Phase::grid, std::nullopt, false, false, 0, 1},
                        });
}

TEST_F(TileExpansionTest, RequestsThatDoNothing) {
    // A second click while the first swap runs, on the same tile or another, starts nothing.
    ASSERT_TRUE(expansion.expandTile("summary", at(0), false));
    EXPECT_FALSE(expansion.expandTile("summary", at(0.01), false));
    EXPECT_FALSE(expansion.expandTile("clinicalNote", at(0.3), false));
    EXPECT_FALSE(expansion.collapseExpandedTile(at(0.3), false)) << "no return during the swap";
    expansion.advance(at(1));
    EXPECT_FALSE(expansion.expandTile("clinicalNote", at(1), false)) << "a tile is expanded";
    EXPECT_FALSE(expansion.collapseExpandedTile(at(1), false, true)) << "an editor is open";
    EXPECT_EQ(state.expandedID, "summary");

    // Nothing expanded: nothing to send back.
    TileExpansion idle(state);
    state.expandedID.reset();
    EXPECT_FALSE(idle.collapseExpandedTile(at(2), false));
    // A drag in progress.
    state.editingLayout = state.currentLayout();
    EXPECT_FALSE(idle.expandTile("summary", at(2), false));
    state.editingLayout.reset();

    // The layout preview opens only the transcript.
    TileBoardState preview({session, nullptr, std::nullopt, true}, preferences, clock);
    TileExpansion previewExpansion(preview);
    EXPECT_FALSE(previewExpansion.expandTile("summary", at(0), true));
    EXPECT_TRUE(previewExpansion.expandTile("transcript", at(0), true));

    // A busy board: live recording, or the transcript still being processed.
    auto live = newSession(true, 1);
    TileBoardState recording({live, &context, std::nullopt, false}, preferences, clock);
    ASSERT_TRUE(recording.isRecordingBoard());
    TileExpansion recordingExpansion(recording);
    EXPECT_FALSE(recordingExpansion.expandTile("transcript", at(0), true));
    auto processing = newSession(false, 1);
    processing->setTranscriptionProcessingStateRawValue("postSession");
    TileBoardState processingState({processing, &context, std::nullopt, false}, preferences, clock);
    TileExpansion processingExpansion(processingState);
    EXPECT_FALSE(processingExpansion.expandTile("summary", at(0), true));
}

TEST_F(TileExpansionTest, ReduceMotionAppliesAtOnce) {
    ASSERT_TRUE(expansion.expandTile("transcript", at(0), true));
    EXPECT_EQ(state.expandedID, "transcript");
    EXPECT_FALSE(expansion.isTransitioning());
    EXPECT_FALSE(expansion.hiddenContentID());
    EXPECT_EQ(expansion.frame(at(0)).phase, Phase::expanded);
    ASSERT_TRUE(expansion.collapseExpandedTile(at(0), true));
    EXPECT_FALSE(state.expandedID);
    EXPECT_EQ(expansion.frame(at(0)).phase, Phase::grid);
}

TEST_F(TileExpansionTest, AResetEndsTheSwapForGood) {
    ASSERT_TRUE(expansion.expandTile("summary", at(0), false));
    expansion.advance(at(0.1));
    ASSERT_EQ(state.expandedID, "summary");
    expansion.reset();
    // The rest of the old swap does nothing: the board stays in the grid state.
    EXPECT_FALSE(expansion.advance(at(1)));
    EXPECT_FALSE(state.expandedID);
    EXPECT_FALSE(expansion.hiddenContentID());
    EXPECT_EQ(expansion.frame(at(1)).phase, Phase::grid);
    EXPECT_TRUE(expansion.expandTile("clinicalNote", at(1), false)) << "a new expansion may start";
}

}  // namespace
}  // namespace rizi::tile_board
