// Dragging and resizing tiles on the drawn board with real mouse events (QTest): a drag by the
// body and a resize by a corner handle store the layout they show, Escape stores nothing, a
// board that may not be arranged starts nothing; what is drawn meanwhile (the tile under the
// pointer above the others, the dashed cells and the landing rectangle), the pointer shapes,
// the sounds once the motion settles, and the highlight of a handle after the pointer rests.

#include "tile_board/views/tile_drag_layer.hpp"

#include <gtest/gtest.h>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QtTest/QTest>

#include "model/session_store_fixture.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::tile_board {

// Failures name the tiles.
void PrintTo(const model::SessionTileLayout::Tile& tile, std::ostream* out) {
    *out << tile.id << " " << tile.column << "," << tile.row << " " << tile.columnSpan << "×" << tile.rowSpan;
}

namespace {

using Layout = model::SessionTileLayout;
using Tile = Layout::Tile;
using Effect = ui_kit::InterfaceSounds::Effect;

class TileDragLayerTest : public model::session_store_testing::SessionStoreTest {
protected:
    // The board goes before the executor's last run, which unwinds what it cancelled.
    void TearDown() override {
        board_.reset();
        SessionStoreTest::TearDown();
    }

    // A finished session whose board holds these tiles, shown at 900 × 600.
    SessionTileBoard& boardWith(std::vector<Tile> tiles, bool recording = false) {
        session_ = newSession(recording, 2);
        if (!recording) session_->setTranscriptionProcessingStateRawValue("completed");
        Layout layout = Layout::standardLayout(Layout::defaultHeaderTints()).detachingTranscript();
        layout.tiles = std::move(tiles);
        key_ = Layout::sessionStorageKey(session_->id(), session_->ownerUserID());
        EXPECT_TRUE(layout.store(preferences, key_));
        SessionTileBoard::Actions actions;
        actions.playInterfaceSound = [this](Effect effect) { sounds.push_back(effect); };
        board_ = std::make_unique<SessionTileBoard>(TileBoardState::Inputs{session_, &context, std::nullopt, false},
                                                    preferences, animations, actions);
        board_->resize(900, 600);
        board_->show();
        return *board_;
    }

    // Whether the lifted tile's shadow lies just beneath `body`, around it.
    [[nodiscard]] static bool carriesShadow(SessionTileBoard& board, QWidget* body) {
        auto* shadow = board.findChild<QWidget*>(QStringLiteral("tile-lift-shadow"), Qt::FindDirectChildrenOnly);
        if (shadow == nullptr || body == nullptr || !shadow->isVisible()) return false;
        QList<QWidget*> order;
        for (auto* child : board.children()) {
            if (auto* widget = qobject_cast<QWidget*>(child)) order.push_back(widget);
        }
        return order.indexOf(shadow) + 1 == order.indexOf(body) && shadow->geometry().contains(body->geometry());
    }

    [[nodiscard]] std::optional<std::string> storedText() const { return preferences.stringForKey(key_); }
    [[nodiscard]] std::vector<Tile> storedTiles() const { return Layout::decode(storedText().value_or("")).tiles; }

    // The tile's frame on the grid, and a point of it in board coordinates.
    [[nodiscard]] GridRect frameOf(const std::string& id) const {
        const auto geometry = board_->geometry();
        return tileFrames(board_->state().displayedLayout().tiles, geometry.gridWidth, geometry.gridHeight).at(id);
    }
    [[nodiscard]] QPoint boardPoint(const std::string& id, double dx, double dy) const {
        const auto frame = frameOf(id);
        return QPoint(static_cast<int>(12 + frame.x + dx), static_cast<int>(12 + frame.y + dy));
    }
    // One cell and its gutter, across and down.
    [[nodiscard]] QPoint step() const {
        const auto geometry = board_->geometry();
        return QPoint(static_cast<int>((geometry.gridWidth + 12) / 3),
                      static_cast<int>((geometry.gridHeight + 12) / 2));
    }

    void settle() {
        clock.advance(std::chrono::seconds(2));
        main.runUntilIdle();
    }

    // The press and the moves go to the body under the pointer, as the window would send them;
    // a body passes on what its controls leave.
    static void press(QWidget* widget, QPoint at) { QTest::mousePress(widget, Qt::LeftButton, {}, at); }
    static void moveTo(QWidget* widget, QPoint at) { QTest::mouseMove(widget, at); }
    static void release(QWidget* widget, QPoint at) { QTest::mouseRelease(widget, Qt::LeftButton, {}, at); }

