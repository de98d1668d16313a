#include "app/workspace.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

#include "model/data_store.hpp"
#include "model/model_clock.hpp"
#include "model/preferences_store.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_manager.hpp"
#include "settings/insight_template_store.hpp"
#include "store/closing_recovery.hpp"
#include "store/user_defaults.hpp"
#include "support/temp_dir.hpp"
#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// GoogleTest builds a new fixture object for each test, so the rig's workspace, vault, clock and
// call list start afresh and no test depends on another's order.
class WorkspaceTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }
};

// Takes a single redirect: a matching address is accepted only while `waiting` is set, and
// accepting it clears the flag. The same address sent again gets false, and a refused address
// leaves the flag as it was.
class WaitingSignIn final : public account::RedirectHandling {
public:
    bool handleRedirect(const std::string& address) override {
        if (!waiting || !address.starts_with("com.varnel.zudovadudod://oauth/callback?")) return false;
        waiting = false;
        return true;
    }
    bool waiting = false;
};

TEST_F(WorkspaceTest, OpenedAddressesGoToTheWaitingSignInFirstAndImportOnlyWhileUnlocked) {
    WaitingSignIn signIn;
    // The sign-in is put into a copy of the rig's services, and a new Workspace built from that
    // copy replaces the rig's own before anything is opened.
    auto withSignIn = services();
    withSignIn.hostedSignIn = &signIn;
    workspace = std::make_unique<Workspace>(withSignIn);
    int shown = 0;
    workspace->setShowWindow([&] { ++shown; });

    signIn.waiting = true;
    workspace->openURL("com.varnel.zudovadudod://oauth/callback?code=c&state=s");
    EXPECT_FALSE(signIn.waiting) << "the redirect completed the sign-in, notebook locked or not";
    EXPECT_FALSE(workspace->error());

    // Still locked, the two kinds of address part ways: a file is refused with a text, while a
    // link is kept without one. Neither brings the window forward, so `shown` is still 0 below.
    workspace->openURL("file:///tmp/shared.dedo");
    EXPECT_EQ(workspace->error(), std::optional<std::string>("Unlock your data before importing a session."));
    workspace->setError(std::nullopt);
    workspace->openURL("https://share.example/s/abc");
    EXPECT_FALSE(workspace->error()) << "a link waits in the keyring for the opening";
    EXPECT_EQ(std::count(standIns.calls.begin(), standIns.calls.end(), "imports.kept: https://share.example/s/abc"), 1);
    EXPECT_EQ(shown, 0);

    signInAndOpen();
    EXPECT_EQ(std::count(standIns.calls.begin(), standIns.calls.end(), "imports.resumed"), 1)
        << "the opening resolves a waiting link";
    workspace->setError(std::nullopt);
    workspace->openURL("https://share.example/s/abc");
    EXPECT_FALSE(workspace->error()) << "the import publishes its own failures";
    // The whole entry is compared, so the earlier "imports.kept: " entry for the same link does
    // not count here. Counting to exactly 1 also catches a link imported twice.
    EXPECT_EQ(std::count(standIns.calls.begin(), standIns.calls.end(), "imports: https://share.example/s/abc"), 1);
    EXPECT_EQ(shown, 1) << "the window comes forward";
}

