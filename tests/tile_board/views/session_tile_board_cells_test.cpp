// The board's free cells over a notebook in memory: when the layer shows, what it offers, a
// card added into a cell (stored, then asked for), a card created there (saved to the library,
// its tint remembered) and the board's alert when that fails.

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>

#include <chrono>
#include <cstdlib>

#include "card_library/card_library.hpp"
#include "card_library/views/insight_empty_cells.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_store_fixture.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using model::InsightTemplate;
using model::TranscriptionSession;

// The prompt is filled in because createCard refuses a card whose prompt is blank; the test of the
// refused card overwrites it for that reason.
InsightTemplate boardCard(std::string title) {
    auto made = InsightTemplate::makeNew();
    made.title = std::move(title);
    made.prompt = "List what the client asked for.";
    return made;
}

// Reads the titles from the layer's current inputs and keeps their order, so a test can compare
// both what is offered and in which order.
std::vector<std::string> offeredTitles(SessionTileBoard& board) {
    std::vector<std::string> titles;
    for (const auto& offered : board.freeCells().layer().inputs().templates) titles.push_back(offered.title);
    return titles;
}

// The base fixture supplies the store context, the preferences, the clock and the main queue.
// Boards made here share them, so a test can prepare a layout in the preferences before the board
// exists and read back what the board wrote.
class SessionTileBoardCellsTest : public model::session_store_testing::SessionStoreTest {
protected:
    // A session that is not recording and whose transcription is completed, which is what lets its
    // board be arranged and its free cells show.
    std::shared_ptr<TranscriptionSession> settledSession() {
        auto session = newSession(false, 2);
        session->setTranscriptionProcessingStateRawValue("completed");
        return session;
    }

    // A preview board is the default-layout editor and gets no store context. The callback holds
    // this fixture, so a board must not outlive the test that made it. The fixed size of 900 by
    // 600 is what the expected pixel positions rest on.
    std::unique_ptr<SessionTileBoard> board(const std::shared_ptr<TranscriptionSession>& session,
                                            bool preview = false) {
        SessionTileBoard::Actions actions;
        actions.requestCard = [this](const InsightTemplate& wanted) { requested.push_back(wanted.title); };
        auto made = std::make_unique<SessionTileBoard>(
            TileBoardState::Inputs{session, preview ? nullptr : &context, std::nullopt, preview}, preferences,
            animations, std::move(actions));
        made->resize(900, 600);
        made->show();
        return made;
    }

    // The summary across the top row, the bottom row free.
    std::shared_ptr<TranscriptionSession> sessionWithFreeBottomRow() {
        auto session = settledSession();
        Layout layout = Layout::defaultLayout().detachingTranscript();
        // A tile is its id, column, row, column span and row span. Three columns by one row fill
        // cells 0 to 2, which leaves cells 3, 4 and 5 free.
        layout.tiles = {{"summary", 0, 0, 3, 1}};
        // The two other standard cards are recorded as removed, so they are missing from the board
        // on purpose and can be offered again in the free cells.
        layout.deletedTileIDs = {"clinicalNote", "actionItems"};
        // The layout has to be in the preferences before the board is made. The check is an EXPECT
        // because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(layout.store(preferences, Layout::sessionStorageKey(session->id(), session->ownerUserID())));
        return session;
    }

    // Decodes what reached the preferences instead of asking the board for its state, so a
    // comparison of two results shows whether something was really written.
    Layout storedLayout(const std::shared_ptr<TranscriptionSession>& session) {
        return Layout::decode(
            preferences.stringForKey(Layout::sessionStorageKey(session->id(), session->ownerUserID())).value_or(""));
    }

    std::vector<std::string> requested;
    // Kept apart from the requested titles, so the preparation test can tell which of the two
    // callbacks a card went through.
    std::vector<std::string> upNextAdded;
    // Runs on the test's clock and queue: an animation moves on when a test advances the clock and
    // then lets the queue run.
    ui_kit::AnimationClock animations{clock, main};
};