    ui_kit::AnimationClock animations{clock, main};
    std::vector<Effect> sounds;
    std::shared_ptr<model::TranscriptionSession> session_;
    std::string key_;
    std::unique_ptr<SessionTileBoard> board_;
};

TEST_F(TileDragLayerTest, DragByTheBodyStoresTheNewPlace) {
    auto& board = boardWith({{"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 0, 1, 1}, {"actionItems", 2, 0, 1, 1}});
    auto& layer = board.dragLayer();
    auto* note = board.tileBody("clinicalNote");
    ASSERT_NE(note, nullptr);
    const QPoint start = boardPoint("clinicalNote", 60, 20);  // in the header
    const GridRect before = frameOf("clinicalNote");

    // The press lands on the body; the moves come in the board's coordinates, since the body
    // itself moves under the pointer.
    press(note, note->mapFrom(&board, start));
    moveTo(&board, start + QPoint(step().x(), 0));  // over the summary's cell: it makes room
    moveTo(&board, start + QPoint(0, step().y()));  // down to the free cell below
    ASSERT_TRUE(layer.controller().editing());
    EXPECT_EQ(board.cursor().shape(), Qt::ClosedHandCursor);
    // The tile follows the pointer, above the others, with its shadow; the proposal is drawn.
    EXPECT_NEAR(note->y(), 12 + before.y + step().y(), 1.0);
    EXPECT_TRUE(carriesShadow(board, note));
    const auto siblings = board.children();
    EXPECT_GT(siblings.indexOf(note), siblings.indexOf(board.tileBody("summary")));
    EXPECT_EQ(siblings.indexOf(&layer), siblings.size() - 1);
    EXPECT_EQ(layer.controller().dragGuideCells(layer.canvas()).size(), 6U);
    EXPECT_EQ(board.state().displayedLayout().tiles[0], (Tile{"clinicalNote", 0, 1, 1, 1}));
    // Two landing places passed quickly: one sound, for the last, once its motion settles.
    settle();
    EXPECT_EQ(sounds, std::vector<Effect>{Effect::factReorder});
    ASSERT_TRUE(layer.drawnLanding());
    EXPECT_EQ(*layer.drawnLanding(), frameOf("clinicalNote"));

    release(&board, start + QPoint(0, step().y()));
    EXPECT_EQ(storedTiles(),
              (std::vector<Tile>{{"clinicalNote", 0, 1, 1, 1}, {"summary", 1, 0, 1, 1}, {"actionItems", 2, 0, 1, 1}}));
    EXPECT_FALSE(layer.controller().editing());
    EXPECT_FALSE(carriesShadow(board, note));
    EXPECT_EQ(board.cursor().shape(), Qt::ArrowCursor);
    // The tile glides from under the pointer into its cell; the drop's sound once it is there.
    EXPECT_EQ(sounds, std::vector<Effect>{Effect::factReorder});
    settle();
    EXPECT_NEAR(note->y(), 12 + frameOf("clinicalNote").y, 1.0);
    EXPECT_EQ(sounds, (std::vector<Effect>{Effect::factReorder, Effect::factDrop}));
}

TEST_F(TileDragLayerTest, CornerHandleResizesByWholeBlocks) {
    auto& board = boardWith({{"clinicalNote", 0, 0, 1, 1}, {"summary", 2, 0, 1, 1}, {"actionItems", 2, 1, 1, 1}});
    const auto frame = frameOf("clinicalNote");
    // The bottom-right handle reaches 7 points outside the tile, into the gutter: the board
    // itself receives that press.
    const QPoint corner = boardPoint("clinicalNote", frame.width + 4, frame.height + 4);
    press(&board, corner);
    moveTo(&board, corner + QPoint(1, 1));  // under the handle's 2 points: nothing yet
    EXPECT_FALSE(board.dragLayer().controller().editing());
    moveTo(&board, corner + step());
    ASSERT_TRUE(board.dragLayer().controller().editing());
    EXPECT_EQ(board.cursor().shape(), Qt::ArrowCursor);  // a corner has no resize shape of its own
    release(&board, corner + step());
    EXPECT_EQ(storedTiles(),
              (std::vector<Tile>{{"clinicalNote", 0, 0, 2, 2}, {"summary", 2, 0, 1, 1}, {"actionItems", 2, 1, 1, 1}}));
    settle();
    const auto* note = board.tileBody("clinicalNote");
    EXPECT_NEAR(note->width(), frameOf("clinicalNote").width, 1.0);
    EXPECT_NEAR(note->height(), frameOf("clinicalNote").height, 1.0);

    // An edge handle inside the tile's body: the right edge, by one block back.
    const auto grown = frameOf("clinicalNote");
    const QPoint right = boardPoint("clinicalNote", grown.width - 3, grown.height / 2);
    press(board.tileBody("clinicalNote"), board.tileBody("clinicalNote")->mapFrom(&board, right));
    moveTo(&board, right - QPoint(step().x(), 0));
    EXPECT_EQ(board.cursor().shape(), Qt::SizeHorCursor);
    release(&board, right - QPoint(step().x(), 0));
    EXPECT_EQ(storedTiles()[0], (Tile{"clinicalNote", 0, 0, 1, 2}));
}

TEST_F(TileDragLayerTest, EscapeAndAResizedBoardStoreNothing) {
    auto& board = boardWith({{"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 0, 1, 1}, {"actionItems", 2, 0, 1, 1}});
    const auto storedBefore = storedText();
    auto* note = board.tileBody("clinicalNote");
    const QPoint start = boardPoint("clinicalNote", 60, 20);
    const GridRect before = frameOf("clinicalNote");

    press(note, note->mapFrom(&board, start));
    moveTo(&board, start + QPoint(0, step().y()));
    ASSERT_TRUE(board.dragLayer().controller().editing());
    // Wherever the keyboard's focus is.
    QTest::keyClick(board.tileBody("summary"), Qt::Key_Escape);
    EXPECT_FALSE(board.dragLayer().controller().editing());
    EXPECT_FALSE(carriesShadow(board, note));
    EXPECT_NEAR(note->y(), 12 + before.y, 1.0);  // back in its cell
    // The rest of the gesture changes nothing, and no sound plays for it.
    moveTo(&board, start + QPoint(step().x(), step().y()));
    release(&board, start + QPoint(step().x(), step().y()));
    settle();
    EXPECT_EQ(storedText(), storedBefore);
    EXPECT_TRUE(sounds.empty());

    // The board changing size under a drag abandons it at once.
    press(note, note->mapFrom(&board, start));
    moveTo(&board, start + QPoint(0, step().y()));
    ASSERT_TRUE(board.dragLayer().controller().editing());
    board.resize(800, 560);
    EXPECT_FALSE(board.dragLayer().controller().editing());
    release(&board, start + QPoint(0, step().y()));
    EXPECT_EQ(storedText(), storedBefore);
    EXPECT_NEAR(note->y(), 12 + frameOf("clinicalNote").y, 1.0);
}

TEST_F(TileDragLayerTest, ABoardThatMayNotBeArrangedStartsNothing) {
    struct Case {
        const char* name;
        bool recording;
        bool expanded;
    };
    for (const Case c : {Case{"recording", true, false}, Case{"a tile expanded", false, true}}) {
        SCOPED_TRACE(c.name);
        auto& board = boardWith({{"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 0, 1, 1}}, c.recording);
        if (c.expanded) board.state().expandedID = "summary";
        const auto id = c.recording ? std::string(Layout::transcriptID) : std::string("clinicalNote");
        auto* body = board.tileBody(id);
        ASSERT_NE(body, nullptr);
        const auto storedBefore = storedText();
        const QPoint start(60, 20);
        press(body, start);
        moveTo(body, start + step());
        EXPECT_FALSE(board.dragLayer().controller().editing());
        EXPECT_FALSE(carriesShadow(board, body));
        release(body, start + step());
        EXPECT_EQ(storedText(), storedBefore);
        EXPECT_EQ(board.cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(TileDragLayerTest, AHandleHighlightsOnceThePointerRests) {
    auto& board = boardWith({{"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 0, 1, 1}});
    const auto frame = frameOf("clinicalNote");
    const QPoint onRightEdge = boardPoint("clinicalNote", frame.width + 2, frame.height / 2);
    const QPoint outside = boardPoint("clinicalNote", frame.width + 4, frame.height / 2);
    const QColor plain = board.grab().toImage().pixelColor(outside);

    QMouseEvent hover(QEvent::MouseMove, onRightEdge, board.mapToGlobal(onRightEdge), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&board, &hover);
    EXPECT_FALSE(board.dragLayer().controller().hoveredEdge());
    clock.advance(std::chrono::milliseconds(260));
    main.runUntilIdle();
    ASSERT_TRUE(board.dragLayer().controller().hoveredEdge());
    EXPECT_EQ(board.cursor().shape(), Qt::SizeHorCursor);
    // The accent line runs 4 points outside the tile.
    EXPECT_NE(board.grab().toImage().pixelColor(outside), plain);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&board, &leave);
    EXPECT_FALSE(board.dragLayer().controller().hoveredEdge());
    EXPECT_EQ(board.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TileDragLayerTest, AnExpandedCardCarriesTheShadowUntilItReturns) {
    auto& board = boardWith({{"clinicalNote", 0, 0, 1, 1}, {"summary", 1, 0, 1, 1}});
    const auto run = [&] {
        for (int frame = 0; frame < 20; ++frame) {
            clock.advance(std::chrono::milliseconds(100));
            main.runUntilIdle();
        }
    };
    board.expand("summary");
    run();
    ASSERT_EQ(board.state().expandedID, std::optional<std::string>("summary"));
    EXPECT_TRUE(carriesShadow(board, board.tileBody("summary")));
    board.collapse();
    run();
    EXPECT_FALSE(board.state().expandedID);
    EXPECT_FALSE(carriesShadow(board, board.tileBody("summary")));
}

}  // namespace
}  // namespace rizi::tile_board
