/*
 * Checks when the app may quit or install an update, and what is saved first. The tests bring the
 * workspace into a state through the recording road, the notebook lock or the vault, then read
 * quitDecision() or softwareUpdateSafety(), or spawn one of the guard's saves on main and pump
 * until it is done. Moving the clock by hand lets a stop or a password sheet be held half way
 * while the decision is read. The last fixture puts in a scripted password sheet to cover a closed
 * notebook.
 */
#include "app/quit_guard.hpp"

#include <gtest/gtest.h>

#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// The quit guard inside a real workspace, with the session road's services scripted.
class QuitGuardTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }
};

// Card generation whose jobs resume by themselves after the next opening.
TEST_F(QuitGuardTest, TheQuitGuardRefusesOnlyWhatMustFinishFirst) {
    using Decision = QuitDecision;
    signInAndOpen();
    // The decision follows the road's state: a start under way gives onceStarted, a session gives
    // askToFinishRecording, and with neither the open notebook gives saveFirst.
    workspace->recordingRoad().setStarting(true);
    EXPECT_EQ(workspace->quitGuard().quitDecision(), Decision::onceStarted);
    EXPECT_FALSE(workspace->error()) << "the start is waited for, not refused";
    workspace->recordingRoad().setStarting(false);
    workspace->recordingRoad().setRecording(std::make_shared<model::TranscriptionSession>());
    EXPECT_EQ(workspace->quitGuard().quitDecision(), Decision::askToFinishRecording);
    workspace->recordingRoad().setRecording(nullptr);
    EXPECT_EQ(workspace->quitGuard().quitDecision(), Decision::saveFirst);

    // Card work that resumes by itself later does not refuse the quit: it stops, then the save runs.
    standIns.pendingCards = true;
    workspace->setError(std::nullopt);
    // The save has to stop the pending cards itself, as nothing else in this test clears the flag
    // checked at the end.
    auto saved = spawn(main, workspace->quitGuard().saveBeforeQuit());
    EXPECT_TRUE(main.runUntil([&] { return saved.isDone(); }));
    EXPECT_TRUE(saved.value()) << workspace->error().value_or("");
    EXPECT_FALSE(standIns.pendingCards);
}

TEST_F(QuitGuardTest, FinishAndQuitSavesTheRecordingAndLeavesItsStepsToTheNextOpening) {
    signInAndOpen();
    auto& context = *storage->mainContext();
    auto [client, ignored] = addClient(0);
    auto session = addSession(true);
    link(client, session);
    workspace->recordingRoad().setRecording(session);
    workspace->recordingRoad().scheduleSave();  // a transcript checkpoint was due
    standIns.lines = {model::TranscriptItem{Uuid::random(), "Hello.", "Speaker 1", 0.0},
                      model::TranscriptItem{Uuid::random(), "Hi.", "Speaker 2", 1.5}};
    // Finishing the capture takes one second of the rig's clock, so the stop stays half done until
    // the test advances it.
    standIns.captureFinishTime = seconds(1);

    // Emptied here so that the list compared at the end holds the calls of this stop alone.
    standIns.calls.clear();
    auto quitting = spawn(main, workspace->quitGuard().finishRecordingBeforeQuit());
    main.runUntilIdle();
    EXPECT_TRUE(isFinishing());
    EXPECT_TRUE(workspace->quitGuard().softwareUpdateSafety(false).finishingSession);
    EXPECT_EQ(workspace->quitGuard().quitDecision(), QuitDecision::cancel) << "a stop is under way";
    // The second stop ends with false while the clock stands still, so it neither waits for the
    // first nor joins it.
    auto second = spawn(main, workspace->recordingRoad().stopRecording());
    ASSERT_TRUE(main.runUntil([&] { return second.isDone(); }));
    EXPECT_FALSE(second.value()) << "one stop at a time";

    clock.advance(seconds(1));
    ASSERT_TRUE(main.runUntil([&] { return quitting.isDone(); }));
    EXPECT_TRUE(quitting.value()) << workspace->error().value_or("");
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(session->segments().size(), 2U);
    // The next opening picks up sessions left in postSession; with completed here it would pass
    // this one over and the title and cards would be missing.
    EXPECT_EQ(session->transcriptionProcessingStateRawValue(), "postSession");
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(workspace->recordingRoad().recording(), nullptr);
    EXPECT_FALSE(isFinishing());
    EXPECT_FALSE(awake.active);
    EXPECT_FALSE(workspace->recordingRoad().isSaveDue()) << "the stop's save supersedes the checkpoint";
    EXPECT_EQ(standIns.calls, (std::vector<std::string>{"facts.endLive", "audio.finish", "transcription.finish",
                                                        "library.reload", "backup"}))
        << "nothing is started that the quit would cut off";
}