// On the drawn board: the pointer resting over the free row reveals the pluses, each whole and
// clickable beside the tile above; the keyboard reaches them; drawn light and dark.
TEST_F(SessionTileBoardCellsTest, FreeCellsRevealOnTheBoardAndTakeTheKeyboard) {
    auto session = sessionWithFreeBottomRow();
    auto shown = board(session);
    auto& cells = shown->freeCells().layer();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
    for (const auto scheme : {ui_kit::ColorScheme::light, ui_kit::ColorScheme::dark}) {
        const char* name = scheme == ui_kit::ColorScheme::light ? "light" : "dark";
        SCOPED_TRACE(name);
        shown->setSurfaceSetting({.scheme = scheme});
        EXPECT_EQ(cells.colorScheme(), scheme);
        // The pointer moved over the board as the window would report it.
        const QPointF inFree = cells.inputs().cells.at(1).frame.center() + QPointF(60, 40);
        // The event is sent to the board, so the point is mapped out of the layer's coordinates.
        // It lies 60 to the right of and 40 below the middle of the second free cell, which is
        // cell 4.
        QTest::mouseMove(shown.get(), cells.mapTo(shown.get(), inFree.toPoint()));
        // Time stands still until the clock is advanced, so a full second is let pass and the
        // queue emptied before the reveal is checked.
        clock.advance(std::chrono::seconds(1));
        main.runUntilIdle();
        ASSERT_TRUE(cells.isRevealed());
        for (const auto& cell : cells.inputs().cells) {
            auto* plus = cells.plusButton(cell.index);
            ASSERT_NE(plus, nullptr);
            const QPoint centre = plus->mapTo(shown.get(), plus->rect().center());
            EXPECT_EQ(shown->childAt(centre), plus) << cell.index;  // nothing lies over it
            // A button's geometry is relative to the layer, so it is shifted by the layer's
            // position before it is compared with the board's rectangle.
            EXPECT_TRUE(shown->rect().contains(plus->geometry().translated(cells.pos())));
        }
        if (const char* directory = std::getenv("RIZI_RENDER_DIRECTORY"))
            shown->grab().save(QStringLiteral("%1/board-free-cells-%2.png").arg(directory, name));
        // Onto the tile above: the cells hide.
        QTest::mouseMove(shown.get(), shown->tileBody("summary")->geometry().center());
        // Checked before the clock moves: the cells count as hidden as soon as the pointer leaves.
        // The second that follows lets the hiding run out before the next scheme starts.
        EXPECT_FALSE(cells.isRevealed());
        clock.advance(std::chrono::seconds(1));
        main.runUntilIdle();
    }
    // Without a window manager the window takes the keyboard only when asked to.
    shown->activateWindow();
    (void)QTest::qWaitForWindowActive(shown.get());
    // With the pointer away from the free row, focus alone must reveal a cell, and just the
    // focused one: cell 3 shows and its neighbour 4 does not.
    cells.plusButton(3)->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(cells.isCellShown(3));
    EXPECT_FALSE(cells.isCellShown(4));
}

TEST_F(SessionTileBoardCellsTest, FreeCellsShowUnderTheTilesOnlyWhileTheBoardMayBeArranged) {
    auto session = sessionWithFreeBottomRow();
    auto shown = board(session);
    auto& cells = shown->freeCells().layer();
    EXPECT_TRUE(cells.isVisible());
    // Three cells are free, and the first has index 3 because cells are counted along the rows
    // from the top left.
    ASSERT_EQ(cells.inputs().cells.size(), 3u);
    EXPECT_EQ(cells.inputs().cells.front().index, 3);
    // The layer lies over the grid, beneath every tile.
    EXPECT_EQ(cells.geometry(), QRect(12, 12, 876, static_cast<int>(shown->geometry().gridHeight)));
    // Qt stacks sibling widgets in the order of the parent's children, so a lower index means that
    // the layer is drawn beneath the body and leaves it the clicks.
    for (auto* body : shown->tileBodies())
        EXPECT_LT(shown->children().indexOf(&cells), shown->children().indexOf(body)) << body->tile().id;
    // The library less what the board has; the account default's tints beside them.
    EXPECT_EQ(offeredTitles(*shown),
              (std::vector<std::string>{model::defaultTitle(model::SessionInsightKind::clinicalNote),
                                        model::defaultTitle(model::SessionInsightKind::actionItems), "Intake"}));
    EXPECT_TRUE(cells.inputs().cardTints.contains("clinicalNote"));

    // The state is changed directly here, without a stored layout to announce it, so the board has
    // to be refreshed before its layer follows.
    shown->state().expandedID = "summary";
    shown->refresh();
    EXPECT_FALSE(cells.isVisible());
    shown->state().expandedID.reset();
    // A layout being edited hides the cells even when it equals the current one; what counts is
    // that an edit is open.
    shown->state().editingLayout = shown->state().currentLayout();
    shown->refresh();
    EXPECT_FALSE(cells.isVisible());
    shown->state().editingLayout.reset();
    shown->refresh();
    EXPECT_TRUE(cells.isVisible());

    // A recording board takes no cards.
    auto live = board(newSession(true, 2));
    EXPECT_FALSE(live->freeCells().layer().isVisible());
}

