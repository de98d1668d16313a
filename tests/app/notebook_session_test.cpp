/*
 * Tests the life of an open notebook: opening after sign-in, locking on request, on sleep or when
 * access lapses, resetting on an account change, and sweeping transcripts and staged imports.
 * Opening, locking and sweeping finish on the main loop, so the tests check the running state
 * right after a call and then pump the loop until it has ended. An account change closes the
 * storage, moves the vault to the new account and changes the account generation. The phase tells
 * how far opening or locking has come, while the flag for the closing doors is kept apart from it.
 */
#include "app/notebook_session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// The notebook session inside a real workspace: the vault, the store and the account are real.
class NotebookSessionTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override { startRig(); }
    void TearDown() override { stopRig(); }
};

TEST_F(NotebookSessionTest, SignInThenUnlockOpensTheNotebook) {
    EXPECT_EQ(vault->phase(), Phase::signedOut);
    signInAndOpen();
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(storage->accountID(), "account-1");
    EXPECT_FALSE(isOpening());
    EXPECT_TRUE(keychain->contains("storage/account-1").value()) << "the storage marker is recorded";
    EXPECT_EQ(standIns.languageModelAccounts, std::vector<std::string>{"account-1"})
        << "the opened notebook's account gets its language-model client";

    // The generation changes when an account switch resets the notebook, so an equal number
    // afterwards means that no reset took place.
    const auto generation = workspace->notebook().accountGeneration();
    workspace->notebook().reconcileAccount();
    EXPECT_EQ(workspace->notebook().accountGeneration(), generation) << "already open: nothing is reset";
}

