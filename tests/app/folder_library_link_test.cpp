/*
 * Checks when a client may be deleted while a recording is starting or running. The link attaches
 * a folder library to the open notebook's main context, and the library learns from the recording
 * road which sessions are in use. The test moves the road through its states and reads the answer
 * for one client. The notebook has to be open before attaching.
 */
#include "app/folder_library_link.hpp"

#include <gtest/gtest.h>

#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// The folder library attached to a real workspace's open notebook, told what the recording road
// is busy with.
class FolderLibraryLinkTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }

    // The link's library is given the addresses of these two, so they live in the fixture and
    // outlast the link, a local of the test.
    clients::FolderCoverImageStore covers;
    model::InMemoryPreferencesStore libraryPreferences;
};

TEST_F(FolderLibraryLinkTest, AClientCannotBeDeletedWhileTheRoadStartsOrRecordsOneOfItsSessions) {
    signInAndOpen();
    FolderLibraryLink link(
        clients::FolderLibrary::Dependencies{.covers = &covers, .preferences = &libraryPreferences, .factPrompt = {}},
        *storage);
    link.library().setSessionInUse(sessionsInUseBy(workspace->recordingRoad()));
    link.attach(*storage->mainContext(), "account-1");
    auto [client, sessions] = addClient(1);
    auto elsewhere = addSession(false);
    link.reload();
    ASSERT_EQ(link.library().classes(), std::vector<std::shared_ptr<model::Folder>>{client});

    auto& road = workspace->recordingRoad();
    struct Step {
        const char* name;
        std::function<void()> act;
        bool deletable;
    };
    // The steps share one road, and each starts where the last ended. Starting stays true from the
    // second step to the last, so the fourth shows that a known session outweighs it: the road
    // records elsewhere, and the client is deletable again.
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
        EXPECT_EQ(link.library().canDeleteClient(client->id()), step.deletable);
    }

    link.detach();
    EXPECT_TRUE(link.library().classes().empty());
}

}  // namespace
}  // namespace rizi::app