TEST_F(SessionTileBoardCellsTest, AddingACardStoresTheLayoutThenAsksForTheCard) {
    auto session = sessionWithFreeBottomRow();
    auto shown = board(session);
    // A copy from before the change. The expected layout is built on it, so any other field that
    // changed along the way would fail the comparison.
    const auto before = storedLayout(session);
    const auto actionItems = model::defaultTemplate(model::SessionInsightKind::actionItems);

    // Cell 4 is column 4 % 3 = 1 and row 4 / 3 = 1, hence the tile at 1, 1 in the expected layout.
    shown->freeCells().addCard(actionItems, 4);
    auto after = storedLayout(session);
    Layout expected = before;
    expected.tiles.push_back({"actionItems", 1, 1, 1, 1});
    expected.deletedTileIDs.erase("actionItems");  // back on the board, no longer removed
    expected.labels["actionItems"] = actionItems.title;
    expected.headerTints["actionItems"] = Layout::defaultHeaderTints().at("actionItems");
    EXPECT_EQ(after, expected);
    EXPECT_NE(shown->tileBody("actionItems"), nullptr);
    EXPECT_EQ(requested, std::vector<std::string>{actionItems.title});
    EXPECT_EQ(shown->freeCells().layer().inputs().cells.size(), 2u);

    // A taken cell, or a card already on the board: nothing stored, nothing asked for.
    const auto goals = boardCard("Goals");
    shown->freeCells().addCard(goals, 4);
    // Cell 5 is still free, so this call is turned down because the card is already on the board
    // and not because of the cell.
    shown->freeCells().addCard(actionItems, 5);
    EXPECT_EQ(storedLayout(session), after);
    EXPECT_EQ(requested.size(), 1u);
    EXPECT_FALSE(shown->alert().message());

    // The default-layout editor only stores.
    auto editor = board(settledSession(), true);
    const auto editorCell = Layout::freeCells(editor->state().currentLayout().tiles);
    ASSERT_FALSE(editorCell.empty());
    editor->freeCells().addCard(goals, editorCell.front());
    // The new tile is appended, so it is found at the back of the layout. A card that has no
    // default tint of its own gets purple.
    EXPECT_EQ(editor->state().currentLayout().tiles.back().id, insights::insightTileID(goals));
    EXPECT_EQ(editor->state().currentLayout().headerTints.at(insights::insightTileID(goals)),
              model::SessionHeaderTint::purple);
    // Still the one request from the session's board: the editor did not ask for a card.
    EXPECT_EQ(requested.size(), 1u);
}

TEST_F(SessionTileBoardCellsTest, CreatingACardSavesItAndRemembersItsTint) {
    auto session = sessionWithFreeBottomRow();
    auto shown = board(session);
    const auto requests = boardCard("  Requests ");
    auto trimmed = requests;
    trimmed.title = "Requests";

    // Cell 5 is the last of the bottom row, column 2 and row 1, where the stored tile is expected
    // below.
    shown->freeCells().createCard(trimmed, model::SessionHeaderTint::green, 5);
    const auto id = insights::insightTileID(trimmed);
    const auto library = card_library::loadTemplates(session->ownerUserID(), std::nullopt, preferences);
    EXPECT_EQ(library.back(), trimmed);
    // The tint and the label go into the account's default layout as well as into this session's,
    // so they are remembered beyond the one board.
    EXPECT_EQ(shown->state().accountDefaultLayout().headerTints.at(id), model::SessionHeaderTint::green);
    EXPECT_EQ(shown->state().accountDefaultLayout().labels.at(id), "Requests");
    const auto stored = storedLayout(session);
    EXPECT_EQ(stored.tiles.back(), (Layout::Tile{id, 2, 1, 1, 1}));
    EXPECT_EQ(stored.headerTints.at(id), model::SessionHeaderTint::green);
    EXPECT_EQ(requested, std::vector<std::string>{"Requests"});
    // Once on the board it is offered no more.
    for (const auto& title : offeredTitles(*shown)) EXPECT_NE(title, "Requests");
}

