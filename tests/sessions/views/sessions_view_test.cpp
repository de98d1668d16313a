/*
 * Drives a real sessions page against a fake workspace. The tests put clients and sessions into
 * the fake, open the page for one client or, with null, for all sessions, and then look at the
 * child views. A pick is made by emitting a list's selectionRequested signal by hand; its effects
 * show in the workspace's selected id, its recorded sounds and the pager on the page. Sessions and
 * recording flags that change behind an open page are announced with workspace.changed() before
 * the page is read again.
 */
#include "sessions/views/sessions_view.hpp"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include "../fake_sessions_workspace.hpp"
#include "facts_board/views/client_facts_view.hpp"
#include "model/folder.hpp"
#include "sessions/views/client_session_list.hpp"
#include "sessions/views/dated_session_list.hpp"
#include "sessions/views/dated_session_list_model.hpp"
#include "sessions/views/new_session_action.hpp"
#include "sessions/views/rename_session_sheet.hpp"
#include "sessions/views/session_preparation_pager.hpp"
#include "support/widget_input.hpp"

namespace rizi::sessions {
namespace {

using Effect = ui_kit::InterfaceSounds::Effect;

class SessionsViewTest : public ::testing::Test, public sessions_testing::SessionsViewRig {
protected:
    // The page goes first, so nothing that settle() runs finds it half destroyed. Both steps stand
    // in the destructor body because the members and the rig base, which the page was built on,
    // are still alive there.
    ~SessionsViewTest() override {
        page.reset();
        settle();
    }

    // A null client opens the page of all sessions. The main executor runs until idle before the
    // return, so the tests read a page whose queued work is done. The reference is good until the
    // next open() or the end of the test.
    SessionsView& open(std::shared_ptr<model::Folder> client) {
        page = std::make_unique<SessionsView>(workspace, animations, std::move(client), 0.0);
        page->resize(1100, 700);
        page->show();
        main.runUntilIdle();
        return *page;
    }
    // Marks a disabled action in its text, so that one list comparison checks wording, order and
    // enabled state together. The menu dies on return, so a test that triggers actions has to fill
    // its own.
    static QStringList menuTexts(SessionsView& view, const Uuid& id) {
        QMenu menu;
        view.fillSessionActions(menu, id);
        QStringList texts;
        for (auto* action : menu.actions()) texts << action->text() + (action->isEnabled() ? "" : " (disabled)");
        return texts;
    }

