// Deleting on the drawn board over a notebook in memory: a card leaves and comes back through
// the board's undo history (its own keys, or the Edit menu of a window with its own undo) while
// its poof plays out on the fake clock, and a failed shred of the transcript reaches the board's
// error.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>
#include <QUndoStack>

#include <chrono>

#include "model/session_store_fixture.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/tile_deletion_views.hpp"
#include "tile_board/views/transcript_pill.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/window_undo.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;

class TileDeletionViewsTest : public model::session_store_testing::SessionStoreTest {
protected:
    std::unique_ptr<SessionTileBoard> threeCardBoard(QWidget* parent = nullptr) {
        auto session = newSession(false, 2);
        session->setTranscriptionProcessingStateRawValue("completed");
        const auto layout = Layout::standardLayout(Layout::defaultHeaderTints()).detachingTranscript();
        EXPECT_TRUE(layout.store(preferences, Layout::sessionStorageKey(session->id(), session->ownerUserID())));
        auto made = std::make_unique<SessionTileBoard>(TileBoardState::Inputs{session, &context, std::nullopt, false},
                                                       preferences, animations, SessionTileBoard::Actions{}, parent);
        made->resize(900, 600);
        made->show();
        return made;
    }

    // A board that went cancelled its waits; they unwind on the main executor.
    void TearDown() override { main.runUntilIdle(); }

    ui_kit::AnimationClock animations{clock, main};
};

TEST_F(TileDeletionViewsTest, ADeletedCardComesBackWithUndoAndLeavesAgainWithRedo) {
    auto board = threeCardBoard();
    const std::string summary(Layout::summaryID);
    ASSERT_NE(board->tileBody(summary), nullptr);
    const QRect place = board->tileBody(summary)->geometry();
    const QPoint inside = place.topLeft() + QPoint(30, 22);  // on the tinted header band

    board->undo().deleteTile(summary);
    // While the poof plays, the tile's last picture stands where the tile stood.
    const QRgb poofing = board->grab().toImage().pixel(inside);
    EXPECT_EQ(board->tileBody(summary), nullptr);
    EXPECT_EQ(board->tileBodies().size(), 2u);
    EXPECT_EQ(board->undo().stack().undoText(), "Delete Card");
    ASSERT_EQ(board->deletionPoofs().deletingTiles().size(), 1u);
    EXPECT_TRUE(board->deletionPoofs().isVisible());

    board->undo().undoAction()->trigger();
    ASSERT_NE(board->tileBody(summary), nullptr);
    EXPECT_EQ(board->tileBody(summary)->geometry(), place);
    EXPECT_EQ(board->tileBodies().size(), 3u);
    EXPECT_EQ(board->undo().stack().redoText(), "Delete Card");

    board->undo().redoAction()->trigger();
    EXPECT_EQ(board->tileBody(summary), nullptr);

    // The poof's entry ends 0.42 s after the deletion and the layer goes.
    main.runUntilIdle();
    clock.advance(std::chrono::milliseconds(500));
    main.runUntilIdle();
    EXPECT_TRUE(board->deletionPoofs().deletingTiles().empty());
    EXPECT_FALSE(board->deletionPoofs().isVisible());
    EXPECT_NE(board->grab().toImage().pixel(inside), poofing) << "the cell is empty now";

    board->undo().deleteTile("no-such-card");
    EXPECT_EQ(board->undo().stack().count(), 1) << "nothing deleted, nothing to undo";
}

// The program's window: its Edit menu undoes the shown board's deletion, by the menu and by the
// keys (the board's own keys stand aside, or Ctrl+Z would be ambiguous and fire nothing), while
// a focused text field keeps Ctrl+Z for its own typing.
TEST_F(TileDeletionViewsTest, TheWindowsEditMenuUndoesAndRedoesTheShownBoardsDeletion) {
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    ui_kit::installWindowUndo(window);
    auto* content = new QWidget(&window);
    window.setCentralWidget(content);
    window.resize(1000, 700);
    auto* field = new QLineEdit(content);
    field->setGeometry(10, 620, 300, 30);
    auto board = threeCardBoard(content);
    window.show();
    window.activateWindow();
    for (int turn = 0; turn < 100 && !window.isActiveWindow(); ++turn) QApplication::processEvents();
    ASSERT_TRUE(window.isActiveWindow());
    QMenu* edit = window.menuBar()->actions().at(1)->menu();
    ASSERT_NE(edit, nullptr);
    QAction* undo = edit->actions().at(0);
    QAction* redo = edit->actions().at(1);
    EXPECT_FALSE(undo->isEnabled());

    const std::string summary(Layout::summaryID);
    board->undo().deleteTile(summary);
    EXPECT_EQ(board->tileBody(summary), nullptr);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo Delete Card");

    undo->trigger();
    EXPECT_NE(board->tileBody(summary), nullptr);
    EXPECT_EQ(redo->text(), "Redo Delete Card");
    redo->trigger();
    EXPECT_EQ(board->tileBody(summary), nullptr);

    board->setFocus();
    QTest::keyClick(board.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(board->tileBody(summary), nullptr) << "Ctrl+Z in the board undoes the deletion";
    QTest::keyClick(board.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(board->tileBody(summary), nullptr) << "Ctrl+Shift+Z redoes it";

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("note"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QString()) << "the field undid its typing";
    EXPECT_EQ(board->tileBody(summary), nullptr) << "and the board's deletion stands";

    // A hidden board's history is not the window's; shown again, it is.
    board->hide();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo");
    board->show();
    EXPECT_EQ(undo->text(), "Undo Delete Card");

    // The poof's entry plays out before the board goes; its history goes with it.
    main.runUntilIdle();
    clock.advance(std::chrono::milliseconds(500));
    main.runUntilIdle();
    board.reset();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo");
}

TEST_F(TileDeletionViewsTest, AFailedShredIsShownAsTheBoardsError) {
    auto board = threeCardBoard();
    int raised = 0;
    QObject::connect(&board->retention(), &BoardTranscriptRetention::errorChanged, [&] { ++raised; });
    store->failNextSaves(1, "The disk is full.");

    board->retention().shred();
    main.runUntilIdle();
    EXPECT_EQ(board->retention().error(), "The disk is full.");
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(board->state().transcriptDeletionStartedAt);
}

TEST_F(TileDeletionViewsTest, AShreddedTranscriptsPillFadesAndGoes) {
    auto board = threeCardBoard();
    ASSERT_TRUE(board->state().showsTranscriptPill());
    ASSERT_NE(board->transcriptPill(), nullptr);

    board->retention().shred();
    main.runUntilIdle();
    ASSERT_FALSE(board->retention().error());
    ASSERT_TRUE(board->state().transcriptDeletionStartedAt);
    auto* pill = board->transcriptPill();
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isVisible()) << "the pill stays for its poof";
    EXPECT_TRUE(pill->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(board->deletionPoofs().isVisible()) << "its dust plays over it";

    clock.advance(std::chrono::milliseconds(500));
    main.runUntilIdle();
    EXPECT_FALSE(board->deletionPoofs().isVisible());
    EXPECT_FALSE(board->state().transcriptDeletionStartedAt);
    EXPECT_FALSE(board->state().showsTranscriptPill());
    EXPECT_TRUE(board->transcriptPill() == nullptr || !board->transcriptPill()->isVisible());
}

}  // namespace
}  // namespace rizi::tile_board