TEST_F(SessionTileBoardCellsTest, ARefusedCardShowsTheBoardsAlertAndAddsNothing) {
    auto session = sessionWithFreeBottomRow();
    auto shown = board(session);
    const auto before = storedLayout(session);
    auto blank = boardCard("Requests");
    // A prompt of nothing but a space counts as blank.
    blank.prompt = " ";

    shown->freeCells().createCard(blank, model::SessionHeaderTint::green, 5);
    EXPECT_EQ(storedLayout(session), before);
    // The library's key must not exist at all: the refusal comes before anything is saved.
    EXPECT_FALSE(preferences.stringForKey(card_library::cardLibraryKey(session->ownerUserID())));
    EXPECT_TRUE(requested.empty());
    ASSERT_EQ(shown->alert().message(), std::optional<std::string>("Enter an analysis prompt."));
    auto* alert = shown->alert().dialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QString::fromUtf8("Couldn\u2019t update transcript"));
    EXPECT_EQ(alert->text(), "Enter an analysis prompt.");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    // Closing the alert by its button also clears the message, so the board does not go on
    // reporting an error that was dismissed.
    alert->buttons().front()->click();
    EXPECT_FALSE(shown->alert().message());

    EXPECT_EQ(tileBoardErrorTitle(TileBoardMode::upNext), QString::fromUtf8("Couldn\u2019t update preparation"));
    EXPECT_EQ(tileBoardErrorTitle(TileBoardMode::layoutEditor), QString::fromUtf8("Couldn\u2019t update transcript"));
}

TEST_F(SessionTileBoardCellsTest, PreparationBoardAddsTheCardToItsRecord) {
    auto session = settledSession();
    auto client = newClient(session->ownerUserID());
    SessionTileBoard::Actions actions;
    actions.requestCard = [this](const InsightTemplate& wanted) { requested.push_back(wanted.title); };
    // A preparation board sends an added card through this callback, with requestCard connected
    // too so that a call to the wrong one would be noticed.
    actions.regenerateCard = [this](const std::string&, const InsightTemplate& wanted,
                                    const std::optional<model::SessionInsightCard>&) {
        upNextAdded.push_back(wanted.title);
    };
    // The record starts out as generated, which gives the later check something to see: adding a
    // card must turn that off.
    const auto record =
        model::UpNextRecord(Uuid::random(), session->id(), clock.now(), model::UpNextRecord::defaultCards(), true);
    ASSERT_TRUE(client->setUpNextRecords({record}));
    const UpNextBoardSource source{client, record.id, session};
    // Made directly because the fixture's helper has no way to pass a preparation source.
    SessionTileBoard shown(TileBoardState::Inputs{session, &context, source, false}, preferences, animations,
                           std::move(actions));
    shown.resize(900, 600);
    shown.show();
    // The standard preparation layout fills the grid: make room first.
    auto layout = shown.state().currentLayout();
    layout = layout.removingTile(layout.tiles.back().id);
    ASSERT_TRUE(shown.state().storeLayout(layout));
    const auto free = Layout::freeCells(layout.tiles);
    ASSERT_FALSE(free.empty());
    EXPECT_TRUE(shown.freeCells().layer().inputs().canRun);

    const auto goals = boardCard("Goals");
    shown.freeCells().addCard(goals, free.front());
    // The callback is checked only after the work left on the main queue has run.
    main.runUntilIdle();
    // The record gains the card, queued, and is generated again; the session's own cards are
    // not asked for.
    const auto stored = source.record();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->cards.size(), record.cards.size() + 1);
    EXPECT_EQ(stored->cards.back().templateID, goals.id);
    EXPECT_EQ(stored->cards.back().state, model::InsightJobState::queued);
    EXPECT_FALSE(stored->generated);
    EXPECT_EQ(upNextAdded, std::vector<std::string>{"Goals"});
    EXPECT_TRUE(requested.empty());
}

}  // namespace
}  // namespace rizi::tile_board