TEST_F(NotebookSessionTest, TheAccessCheckLocksOnceTheSevenDaysHavePassed) {
    signInAndOpen();
    // Seven days are 7 times 86,400, or 604,800 seconds. This stops two seconds short, and the
    // three added below end one second past the limit.
    clock.advance(seconds(604'800 - 2));
    main.runUntilIdle();
    EXPECT_EQ(vault->phase(), Phase::unlocked);
    clock.advance(seconds(3));  // the next 1 s check sees the lapsed access
    EXPECT_TRUE(main.runUntil([&] { return vault->phase() != Phase::unlocked && !isOpen(); }));
    EXPECT_EQ(vault->phase(), Phase::native) << "the key stays in the keyring, locked";
    EXPECT_FALSE(workspace->notebook().isClosingNotebook())
        << "no window played the doors: the workspace lowers the flag";
    EXPECT_FALSE(isLocking());
}

TEST_F(NotebookSessionTest, SleepAndScreenLockLockTheNotebookOnce) {
    signInAndOpen();
    workspace->notebook().lockForSleep();
    EXPECT_TRUE(workspace->notebook().isClosingNotebook());
    EXPECT_TRUE(isLocking());
    workspace->notebook().lockForSleep();  // the screen lock right after: the running lock is the one
    EXPECT_TRUE(main.runUntil([&] { return !isLocking(); }));
    EXPECT_EQ(vault->phase(), Phase::native);
    EXPECT_FALSE(isOpen());

    workspace->notebook().lockForSleep();
    EXPECT_FALSE(isLocking()) << "a locked notebook is not locked again";
}

TEST_F(NotebookSessionTest, AnAccountSwitchPreservesTheOpenNotebookThenResets) {
    signInAndOpen();
    const auto generation = workspace->notebook().accountGeneration();
    account.signIn("account-2");
    // Waits for both the old notebook to close and the account to be reset, since the checks below
    // are about the new account's vault.
    EXPECT_TRUE(main.runUntil([&] { return !isOpen() && workspace->notebook().accountGeneration() != generation; }));
    EXPECT_EQ(vault->accountID(), "account-2");
    EXPECT_EQ(vault->phase(), Phase::setup) << "no opening unless the new account's vault is unlocked";
    EXPECT_FALSE(isOpening());

    account.signOutNow();
    main.runUntilIdle();
    EXPECT_EQ(vault->phase(), Phase::signedOut);
}

TEST_F(NotebookSessionTest, AResetDuringTheOpeningLeavesNothingOpening) {
    account.signIn("account-1");
    main.runUntilIdle();
    run(vault->createNotebook());
    workspace->notebook().reconcileAccount();
    // The loop has not run since the opening began, so it is still under way when the waiter below
    // joins it.
    ASSERT_TRUE(isOpening());
    auto unlockScreen = spawn(main, workspace->notebook().completeUnlock());  // waits for that opening
    // Gets the waiter started before the sign-out, so that the reset meets an opening someone is
    // waiting for.
    main.runUntilIdle();
    account.signOutNow();
    EXPECT_TRUE(main.runUntil([&] { return vault->phase() == Phase::signedOut; }));
    EXPECT_TRUE(main.runUntil([&] { return unlockScreen.isDone(); }));
    ASSERT_TRUE(unlockScreen.hasValue()) << "the cancelled opening ends the wait; it does not cancel the waiter";
    EXPECT_FALSE(unlockScreen.value());
    main.runUntilIdle();
    EXPECT_FALSE(isOpening());
    EXPECT_FALSE(isOpen()) << "the old opening applied nothing";
    EXPECT_FALSE(workspace->error()) << "and showed no error";
}

TEST_F(NotebookSessionTest, SaveNoticesOfTheOpenAccountOnly) {
    signInAndOpen();
    const auto fail = [&](std::string accountID, std::string message) {
        persistence.failed.post({std::move(accountID), std::move(message)});
        main.runUntilIdle();
    };
    fail("account-2", "Disk full.");
    EXPECT_EQ(workspace->notebook().persistenceNotice().message, std::nullopt) << "another account's notice";
    fail("", "Disk full.");
    EXPECT_EQ(workspace->notebook().persistenceNotice().message, std::nullopt)
        << "a notice without an account while one is open";
    // An empty message is replaced by a general text, so the notice still has something to show.
    fail("account-1", "");
    EXPECT_EQ(workspace->notebook().persistenceNotice().message,
              std::optional<std::string>("The local save did not complete."));
    persistence.recovered.post("account-2");
    main.runUntilIdle();
    EXPECT_TRUE(workspace->notebook().persistenceNotice().message) << "another account's recovery";
    persistence.recovered.post("account-1");
    main.runUntilIdle();
    EXPECT_EQ(workspace->notebook().persistenceNotice().message, std::nullopt);
}

TEST_F(NotebookSessionTest, OneRetentionSweepAtATimeAndALockEndsItQuietly) {
    signInAndOpen();
    // Opening starts a sweep of its own. It has to end first, or the test would be watching that
    // sweep and not the one it asks for below.
    EXPECT_TRUE(main.runUntil([&] { return !workspace->notebook().isSweepingTranscripts(); }))
        << "the opening's sweep ends";
    workspace->notebook().didBecomeActive();
    EXPECT_TRUE(workspace->notebook().isSweepingTranscripts());
    workspace->notebook().didBecomeActive();  // dropped while the first runs
    EXPECT_TRUE(main.runUntil([&] { return !workspace->notebook().isSweepingTranscripts(); }));
    EXPECT_FALSE(workspace->error());

    // The lock begins while this sweep runs, so the wait below covers the end of both.
    workspace->notebook().didBecomeActive();
    workspace->notebook().lockNotebook();
    EXPECT_TRUE(main.runUntil([&] { return !isLocking() && !workspace->notebook().isSweepingTranscripts(); }));
    EXPECT_FALSE(workspace->error()) << "a cancelled sweep shows nothing";
    workspace->notebook().didBecomeActive();
    EXPECT_FALSE(workspace->notebook().isSweepingTranscripts()) << "no store open: nothing to sweep";
}

TEST_F(NotebookSessionTest, ThePhaseFollowsTheOpeningAndTheLockWhileTheDoorsFlagIsApart) {
    auto& notebook = workspace->notebook();
    EXPECT_EQ(notebook.phase(), NotebookPhase::closed);
    account.signIn("account-1");
    main.runUntilIdle();
    run(vault->createNotebook());
    notebook.reconcileAccount();
    EXPECT_EQ(notebook.phase(), NotebookPhase::opening);
    ASSERT_TRUE(completeUnlock());
    EXPECT_EQ(notebook.phase(), NotebookPhase::open);

    notebook.beginManualLock();
    EXPECT_EQ(notebook.phase(), NotebookPhase::open) << "the doors close first; the notebook is still open";
    EXPECT_TRUE(notebook.isClosingNotebook());
    // With this set, the flag stays up after the lock until the test lowers it. In the access
    // check test, which does not set it, the flag is down once the lock has ended.
    notebook.setShowsClosingSequence(true);  // a window plays the doors and lowers the flag itself
    notebook.lockNotebook();
    EXPECT_EQ(notebook.phase(), NotebookPhase::locking);
    EXPECT_TRUE(main.runUntil([&] { return notebook.phase() != NotebookPhase::locking; }));
    EXPECT_EQ(notebook.phase(), NotebookPhase::closed);
    EXPECT_TRUE(notebook.isClosingNotebook()) << "the doors outlast the lock";
    notebook.setIsClosingNotebook(false);

    run(vault->unlock());
    ASSERT_TRUE(completeUnlock());
    notebook.lockNotebook();
    notebook.setIsClosingNotebook(false);  // the window went away while the lock runs
    // The flag is already down and the phase still says locking, so neither can be worked out from
    // the other.
    EXPECT_EQ(notebook.phase(), NotebookPhase::locking);
    EXPECT_TRUE(main.runUntil([&] { return notebook.phase() == NotebookPhase::closed; }));
    EXPECT_FALSE(notebook.isClosingNotebook());
}

TEST_F(NotebookSessionTest, TheOpeningSweepsWhatAnEarlierRunLeftStaged) {
    signInAndOpen();
    // Copied while the notebook is open, because the path is needed after the lock has closed the
    // storage.
    const auto staging = storage->paths()->rootDirectory / "PendingDedoImports";
    auto& notebook = workspace->notebook();
    notebook.lockNotebook();
    EXPECT_TRUE(main.runUntil([&] { return notebook.phase() == NotebookPhase::closed; }));
    notebook.setIsClosingNotebook(false);

    // Makes the staging folder and its Audio folder in one call. The notebook is closed by now, so
    // the files wait for the next opening.
    std::filesystem::create_directories(staging / "Audio");
    for (const auto& left : {staging / "5D1C0A2E-1111-4222-8333-444455556666.dedo",
                             staging / "Audio" / "6E2D1B3F-1111-4222-8333-444455556666.m4a"}) {
        // The temporary stream closes at the end of this statement, so the file is written out
        // before the notebook opens.
        std::ofstream(left) << "left behind";
    }
    run(vault->unlock());
    ASSERT_TRUE(completeUnlock());
    // The Audio folder has to be gone as well as the files, while the staging folder itself has to
    // remain: is_empty throws for a missing path.
    EXPECT_TRUE(std::filesystem::is_empty(staging));
}

}  // namespace
}  // namespace rizi::app
