/*
 * Tests the layer behind the library screens: seeding a notebook from JSON, renaming sessions and
 * hiding client names. The fixture builds it over a running workspace and gives it the rig's own
 * preferences and main loop, so a preference set by a test reaches the screens. Sessions written
 * to the storage context are listed after a reload, and sessionsChanged tells listeners to read
 * again. Each test opens the notebook first, because the sessions and their context belong to it.
 */
#include "app/library_screens.hpp"

#include <gtest/gtest.h>

#include "app/notebook_seed.hpp"
#include "base/work_limiter.hpp"
#include "clients/client_names.hpp"
#include "clients/folder_library.hpp"
#include "model/folder.hpp"
#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// A client may have no sessions and a session may have no lines; both forms are used here and
// accepted.
constexpr char kLibraryScreensSeed[] = R"({"clients": [
  {"name": "Mary Ann Smith", "sessions": [
    {"title": "Intake", "minutesAgo": 1440, "lines": [["Speaker 1", "Hello."], ["Speaker 2", "Welcome."]]},
    {"title": "Second", "minutesAgo": 30}]},
  {"name": "Robin", "sessions": []}]})";

// The screens' workspace composed over a real workspace: its parts are the workspace's own.
class LibraryScreensTest : public ::testing::Test, public WorkspaceRig {
public:
    // The screens are built on the workspace, so the rig has to run before they exist, and they
    // have to go before it stops.
    void SetUp() override {
        startRig();
        link = std::make_unique<LibraryScreens>(*workspace, LibraryScreens::Parts{
                                                                .cards = &standIns.insights,
                                                                .folderLibrary = &folders,
                                                                .preferences = &preferences,
                                                                .decoding = &main,
                                                                .decodingLimiter = &limiter,
                                                            });
    }
    void TearDown() override {
        link.reset();
        stopRig();
    }

    WorkLimiter limiter{2};
    // Comes before folders, which is given its address: members are built in this order and
    // destroyed in the reverse one.
    store::FolderCoverImageStore covers;
    clients::FolderLibrary folders{{.covers = &covers, .preferences = &preferences, .factPrompt = {}}};
    std::unique_ptr<LibraryScreens> link;
};

TEST_F(LibraryScreensTest, ASeededNotebookListsItsSessionsAndAMalformedSeedAddsNothing) {
    signInAndOpen();
    auto& context = *storage->mainContext();
    // Valid JSON, so parsing succeeds and it is the seeding that refuses it: the session has no
    // title.
    const auto malformed = json::parse(R"({"clients": [{"name": "A", "sessions": [{"minutesAgo": 1}]}]})");
    ASSERT_TRUE(malformed);
    EXPECT_FALSE(seedNotebook(context, "account-1", *malformed, clock.now()));
    const auto seed = json::parse(kLibraryScreensSeed);
    ASSERT_TRUE(seed);
    ASSERT_TRUE(seedNotebook(context, "account-1", *seed, clock.now()));
    link->notebookSessions().reloadSessions();

    const auto& sessions = link->notebookSessions().allSessions();
    ASSERT_EQ(sessions.size(), 2U) << "only the well-formed seed was written";
    for (const auto& session : sessions) {
        ASSERT_TRUE(session->folder());
        EXPECT_EQ(session->folder()->name(), "Mary Ann Smith");
        EXPECT_FALSE(session->isActive());
    }
    // Picks the session by title, so the checks do not depend on the list's order.
    const auto intake = sessions[0]->displayTitle() == "Intake" ? sessions[0] : sessions[1];
    EXPECT_EQ(intake->transcriptItems().size(), 2U);
    // The seed's 1440 minutes times 60 are 86400 seconds, counted back from the time given to the
    // seeding.
    EXPECT_EQ(intake->createdDate(), clock.now().addingSeconds(-86400.0));
}

TEST_F(LibraryScreensTest, RenamingTrimsAndReloadsAndNeedsAnOpenNotebook) {
    signInAndOpen();
    auto [client, sessions] = addClient(1);
    ASSERT_TRUE(storage->mainContext()->save());
    link->notebookSessions().reloadSessions();
    int changes = 0;
    auto watching = link->sessionsChanged().connect([&] { ++changes; });

    link->sessionActions().renameSession(sessions[0], "  Evening routines \n");
    EXPECT_EQ(sessions[0]->displayTitle(), "Evening routines");
    EXPECT_GT(changes, 0) << "the lists hear of the new title";

    // Locking finishes on the main loop, so the second rename waits until the lock has ended.
    workspace->notebook().lockNotebook();
    ASSERT_TRUE(main.runUntil([&] { return !isLocking(); }));
    link->sessionActions().renameSession(sessions[0], "Locked away");
    EXPECT_EQ(sessions[0]->displayTitle(), "Evening routines");
    watching.disconnect();
}

TEST_F(LibraryScreensTest, HiddenNamesFollowTheNotebookPreference) {
    signInAndOpen();
    int changes = 0;
    auto watching = link->sessionsChanged().connect([&] { ++changes; });
    EXPECT_FALSE(link->hidesClientNames());
    preferences.setBool(clients::kHideClientNamesKey, true);
    EXPECT_TRUE(link->hidesClientNames());
    EXPECT_GT(changes, 0);
    // Replaces the stored true with text under the same key, so the false that follows comes from
    // the value's type.
    preferences.setString(clients::kHideClientNamesKey, "yes");
    EXPECT_FALSE(link->hidesClientNames()) << "a value that is not a truth value reads as false";
    watching.disconnect();
}

}  // namespace
}  // namespace rizi::app