TEST_F(QuitGuardTest, TheUpdateControllersSafetyAndSaveFollowTheWorkspace) {
    // Hands over two closures, safety and asyncSave. They are made before anyone signs in and
    // still report a recording set later, so they read the workspace when they are called.
    workspace->quitGuard().configureSoftwareUpdates();
    ASSERT_TRUE(standIns.safety && standIns.asyncSave);

    signInAndOpen();
    workspace->recordingRoad().setRecording(addSession(true));
    EXPECT_TRUE(standIns.safety().recording);
    auto refused = spawn(main, standIns.asyncSave());
    ASSERT_TRUE(main.runUntil([&] { return refused.isDone(); }));
    EXPECT_EQ(refused.value().error(), "Updates wait until your session and saved work have finished.");
    workspace->recordingRoad().setRecording(nullptr);
    auto saved = spawn(main, standIns.asyncSave());
    ASSERT_TRUE(main.runUntil([&] { return saved.isDone(); }));
    EXPECT_TRUE(saved.value());

    workspace.reset();  // the closures outlive the workspace: an update then waits
    EXPECT_TRUE(standIns.safety().writingData);
    auto gone = spawn(main, standIns.asyncSave());
    ASSERT_TRUE(main.runUntil([&] { return gone.isDone(); }));
    EXPECT_FALSE(gone.value());
}

TEST_F(QuitGuardTest, TheUpdateSafetyReportsAClosingNotebookAsWriting) {
    // Before anyone has signed in nothing holds an update back, so the report equals a default
    // one.
    EXPECT_EQ(workspace->quitGuard().softwareUpdateSafety(false), SoftwareUpdateSafety{});
    signInAndOpen();
    workspace->notebook().beginManualLock();
    EXPECT_TRUE(workspace->notebook().isClosingNotebook());
    EXPECT_TRUE(workspace->quitGuard().softwareUpdateSafety(false).writingData);
    EXPECT_FALSE(isLocking()) << "the lock button only raises the flag; the doors call the lock";
}

// The person's answer at the password sheet: at once, or held until the clock has moved an hour.
class SheetPresence final : public vault::UserPresence {
public:
    explicit SheetPresence(Clock& clock) : clock_(clock) {}
    // Counts the question before looking at held, so a test can wait for asked to rise and know
    // that the sheet is up. held is read once per question: clearing it later does not release an
    // answer already waiting, which ends as cancelled when the hour has passed.
    Task<vault::PresenceResult> confirm(vault::PresenceReason) override {
        ++asked;
        if (!held) co_return vault::PresenceResult::confirmed;
        co_await clock_.sleep(std::chrono::hours(1));
        co_return vault::PresenceResult::cancelled;
    }
    bool held = false;
    int asked = 0;

private:
    Clock& clock_;
};

class ClosedNotebookQuitTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override {
        // Set before startRig(), so that the rig comes up with the scripted sheet.
        presence = &sheet;
        startRig();
    }
    void TearDown() override { stopRig(); }
    QuitDecision decision() { return workspace->quitGuard().quitDecision(); }
    // Holds the person's answer while `step` runs into the password sheet, checks the decision
    // there, then lets the sheet be cancelled.
    void atTheSheet(Task<void> step, QuitDecision expected) {
        sheet.held = true;
        // Earlier steps of the test may have asked already, so the wait is for a rise and not for
        // a fixed count: with 2 before, it ends at 3.
        const int before = sheet.asked;
        auto running = spawn(main, std::move(step));
        ASSERT_TRUE(main.runUntil([&] { return sheet.asked > before; }));
        // The vault is busy in both uses of this helper, yet the expected decisions differ, so
        // being busy does not by itself hold up a quit.
        EXPECT_TRUE(vault->busy());
        EXPECT_EQ(decision(), expected);
        clock.advance(std::chrono::hours(1));
        EXPECT_TRUE(main.runUntil([&] { return running.isDone(); }));
        sheet.held = false;
    }
    // Takes the rig's clock by reference. Base classes are built before members, so the clock
    // exists by then, and TearDown() has stopped the rig before the sheet is destroyed.
    SheetPresence sheet{clock};
};

TEST_F(ClosedNotebookQuitTest, AClosedNotebookQuitsAtOnceUnlessAKeyIsBeingWritten) {
    signInAndOpen();
    EXPECT_EQ(decision(), QuitDecision::saveFirst) << "an open notebook is saved first";
    workspace->notebook().lockNotebook();
    EXPECT_EQ(decision(), QuitDecision::saveFirst) << "a lock under way keeps the notebook's changes first";
    ASSERT_TRUE(main.runUntil([&] { return !isOpen() && !isLocking(); }));
    EXPECT_EQ(decision(), QuitDecision::now) << "a locked notebook holds nothing a save could keep";
    {
        SCOPED_TRACE("the unlock's password sheet");
        atTheSheet(vault->unlock(), QuitDecision::now);
    }
    {
        SCOPED_TRACE("a new notebook's key, stored and read back");
        account.signIn("account-2");
        // The switch of account reaches the vault as main runs, so the new notebook is asked for
        // once the vault has come to setup.
        ASSERT_TRUE(main.runUntil([&] { return vault->phase() == Phase::setup; }));
        // Unlike the unlock, this step writes a key, so the answer must not be now although the
        // notebook is just as closed.
        atTheSheet(vault->createNotebook(), QuitDecision::saveFirst);
    }
}

}  // namespace
}  // namespace rizi::app