    std::shared_ptr<model::Folder> mary = workspace.newClient("Mary Ann Smith");
    std::unique_ptr<SessionsView> page;
};

TEST_F(SessionsViewTest, ThePageOfAllSaysWhatToDoUntilASessionIsSelectedThenShowsItUnderItsClient) {
    auto& view = open(nullptr);
    ASSERT_TRUE(view.datedList());
    const auto& groups = view.datedList()->model().groups();
    ASSERT_EQ(groups.size(), 2U);
    EXPECT_EQ(groups[0].title, "Today");
    EXPECT_EQ(groups[1].title, "Yesterday");
    ASSERT_TRUE(view.unavailableView());
    EXPECT_EQ(view.unavailableView()->text(), "Start a new session");
    EXPECT_FALSE(view.unavailableView()->action()) << "the page of all sessions starts nothing";

    // One existing session is enough to change the advice from starting a session to selecting
    // one.
    auto session = workspace.newSession(mary, 60);
    workspace.changed();
    ASSERT_TRUE(view.unavailableView());
    EXPECT_EQ(view.unavailableView()->text(), "Select a session");

    Q_EMIT view.datedList()->selectionRequested(session->id());
    EXPECT_EQ(workspace.selected, std::optional(session->id()));
    EXPECT_EQ(workspace.sounds, std::vector<Effect>{Effect::recordOpen});
    EXPECT_FALSE(view.unavailableView());
    ASSERT_TRUE(view.pager());
    ASSERT_TRUE(view.clientHeaderButton());
    EXPECT_EQ(view.clientHeaderButton()->text(), "Mary Ann Smith");
    // The client's facts stand between the name and the session.
    ASSERT_TRUE(view.factsBoard());
    EXPECT_EQ(view.factsBoard()->client(), mary);
    EXPECT_TRUE(view.factsBoard()->isVisible());
    // The button lies inside a header band, so its own y is relative to that band; the band's
    // geometry is what compares with the board. bottom() is the last row inside a rectangle, y +
    // height - 1, so a board directly below the band passes.
    EXPECT_GE(view.factsBoard()->y(), view.clientHeaderButton()->parentWidget()->geometry().bottom());
    EXPECT_GT(view.pager()->y(), view.factsBoard()->geometry().bottom());
    auto* board = view.factsBoard();
    auto another = workspace.newSession(mary, 30);
    workspace.changed();
    Q_EMIT view.datedList()->selectionRequested(another->id());
    EXPECT_EQ(view.factsBoard(), board) << "the same client keeps its board";
    // Back to the first session, because the click on the client's name below must open the record
    // with this session's id.
    Q_EMIT view.datedList()->selectionRequested(session->id());
    workspace.hideNames = true;
    workspace.changed();
    EXPECT_EQ(view.clientHeaderButton()->text(), "M A S");

    rizi::testing::click(*view.clientHeaderButton());
    ASSERT_EQ(workspace.openedRecords.size(), 1U);
    EXPECT_EQ(workspace.openedRecords[0], std::pair(mary->id(), session->id()));
    EXPECT_EQ(workspace.sounds.back(), Effect::recordOpen);

    // The section went to the clients with a new selection: the page keeps its session.
    auto* pager = view.pager();
    // The flag changes before the selection is cleared. The other way round, the page would see an
    // empty selection while its own section still shows, which is a different case.
    workspace.sessionsSection = false;
    workspace.setSelectedSessionID(std::nullopt);
    EXPECT_EQ(view.pager(), pager);
}

// On a low page the session keeps its least height (two rows of whole tile headers and the whole
// pill) and the facts board yields rows, down to one; lower still, the facts leave the page.
TEST_F(SessionsViewTest, OnALowPageTheFactsYieldToTheSession) {
    // Twelve facts make the board's natural height exceed its least height; the ASSERT_LT below
    // guards this, since the "between" case needs room between the two.
    model::ClientFactReview review;
    for (int index = 0; index < 12; ++index)
        review.facts.push_back({Uuid::random(), "⭐", "A fact about Mary, number " + std::to_string(index)});
    ASSERT_TRUE(mary->setClientFactReview(review));
    auto session = workspace.newSession(mary, 60);
    workspace.changed();
    auto& view = open(nullptr);
    Q_EMIT view.datedList()->selectionRequested(session->id());
    ASSERT_TRUE(view.factsBoard() && view.pager());
    auto* board = view.factsBoard();
    const int natural = board->heightForWidth(board->width());
    const int least = board->leastHeightForWidth(board->width());
    const int pagerLeast = view.pager()->leastHeight();
    ASSERT_LT(least, natural);
    ASSERT_GT(pagerLeast, 0);
    // The page's height besides the board and the pager: the header band, the spacings, the inset.
    const int around = view.height() - board->height() - view.pager()->height();

    struct Case {
        const char* what;
        int boardHeight;  // the board's share of the page; 0: hidden
    };
    // With a least height of 40 and a natural height of 200 the shares would be 280, 120, 40 and
    // 30, and the board is expected at 200, 120, 40 and then hidden.
    for (const Case& each : {Case{"room to spare", natural + 80}, Case{"between", (least + natural) / 2},
                             Case{"one row", least}, Case{"less than one row", least - 10}}) {
        SCOPED_TRACE(each.what);
        // The pager is given exactly its least height, so the board's share is all that varies. No
        // executor runs before the checks: the new heights must be in place when resize() returns.
        page->resize(1100, around + std::max(each.boardHeight, 0) + pagerLeast);
        EXPECT_GE(view.pager()->height(), pagerLeast) << "the session stays whole";
        if (each.boardHeight < least) {
            EXPECT_FALSE(board->isVisible());
            continue;
        }
        EXPECT_TRUE(board->isVisible());
        EXPECT_EQ(board->height(), std::min(each.boardHeight, natural));
        EXPECT_GT(view.pager()->y(), board->geometry().bottom());
    }
}

TEST_F(SessionsViewTest, AClientWithoutSessionsOffersANewSessionUnlessARecordingRuns) {
    auto& view = open(mary);
    ASSERT_TRUE(view.unavailableView());
    EXPECT_EQ(view.unavailableView()->text(), "Start a new session");
    ASSERT_TRUE(view.unavailableView()->action());
    EXPECT_EQ(view.unavailableView()->geometry(), view.rect()) << "the whole page";
    EXPECT_FALSE(view.pager());

    auto other = workspace.newClient("Robin");
    // The recording belongs to another client, so this page stays empty and only its action goes
    // away.
    workspace.recordingSession = workspace.newSession(other, 0);
    workspace.changed();
    ASSERT_TRUE(view.unavailableView());
    EXPECT_FALSE(view.unavailableView()->action());
    // Cleared first, so that the finishing flag alone has to keep the action away.
    workspace.recordingSession = nullptr;
    workspace.finishingRecording = true;
    workspace.changed();
    EXPECT_FALSE(view.unavailableView()->action()) << "nor while one is being finished";
}

TEST_F(SessionsViewTest, AClientPageStartsOnThePreparationAndAPickReturnsToTheSession) {
    // The larger second argument makes the older session; the list is expected to put the newer
    // one in front.
    auto newer = workspace.newSession(mary, 60);
    auto older = workspace.newSession(mary, 120);
    auto& view = open(mary);
    ASSERT_TRUE(view.pager());
    EXPECT_TRUE(view.pager()->showsPreparation()) << "nothing is selected";
    EXPECT_FALSE(view.clientList()->selection());

    Q_EMIT view.clientList()->selectionRequested(older->id());
    EXPECT_EQ(workspace.selected, std::optional(older->id()));
    EXPECT_FALSE(view.pager()->showsPreparation());
    EXPECT_EQ(view.clientList()->selection(), std::optional(older->id()));
    EXPECT_EQ(view.clientList()->items().front().id, newer->id());
}

TEST_F(SessionsViewTest, ARowsMenuRenamesAndDeletesButNeverARecordingSession) {
    auto session = workspace.newSession(mary, 60);
    auto recording = workspace.newSession(mary, 0);
    recording->setIsActive(true);
    workspace.recordingSession = recording;
    auto& view = open(nullptr);

    EXPECT_EQ(menuTexts(view, recording->id()), (QStringList{"Rename", "Delete (disabled)"}));
    QMenu menu;
    view.fillSessionActions(menu, session->id());
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_TRUE(menu.actions()[1]->isEnabled());
    // Delete is triggered before Rename on the same session, and the rename below still reaches
    // it: the fake notes the deleted id, and the session object lives on.
    menu.actions()[1]->trigger();
    EXPECT_EQ(workspace.deletedSessions, std::vector<Uuid>{session->id()});

    menu.actions()[0]->trigger();
    auto& sheet = view.renameSheet();
    ASSERT_TRUE(sheet.isPresented());
    EXPECT_EQ(sheet.field().text(), "New Session");
    // Blank text counts as no title and disables saving. The next text keeps its inner space but
    // loses the outer ones when it is saved.
    sheet.field().setText("   ");
    EXPECT_FALSE(sheet.saveButton().isEnabled());
    sheet.field().setText("  Evening routines ");
    rizi::testing::click(sheet.saveButton());
    EXPECT_FALSE(sheet.isPresented());
    EXPECT_EQ(session->displayTitle(), "Evening routines");
}

}  // namespace
}  // namespace rizi::sessions
