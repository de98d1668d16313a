/*
 * Checks that the folder library will not let a client be deleted while the recording road needs
 * one of its sessions. The library does not know the road: it asks the function made by
 * sessionsInUseBy, which reads the road's state at each question, so the test changes the road and
 * asks again without a reload.
 */
#include <gtest/gtest.h>

#include "clients/folder_library.hpp"

#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// The folder library attached to a real workspace's open notebook, told what the recording road
// is busy with.
class SessionsInUseTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }

    store::FolderCoverImageStore covers;
    model::InMemoryPreferencesStore libraryPreferences;
};

TEST_F(SessionsInUseTest, AClientCannotBeDeletedWhileTheRoadStartsOrRecordsOneOfItsSessions) {
    signInAndOpen();
    clients::FolderLibrary library(
        clients::FolderLibrary::Dependencies{.covers = &covers, .preferences = &libraryPreferences, .factPrompt = {}});
    library.setSessionInUse(sessionsInUseBy(workspace->recordingRoad()));
    library.attach(*storage->mainContext(), "account-1", storage->paths()->recordingsDirectory);
    auto [client, sessions] = addClient(1);
    auto elsewhere = addSession(false);
    library.reload();
    ASSERT_EQ(library.classes(), std::vector<std::shared_ptr<model::Folder>>{client});

    auto& road = workspace->recordingRoad();
    struct Step {
        const char* name;
        std::function<void()> act;
        bool deletable;
    };
    // The steps build on each other and must keep their order. The starting flag is cleared only
    // in the last one, so "recording another session" also shows that a known session decides over
    // the flag: while none is known every client is held, afterwards only the client of that
    // session.
    const Step steps[] = {
        {"idle", [] {}, true},
        {"starting, no session yet", [&] { road.setStarting(true); }, false},
        {"recording the client's session", [&] { road.setRecording(sessions.at(0)); }, false},
        {"recording another session", [&] { road.setRecording(elsewhere); }, true},
        {"idle again",
         [&] {
             road.setRecording(nullptr);
             road.setStarting(false);
         },
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(library.canDeleteClient(client->id()), step.deletable);
    }

    library.detach();
    EXPECT_TRUE(library.classes().empty());
}

}  // namespace
}  // namespace rizi::app
