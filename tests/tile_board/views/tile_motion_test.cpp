// How the drawn board moves outside a drag, with time from the fake clock: a stored change of a
// tile's cells springs there, a new size of the board and Reduce Motion place at once, the switch
// from the recording board fades its tiles in along its own curve, an added card fades in, and
// the pill eases to its new line when a card enters the bottom row.

#include <gtest/gtest.h>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <functional>

#include "model/session_insight_kind.hpp"
#include "model/session_store_fixture.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/transcript_pill.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using Tile = Layout::Tile;

// Reduce Motion for one scope.
struct TileMotionReducedMotion {
    explicit TileMotionReducedMotion(bool on) { ui_kit::setReduceMotion(on); }
    ~TileMotionReducedMotion() { ui_kit::setReduceMotion(false); }
};

// The body's opacity as drawn: 1 without a fade.
double tileMotionOpacity(const QWidget& widget) {
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    return effect == nullptr ? 1.0 : effect->opacity();
}

// `mid` differs from both ends and lies between them on every side.
void expectTileMotionBetween(const QRect& from, const QRect& mid, const QRect& to) {
    EXPECT_NE(mid, from);
    EXPECT_NE(mid, to);
    const auto within = [](int value, int a, int b) { return value >= std::min(a, b) && value <= std::max(a, b); };
    EXPECT_TRUE(within(mid.x(), from.x(), to.x()) && within(mid.y(), from.y(), to.y()) &&
                within(mid.width(), from.width(), to.width()) && within(mid.height(), from.height(), to.height()))
        << "from " << from.x() << "," << from.y() << " " << from.width() << "×" << from.height() << " mid " << mid.x()
        << "," << mid.y() << " " << mid.width() << "×" << mid.height() << " to " << to.x() << "," << to.y() << " "
        << to.width() << "×" << to.height();
}

class TileMotionTest : public model::session_store_testing::SessionStoreTest {
protected:
    // A board over these tiles (the transcript detached unless it is among them), shown at
    // `width` × `height`.
    SessionTileBoard& boardWith(std::vector<Tile> tiles, bool recording = false, int width = 900, int height = 600) {
        session_ = newSession(recording, 2);
        if (!recording) session_->setTranscriptionProcessingStateRawValue("completed");
        Layout layout = Layout::standardLayout(Layout::defaultHeaderTints());
        const bool attached =
            std::any_of(tiles.begin(), tiles.end(), [](const Tile& tile) { return tile.id == Layout::transcriptID; });
        if (!attached) layout = layout.detachingTranscript();
        layout.tiles = std::move(tiles);
        EXPECT_TRUE(layout.store(preferences, Layout::sessionStorageKey(session_->id(), session_->ownerUserID())));
        board_ = std::make_unique<SessionTileBoard>(TileBoardState::Inputs{session_, &context, std::nullopt, false},
                                                    preferences, animations, SessionTileBoard::Actions{});
        board_->resize(width, height);
        board_->show();
        return *board_;
    }

    // Where the grid puts the tile now, in whole pixels of the board.
    [[nodiscard]] QRect cellsOf(const std::string& id) const {
        const auto geometry = board_->geometry();
        const auto r =
            tileFrames(board_->state().displayedLayout().tiles, geometry.gridWidth, geometry.gridHeight).at(id);
        const auto px = [](double v) { return static_cast<int>(std::lround(12 + v)); };
        return QRect(QPoint(px(r.minX()), px(r.minY())), QPoint(px(r.maxX()) - 1, px(r.maxY()) - 1));
    }

    void advance(int milliseconds) {
        clock.advance(std::chrono::milliseconds(milliseconds));
        main.runUntilIdle();
    }

    ui_kit::AnimationClock animations{clock, main};
    std::shared_ptr<model::TranscriptionSession> session_;
    std::unique_ptr<SessionTileBoard> board_;
};

// The stored changes that move a tile by keyboard: one block over, one block larger.
struct TileMotionChange {
    const char* name;
    std::function<void(SessionTileBoard&)> apply;
};

const TileMotionChange kTileMotionChanges[] = {
    {"moved down", [](SessionTileBoard& board) { board.headerActions().moveTileOneBlock("clinicalNote", 0, 1); }},
    {"made wider", [](SessionTileBoard& board) { board.stepResize("clinicalNote", 1, 0); }},
};

TEST_F(TileMotionTest, AStoredChangeSpringsToTheNewCells) {
    for (const auto& change : kTileMotionChanges) {
        SCOPED_TRACE(change.name);
        auto& board = boardWith({{"clinicalNote", 0, 0, 1, 1}, {"summary", 2, 0, 1, 1}});
        auto* note = board.tileBody("clinicalNote");
        ASSERT_NE(note, nullptr);
        const QRect from = note->geometry();
        ASSERT_EQ(from, cellsOf("clinicalNote"));

        change.apply(board);
        const QRect to = cellsOf("clinicalNote");
        ASSERT_NE(to, from);  // stored at once; drawn on its way
        EXPECT_EQ(note->geometry(), from);
        advance(100);
        expectTileMotionBetween(from, note->geometry(), to);
        advance(2000);
        EXPECT_EQ(note->geometry(), to);
    }
}

