/*
 * Tests the rules for moving between sections, clients and sessions, first on a lone navigation
 * whose hooks the test supplies, then inside a workspace. Setters change the state and publish it;
 * a change to another session also reports that session as opened. Opening a client record from
 * the sessions section remembers where it came from, and returning leads back there if the session
 * still exists and no other client was chosen meanwhile. The route of a running recording is asked
 * for through a hook when it is to be opened.
 */
#include "app/navigation.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// The navigation on its own: the hooks are the test's, so each rule's calls can be seen.
class LoneNavigationTest : public ::testing::Test {
public:
    // The hooks read the members below at the time of each call, so a test can change known or
    // route midway and the navigation meets the new value.
    Navigation navigation{{
        .changed = [this] { ++changes; },
        .sessionOpened = [this](const Uuid& id) { opened.push_back(id); },
        .hasSession = [this](const Uuid& id) { return known && *known == id; },
        .recordingRoute = [this] { return route; },
    }};
    int changes = 0;
    std::vector<Uuid> opened;
    std::optional<Uuid> known;
    std::optional<audio::RecordingRoute> route;
};

TEST_F(LoneNavigationTest, OpeningASessionAsksForItsSweepOnlyWhenTheSelectionChangesToIt) {
    const auto first = Uuid::random();
    // Four setters run, giving four changes. The second picks the same session again and the third
    // picks none, so opened gets its two entries from the first and the fourth.
    navigation.setSelectedSessionID(first);
    navigation.setSelectedSessionID(first);
    navigation.setSelectedSessionID(std::nullopt);
    navigation.setSelectedSessionID(first);
    EXPECT_EQ(opened, (std::vector<Uuid>{first, first})) << "once per change to a session, never for none";
    EXPECT_EQ(changes, 4) << "every setter publishes";
}

TEST_F(LoneNavigationTest, TheWayBackNeedsTheSessionToBeInTheNotebookStill) {
    const auto client = Uuid::random();
    const auto session = Uuid::random();
    navigation.setSection(std::string(kSessionsSection));
    navigation.openClientRecord(client, session);
    ASSERT_EQ(navigation.state().recordPageTransition, RecordPageTransition::openClient);
    // known is still empty, so hasSession says no: the section stays on clients and both
    // selections are cleared.
    navigation.returnFromClientRecord();  // the session is gone meanwhile
    EXPECT_EQ(navigation.section(), "clients");
    EXPECT_FALSE(navigation.selectedClassID());
    EXPECT_FALSE(navigation.selectedSessionID());
    EXPECT_FALSE(navigation.state().recordPageTransition);

    // From here hasSession answers yes, so the same calls lead back to the session.
    known = session;
    navigation.setSection(std::string(kSessionsSection));
    navigation.openClientRecord(client, session);
    navigation.returnFromClientRecord();
    EXPECT_EQ(navigation.section(), "sessions");
    EXPECT_EQ(navigation.selectedSessionID(), session);
    EXPECT_EQ(navigation.state().recordPageTransition, RecordPageTransition::returnToSession);

    navigation.reset();
    // Compares the whole state, so a field that reset left behind would fail here.
    EXPECT_EQ(navigation.state(), NavigationState{.recordingNavigationRequest = 0}) << "back to the clients list";
}

TEST_F(LoneNavigationTest, TheRecordedSessionWithoutAClientIsShownUnderSessions) {
    navigation.openRecordingRoute();
    EXPECT_EQ(navigation.state().recordingNavigationRequest, 0) << "nothing records";
    route = audio::RecordingRoute{Uuid::random(), std::nullopt};
    // Chosen beforehand so that the test can see it cleared by a route that has no client.
    navigation.setSelectedClassID(Uuid::random());
    navigation.openRecordingRoute();
    EXPECT_EQ(navigation.section(), "sessions");
    EXPECT_EQ(navigation.selectedSessionID(), route->sessionID);
    EXPECT_FALSE(navigation.selectedClassID());
    EXPECT_EQ(navigation.state().recordingNavigationRequest, 1);
    EXPECT_TRUE(navigation.isShowingRecordingRoute());
    EXPECT_EQ(opened, std::vector<Uuid>{route->sessionID});
}

// The navigation inside a real workspace, over the open notebook's sessions.
class NavigationTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }
};

TEST_F(NavigationTest, AClientRecordOpenedFromASessionLeadsBackToIt) {
    signInAndOpen();
    auto session = addSession(false);
    workspace->notebook().reloadSessions();
    ASSERT_EQ(workspace->notebook().allSessions().size(), 1U);
    const auto client = Uuid::random();
    using Transition = RecordPageTransition;

    // The workspace is not in the sessions section yet, so this call selects nothing.
    workspace->navigation().openClientRecord(client, session->id());
    EXPECT_EQ(workspace->navigation().section(), "clients") << "only from the sessions section";
    EXPECT_FALSE(workspace->navigation().selectedClassID());

    workspace->navigation().setSection("sessions");
    workspace->navigation().openClientRecord(client, session->id());
    EXPECT_EQ(workspace->navigation().section(), "clients");
    EXPECT_EQ(workspace->navigation().selectedClassID(), client);
    EXPECT_EQ(workspace->navigation().selectedSessionID(), session->id());
    EXPECT_EQ(workspace->navigation().state().recordPageTransition, Transition::openClient);
    workspace->navigation().returnFromClientRecord();
    EXPECT_EQ(workspace->navigation().section(), "sessions");
    EXPECT_EQ(workspace->navigation().selectedSessionID(), session->id());
    EXPECT_FALSE(workspace->navigation().selectedClassID());
    EXPECT_EQ(workspace->navigation().state().recordPageTransition, Transition::returnToSession);

    // Choosing another client drops the way back: going back clears both and stays.
    workspace->navigation().openClientRecord(client, session->id());
    // The session is still in the notebook, so here it is the new choice of client that ends the
    // way back; in the lone test it was the loss of the session.
    workspace->navigation().setSelectedClassID(Uuid::random());
    workspace->navigation().returnFromClientRecord();
    EXPECT_EQ(workspace->navigation().section(), "clients");
    EXPECT_FALSE(workspace->navigation().selectedSessionID());
    EXPECT_FALSE(workspace->navigation().state().recordPageTransition);

    workspace->navigation().setSection("sessions");
    workspace->navigation().openClientRecord(client, session->id());
    // Leaves the clients section while the transition is still openClient, so there is something
    // to clear.
    workspace->navigation().setSection("settings");
    EXPECT_FALSE(workspace->navigation().state().recordPageTransition)
        << "the transition belongs to the clients section";
}

}  // namespace
}  // namespace rizi::app