// Blocks both places where a lock could write unsaved changes, then checks that they survive in
// memory, hold back the quit and reach the store at the next opening.
TEST_F(WorkspaceTest, ALockThatCouldKeepChangesOnlyInMemoryHoldsTheQuitUntilTheNextOpeningWritesThem) {
    signInAndOpen();
    // This session is saved before the lock, so the store itself holds one session and the second
    // one below is the only change at risk.
    addSession(false);
    run([](model::ModelContext& context) -> Task<void> {
        (void)co_await model::saveAndFlush(context);
    }(*storage->mainContext()));
    addSession(false);         // not saved yet
    sqlite3* other = nullptr;  // another connection holds the write lock
    const auto file = storage->paths()->rootDirectory / vault::kStoreFileName;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything. A plain BEGIN
    // would take no lock until its first statement, and the workspace could still save.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // And the recovery entry cannot be written either: a folder stands where it goes.
    const auto entry = recovery.entryPath(file);
    ASSERT_TRUE(entry);
    std::filesystem::create_directories(entry.value());

    workspace->notebook().lockNotebook();
    // While the lock closes the notebook, no retention sweep starts writing to it again.
    ASSERT_TRUE(main.runUntil([&] { return !workspace->notebook().isSweepingTranscripts(); }));
    // The lock must still be under way here. Had it already finished, becoming active below would
    // not meet a closing notebook and the sweep check would prove nothing.
    ASSERT_TRUE(isLocking());
    workspace->notebook().didBecomeActive();
    EXPECT_FALSE(workspace->notebook().isSweepingTranscripts());
    // The lock goes through although nothing could be written; the unsaved change is then held by
    // `storage`, which is what the quit guard has to respect.
    ASSERT_TRUE(main.runUntil([&] { return vault->phase() != Phase::unlocked; }));
    EXPECT_TRUE(storage->holdsUnwrittenRecovery());
    auto quitting = spawn(main, workspace->quitGuard().saveBeforeQuit());
    ASSERT_TRUE(main.runUntil([&] { return quitting.isDone(); }));
    EXPECT_FALSE(quitting.value()) << "quitting now would lose what the lock kept";
    EXPECT_EQ(workspace->error(), std::optional<std::string>(kBusyText));

    // The next opening applies the kept changes; then the program may quit.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    // Both obstacles go before the unlock: the write lock ends with the rollback, and the folder,
    // which is empty and so can be removed by a plain remove, leaves the entry's place.
    sqlite3_close(other);
    std::filesystem::remove(entry.value());
    workspace->setError(std::nullopt);
    run(vault->unlock());
    ASSERT_TRUE(completeUnlock()) << workspace->error().value_or("");
    EXPECT_FALSE(storage->holdsUnwrittenRecovery());
    // One session was saved before the lock and one only held in memory, so 2 means the held one
    // was applied; 1 would mean it was lost.
    EXPECT_EQ(storage->mainContext()->fetch<model::TranscriptionSession>().value().size(), 2U)
        << "the unsaved session was kept";
    auto again = spawn(main, workspace->quitGuard().saveBeforeQuit());
    ASSERT_TRUE(main.runUntil([&] { return again.isDone(); }));
    EXPECT_TRUE(again.value());
}

TEST_F(WorkspaceTest, PreparingTheNextSessionNeverOverridesTheUsersOwnChoice) {
    signInAndOpen();
    auto [client, sessions] = addClient(2);
    auto [other, otherSessions] = addClient(1);
    standIns.upNextTime = seconds(1);
    // Runs one preparation with a user action in its middle. Running `main` until idle first
    // brings the preparation to its wait; then `meanwhile` acts, and advancing the clock by the
    // same second lets the answer arrive. Without that first run the action would come before the
    // preparation had begun.
    const auto prepare = [&](const std::shared_ptr<model::Folder>& folder, const std::function<void()>& meanwhile) {
        auto preparing = spawn(main, workspace->prepareNextSession(folder, true));
        main.runUntilIdle();
        meanwhile();
        clock.advance(seconds(1));
        EXPECT_TRUE(main.runUntil([&] { return preparing.isDone(); }));
    };
    const auto nothing = [] {};

    workspace->navigation().setSelectedClassID(client->id());
    standIns.upNextAnswer = true;
    prepare(client, nothing);
    EXPECT_EQ(workspace->navigation().selectedSessionID(), std::nullopt) << "the preparation is ready: no session";
    standIns.upNextAnswer = false;
    prepare(client, nothing);
    EXPECT_EQ(workspace->navigation().selectedSessionID(), sessions[1]->id())
        << "nothing to prepare: the latest finished session";

    // From here the answer is a failure, and it stays one for the next step too.
    standIns.upNextAnswer = fail(std::string("Offline."));
    prepare(client, [&] { workspace->navigation().setSelectedSessionID(sessions[0]->id()); });
    EXPECT_EQ(workspace->navigation().selectedSessionID(), sessions[0]->id())
        << "the user's pick stays, even on failure";
    EXPECT_EQ(workspace->error(), std::optional<std::string>("Couldn\u2019t prepare for the next session: Offline."));

    workspace->setError(std::nullopt);
    // The preparation fails again with "Offline.", so the missing text comes from the change of
    // client and not from a success. The session picked in the step before stays selected.
    prepare(client, [&] { workspace->navigation().setSelectedClassID(other->id()); });
    EXPECT_EQ(workspace->navigation().selectedSessionID(), sessions[0]->id());
    EXPECT_EQ(workspace->error(), std::nullopt) << "another client was opened meanwhile: no text";

    // A recording of the opened client is shown at once and nothing is prepared.
    auto recorded = addSession(true);
    link(other, recorded);
    workspace->recordingRoad().setRecording(recorded);
    standIns.calls.clear();
    run(workspace->prepareNextSession(other, true));
    EXPECT_EQ(workspace->navigation().selectedSessionID(), recorded->id());
    EXPECT_TRUE(standIns.calls.empty());
}

