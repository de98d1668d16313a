/*
 * Checks the state behind the sessions page, which is built with a client's folder, or with a null
 * one for the page of all sessions. The tests arrange a fake workspace and look at what the page
 * derives from it: the rows, the highlight, the scroll target and the displayed session. Picks,
 * swipes and renames go the other way, and their effect is read back from the workspace or the
 * session.
 */
#include "sessions/sessions_page_state.hpp"

#include <gtest/gtest.h>

#include "fake_sessions_workspace.hpp"
#include "model/folder.hpp"
#include "sessions/session_list.hpp"

namespace rizi::sessions {
namespace {

using Effect = ui_kit::InterfaceSounds::Effect;

// The rig base is constructed before the fields, so its workspace is ready when they create their
// clients.
class SessionsPageStateTest : public ::testing::Test, public sessions_testing::SessionsViewRig {
protected:
    std::shared_ptr<model::Folder> mary = workspace.newClient("  Mary Ann Smith ");
    std::shared_ptr<model::Folder> robin = workspace.newClient("Robin");
};

std::vector<Uuid> pageStateIds(const std::vector<std::shared_ptr<model::TranscriptionSession>>& sessions) {
    std::vector<Uuid> ids;
    for (const auto& session : sessions) ids.push_back(session->id());
    return ids;
}

// The number given to newSession works as an age: 60 is listed before 600, and 600 before 3600.
TEST_F(SessionsPageStateTest, ListsNewestFirstWithoutTheStartingSessionAndNamesClientsOnlyOnThePageOfAll) {
    auto older = workspace.newSession(mary, 3600);
    auto newer = workspace.newSession(mary, 60);
    auto sameTimeA = workspace.newSession(robin, 600);
    auto sameTimeB = workspace.newSession(robin, 600);
    auto starting = workspace.newSession(mary, 0);
    workspace.pending = starting->id();
    // Sessions of the same age are listed by identifier text. The test doesn't choose the
    // identifiers, so it works out the expected order here.
    const auto [first, second] = sameTimeA->id().toString() < sameTimeB->id().toString()
                                     ? std::pair(sameTimeA, sameTimeB)
                                     : std::pair(sameTimeB, sameTimeA);

    SessionsPageState all(workspace, nullptr);
    const auto visible = all.visibleSessions();
    EXPECT_EQ(pageStateIds(visible), (std::vector<Uuid>{newer->id(), first->id(), second->id(), older->id()}));
    // Hidden names shrink to initials, and the spaces around Mary's name must not add any.
    workspace.hideNames = true;
    const auto items = all.listItems(visible);
    ASSERT_EQ(items.size(), 4U);
    EXPECT_EQ(items[0].clientName, std::optional<std::string>("M A S"));
    EXPECT_EQ(items[1].clientName, std::optional<std::string>("R"));

    SessionsPageState maryPage(workspace, mary);
    const auto maryVisible = maryPage.visibleSessions();
    EXPECT_EQ(pageStateIds(maryVisible), (std::vector<Uuid>{newer->id(), older->id()}));
    for (const auto& item : maryPage.listItems(maryVisible)) EXPECT_FALSE(item.clientName) << "no client line";
}

// Three picks make two sounds, because the second pick is the session already selected, yet the
// request counter rises with each of them.
TEST_F(SessionsPageStateTest, PickingPlaysTheSoundOnlyForAnotherSessionAndRaisesTheClientPagesRequest) {
    auto first = workspace.newSession(mary, 60);
    auto second = workspace.newSession(mary, 120);
    SessionsPageState page(workspace, mary);

    page.selectSession(first->id());
    page.selectSession(first->id());
    page.selectSession(second->id());
    EXPECT_EQ(workspace.sounds, (std::vector<Effect>{Effect::recordOpen, Effect::recordOpen}));
    EXPECT_EQ(page.clientSessionSelectionRequest(), 3) << "every pick brings the pager back, the same one too";
    EXPECT_EQ(workspace.selected, std::optional(second->id()));

    // The highlight is only withheld. The selection itself stays and shows again as soon as the
    // preparation is gone.
    page.setClientShowsPreparation(true);
    EXPECT_FALSE(page.listSelection()) << "no row is highlighted while the preparation shows";
    page.setClientShowsPreparation(false);
    EXPECT_EQ(page.listSelection(), std::optional(second->id()));
}

// The page of all holds on to the session it displayed and doesn't take over a selection made once
// its section has been left. Without this it would switch to the other session while the client
// record opens.
TEST_F(SessionsPageStateTest, ThePageOfAllKeepsShowingItsSessionAfterTheSectionChanged) {
    auto session = workspace.newSession(mary, 60);
    auto other = workspace.newSession(robin, 120);
    SessionsPageState page(workspace, nullptr);
    workspace.setSelectedSessionID(session->id());
    page.selectionMayHaveChanged();
    EXPECT_EQ(page.displayedSessionID(), std::optional(session->id()));

    // Opening the client record changes the selection and the section together.
    workspace.sessionsSection = false;
    workspace.setSelectedSessionID(other->id());
    page.selectionMayHaveChanged();
    EXPECT_EQ(page.displayedSessionID(), std::optional(session->id()));

    SessionsPageState clientPage(workspace, mary);
    EXPECT_EQ(clientPage.displayedSessionID(), std::optional(other->id())) << "a client's page follows the selection";
}

// Three things must hold at once: the session is the one being recorded, it is selected, and it is
// in the list passed in. Each step below lacks one of them or has all three.
TEST_F(SessionsPageStateTest, TheRecordingIsScrolledToOnlyWhenSelectedAndListed) {
    auto finished = workspace.newSession(mary, 60);
    auto recording = workspace.newSession(mary, 0);
    recording->setIsActive(true);
    workspace.recordingSession = recording;
    SessionsPageState page(workspace, mary);

    workspace.selected = finished->id();
    EXPECT_FALSE(page.recordingScrollTarget(page.visibleSessions()));
    workspace.selected = recording->id();
    EXPECT_EQ(page.recordingScrollTarget(page.visibleSessions()), std::optional(recording->id()));
    workspace.pending = recording->id();
    EXPECT_FALSE(page.recordingScrollTarget(page.visibleSessions())) << "a session still starting is not listed";
}

// A name is trimmed before it is judged and stored, so spaces and a line break count as blank.
// saveRename makes that check itself and leaves the title alone even when called while
// canSaveRename is false.
TEST_F(SessionsPageStateTest, RenamingPrefillsTheTitleAndRefusesABlankName) {
    auto session = workspace.newSession(mary, 60);
    SessionsPageState page(workspace, nullptr);
    page.beginRename(session);
    EXPECT_EQ(page.renamedSession(), "New Session");
    page.setRenamedSession(" \n ");
    EXPECT_FALSE(page.canSaveRename());
    page.saveRename();
    EXPECT_EQ(session->displayTitle(), "New Session");
    page.setRenamedSession("  Intake  ");
    page.saveRename();
    EXPECT_EQ(session->displayTitle(), "Intake");

    workspace.notebookOpen = false;
    page.setRenamedSession("Closed");
    page.saveRename();
    EXPECT_EQ(session->displayTitle(), "Intake") << "without an open notebook nothing changes";
}

// A step of +1 goes to the older session, and the return value tells whether there was one. The
// ages 60, 90 and 120 put Robin's session between Mary's two, so a step through all sessions would
// land on it.
TEST_F(SessionsPageStateTest, ASwipeStepsThroughThePagesSessionsWithTheSound) {
    auto newer = workspace.newSession(mary, 60);
    auto older = workspace.newSession(mary, 120);
    workspace.newSession(robin, 90);
    workspace.selected = newer->id();
    SessionsPageState page(workspace, mary);
    EXPECT_TRUE(navigateSessions(page, +1));
    EXPECT_EQ(workspace.selected, std::optional(older->id())) << "Robin's session is not on Mary's page";
    EXPECT_EQ(workspace.sounds, std::vector<Effect>{Effect::recordOpen});
    EXPECT_FALSE(navigateSessions(page, +1));
}

}  // namespace
}  // namespace rizi::sessions
