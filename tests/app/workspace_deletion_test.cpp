/*
 * Checks that deleting a finished session clears it from the selection, reloads the library and
 * then asks for a backup, while a session still recording or being processed is refused and leaves
 * no error on the workspace.
 */
#include <gtest/gtest.h>

#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// The leading colons matter: a plain testing here means rizi::app::testing, the rig's namespace,
// not GoogleTest's.
class WorkspaceDeletionTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }

    bool remove(const std::shared_ptr<model::TranscriptionSession>& session) {
        auto handle = spawn(main, workspace->deleteSession(session));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.hasValue() && handle.value();
    }
};

TEST_F(WorkspaceDeletionTest, AFinishedSessionGoesWithTheSelectionAndARecordingOneStays) {
    signInAndOpen();
    auto [client, sessions] = addClient(2);
    auto recording = addSession(true);
    link(client, recording);
    ASSERT_TRUE(storage->mainContext()->save());
    workspace->navigation().setSelectedSessionID(sessions[0]->id());
    // Opening the notebook has already written calls; without this the exact comparison below
    // would see them too.
    standIns.calls.clear();

    EXPECT_TRUE(workspace->canDeleteSession(*sessions[0]));
    EXPECT_TRUE(remove(sessions[0]));
    EXPECT_TRUE(sessions[0]->isDeleted());
    EXPECT_FALSE(workspace->navigation().selectedSessionID()) << "the selection left the deleted session";
    EXPECT_EQ(standIns.calls, (std::vector<std::string>{"library.reload", "backup"}));

    // Recording, or still processed after its recording: not offered, and refused quietly.
    sessions[1]->setTranscriptionProcessingStateRawValue("postSession");
    for (const auto& kept : {recording, sessions[1]}) {
        EXPECT_FALSE(workspace->canDeleteSession(*kept));
        EXPECT_FALSE(remove(kept));
        EXPECT_FALSE(kept->isDeleted());
    }
    EXPECT_FALSE(workspace->error());
}

}  // namespace
}  // namespace rizi::app