TEST_F(WorkspaceTest, TheRecordedSessionCanBeShownAndSilencesInterfaceSounds) {
    signInAndOpen();
    workspace->navigation().openRecordingRoute();
    EXPECT_EQ(workspace->navigation().state().recordingNavigationRequest, 0) << "nothing records: nothing changes";
    EXPECT_TRUE(workspace->interfaceSoundsAllowed());

    auto [client, ignored] = addClient(0);
    auto session = addSession(true);
    link(client, session);
    workspace->recordingRoad().setRecording(session);
    EXPECT_FALSE(workspace->navigation().isShowingRecordingRoute());
    EXPECT_FALSE(workspace->interfaceSoundsAllowed()) << "never while a session records";
    EXPECT_FALSE(workspace->account().canDeleteLocalData()) << "no deletion while a session records";
    workspace->navigation().setSection(std::string(kSessionsSection));
    workspace->navigation().openRecordingRoute();
    // The second call finds the recording already selected, yet the request number goes from 1 to
    // 2, so whoever watches the number learns of a repeated request.
    workspace->navigation().openRecordingRoute();
    EXPECT_EQ(workspace->navigation().state().recordingNavigationRequest, 2) << "raised even when the selection stays";
    EXPECT_EQ(workspace->navigation().section(), "clients");
    EXPECT_EQ(workspace->navigation().selectedClassID(), client->id());
    EXPECT_EQ(workspace->navigation().selectedSessionID(), session->id());
    EXPECT_TRUE(workspace->navigation().isShowingRecordingRoute());

    // One reason for silence is taken away before the next is tried: first the recording, then the
    // switched-off setting. Each false below therefore has a single cause.
    workspace->recordingRoad().setRecording(nullptr);
    settings.setSoundEnabled(false);
    EXPECT_FALSE(workspace->interfaceSoundsAllowed());
    settings.setSoundEnabled(true);
    workspace->notebook().beginManualLock();
    EXPECT_FALSE(workspace->interfaceSoundsAllowed()) << "never while the notebook closes";
}

// Views follow one signal: a change of any part is the workspace's change.
TEST_F(WorkspaceTest, EveryPartsChangeIsPublishedAsTheWorkspacesChange) {
    signInAndOpen();
    int changes = 0;
    auto watch = workspace->changed.connect([&] { ++changes; });
    // The entries run in this order on one workspace, so each starts from the state the earlier
    // ones left. The vault's entry emits its signal directly and needs no real change of phase.
    const std::vector<std::pair<const char*, std::function<void()>>> parts = {
        {"navigation", [&] { workspace->navigation().setSection(std::string(kSessionsSection)); }},
        {"locked settings", [&] { workspace->navigation().setShowsLockedSettings(true); }},
        {"recording road", [&] { workspace->recordingRoad().setStarting(true); }},
        {"notebook's doors", [&] { workspace->notebook().beginManualLock(); }},
        {"notebook's notice",
         [&] {
             workspace->notebook().setPersistenceNotice({"Disk full.", false});
         }},
        {"error", [&] { workspace->setError(std::string("Failed.")); }},
        {"vault", [&] { vault->changed.emit(); }},
        {"settings", [&] { settings.setSoundEnabled(false); }},
    };
    for (const auto& [label, change] : parts) {
        const int before = changes;
        change();
        // Checked as greater than and not as exactly one more, since one change may be published
        // more than once.
        EXPECT_GT(changes, before) << label;
    }
    workspace->recordingRoad().setStarting(false);
}

}  // namespace
}  // namespace rizi::app