TEST_F(TileMotionTest, ANewBoardSizeAndReduceMotionPlaceAtOnce) {
    {
        SCOPED_TRACE("board resized");
        auto& board = boardWith({{"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 0, 2, 2}});
        board.resize(700, 480);
        for (const char* id : {"clinicalNote", "summary"}) EXPECT_EQ(board.tileBody(id)->geometry(), cellsOf(id));
        // A stored change in the middle of a glide still ends there, then the resize is at once.
        board.headerActions().moveTileOneBlock("clinicalNote", 0, 1);
        advance(50);
        board.resize(900, 600);
        EXPECT_EQ(board.tileBody("clinicalNote")->geometry(), cellsOf("clinicalNote"));
    }
    for (const auto& change : kTileMotionChanges) {
        SCOPED_TRACE(std::string("reduce motion, ") + change.name);
        TileMotionReducedMotion reduced(true);
        auto& board = boardWith({{"clinicalNote", 0, 0, 1, 1}, {"summary", 2, 0, 1, 1}});
        change.apply(board);
        EXPECT_EQ(board.tileBody("clinicalNote")->geometry(), cellsOf("clinicalNote"));
        EXPECT_FALSE(animations.isTicking());
    }
}

TEST_F(TileMotionTest, TheSwitchFromTheRecordingBoardFadesAlongItsCurve) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduce motion" : "animated");
        TileMotionReducedMotion motion(reduced);
        auto& board = boardWith({{"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 0, 2, 1}}, true);
        ASSERT_TRUE(board.state().isRecordingBoard());
        ASSERT_NE(board.tileBody(std::string(Layout::transcriptID)), nullptr);

        session_->setIsActive(false);
        session_->setTranscriptionProcessingStateRawValue("completed");
        board.refresh();
        ASSERT_FALSE(board.state().isRecordingBoard());
        auto* note = board.tileBody("clinicalNote");
        ASSERT_NE(note, nullptr);
        ASSERT_NE(board.transcriptPill(), nullptr);
        QWidget* pill = board.transcriptPill();
        EXPECT_EQ(note->geometry(), cellsOf("clinicalNote"));
        if (reduced) {
            EXPECT_EQ(note->graphicsEffect(), nullptr);
            EXPECT_EQ(pill->graphicsEffect(), nullptr);
            continue;
        }
        // The stored layout's cards and the pill come in.
        EXPECT_DOUBLE_EQ(tileMotionOpacity(*note), 0.0);
        EXPECT_FALSE(pill->isVisible());
        advance(50);
        EXPECT_GT(tileMotionOpacity(*note), 0.0);
        EXPECT_TRUE(pill->isVisible());
        EXPECT_GT(tileMotionOpacity(*pill), 0.0);
        // The curve is done after its 0.32 s, where the board's spring would still be a few
        // hundredths short.
        advance(290);
        EXPECT_EQ(note->graphicsEffect(), nullptr);
        EXPECT_EQ(pill->graphicsEffect(), nullptr);
    }
}

TEST_F(TileMotionTest, AnAddedCardFadesIn) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduce motion" : "animated");
        TileMotionReducedMotion motion(reduced);
        auto& board = boardWith({{"summary", 0, 0, 3, 1}});
        board.freeCells().addCard(model::defaultTemplate(model::SessionInsightKind::actionItems), 4);
        auto* added = board.tileBody("actionItems");
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->geometry(), cellsOf("actionItems"));  // it fades where it lands
        if (reduced) {
            EXPECT_EQ(added->graphicsEffect(), nullptr);
            continue;
        }
        EXPECT_DOUBLE_EQ(tileMotionOpacity(*added), 0.0);
        EXPECT_EQ(tileMotionOpacity(*board.tileBody("summary")), 1.0);
        advance(100);
        EXPECT_GT(tileMotionOpacity(*added), 0.0);
        EXPECT_LT(tileMotionOpacity(*added), 1.0);
        advance(2000);
        EXPECT_EQ(added->graphicsEffect(), nullptr);
    }
}

TEST_F(TileMotionTest, ThePillEasesToItsLineWhenACardEntersTheBottomRow) {
    // Only a board this low has the pill's line below the grid's bottom move for the bottom row.
    auto& board = boardWith({{"summary", 0, 0, 3, 1}}, false, 900, 70);
    auto* pill = board.transcriptPill();
    ASSERT_NE(pill, nullptr);
    const int from = pill->y();
    EXPECT_EQ(from, 12 + 24 - 22);

    board.freeCells().addCard(model::defaultTemplate(model::SessionInsightKind::actionItems), 4);
    const int to = 12 + 29 - 22;
    EXPECT_EQ(pill->y(), from);
    advance(150);
    EXPECT_GT(pill->y(), from);
    EXPECT_LT(pill->y(), to);
    advance(170);  // past 0.3 s
    EXPECT_EQ(pill->y(), to);

    // Under Reduce Motion the line changes at once.
    TileMotionReducedMotion reduced(true);
    board.undo().deleteTile("actionItems");
    EXPECT_EQ(pill->y(), from);
    advance(1000);  // the deleted card's poof ends
}

}  // namespace
}  // namespace rizi::tile_board
