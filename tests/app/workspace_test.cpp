#include "app/workspace.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "model/data_store.hpp"
#include "model/preferences_store.hpp"
#include "model/session_manager.hpp"
#include "model/model_clock.hpp"
#include "settings/insight_template_store.hpp"
#include "store/user_defaults.hpp"
#include "store/closing_recovery.hpp"
#include "support/temp_dir.hpp"
#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

class WorkspaceTest : public ::testing::Test, public WorkspaceRig {
public:
    void SetUp() override {
        if (!hasKeyring()) GTEST_SKIP() << "no session bus with a keyring (scripts/test provides one)";
        startRig();
    }
    void TearDown() override { stopRig(); }
};

TEST_F(WorkspaceTest, SignInThenUnlockOpensTheNotebook) {
    EXPECT_EQ(vault->phase(), Phase::signedOut);
    signInAndOpen();
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(storage->accountID(), "account-1");
    EXPECT_FALSE(workspace->isOpeningNotebook());
    EXPECT_TRUE(keychain->contains("storage/account-1").value()) << "the storage marker is recorded";

    const auto generation = workspace->accountGeneration();
    workspace->reconcileAccount();
    EXPECT_EQ(workspace->accountGeneration(), generation) << "already open: nothing is reset";
}

TEST_F(WorkspaceTest, TheAccessCheckLocksOnceTheSevenDaysHavePassed) {
    signInAndOpen();
    clock.advance(seconds(604'800 - 2));
    main.runUntilIdle();
    EXPECT_EQ(vault->phase(), Phase::unlocked);
    clock.advance(seconds(3));  // the next 1 s check sees the lapsed access
    EXPECT_TRUE(main.runUntil([&] { return vault->phase() != Phase::unlocked && !isOpen(); }));
    EXPECT_EQ(vault->phase(), Phase::native) << "the key stays in the keyring, locked";
    EXPECT_FALSE(workspace->isClosingNotebook()) << "no window played the doors: the workspace lowers the flag";
    EXPECT_FALSE(workspace->isLocking());
}

TEST_F(WorkspaceTest, SleepAndScreenLockLockTheNotebookOnce) {
    signInAndOpen();
    workspace->lockForSleep();
    EXPECT_TRUE(workspace->isClosingNotebook());
    EXPECT_TRUE(workspace->isLocking());
    workspace->lockForSleep();  // the screen lock right after: the running lock is the one
    EXPECT_TRUE(main.runUntil([&] { return !workspace->isLocking(); }));
    EXPECT_EQ(vault->phase(), Phase::native);
    EXPECT_FALSE(isOpen());

    workspace->lockForSleep();
    EXPECT_FALSE(workspace->isLocking()) << "a locked notebook is not locked again";
}

TEST_F(WorkspaceTest, AnAccountSwitchPreservesTheOpenNotebookThenResets) {
    signInAndOpen();
    const auto generation = workspace->accountGeneration();
    account.signIn("account-2");
    EXPECT_TRUE(main.runUntil([&] { return !isOpen() && workspace->accountGeneration() != generation; }));
    EXPECT_EQ(vault->accountID(), "account-2");
    EXPECT_EQ(vault->phase(), Phase::setup) << "no opening unless the new account's vault is unlocked";
    EXPECT_FALSE(workspace->isOpeningNotebook());

    account.signOutNow();
    main.runUntilIdle();
    EXPECT_EQ(vault->phase(), Phase::signedOut);
}

TEST_F(WorkspaceTest, AResetDuringTheOpeningLeavesNothingOpening) {
    account.signIn("account-1");
    main.runUntilIdle();
    run(vault->createNotebook());
    workspace->reconcileAccount();
    ASSERT_TRUE(workspace->isOpeningNotebook());
    auto unlockScreen = spawn(main, workspace->completeUnlock());  // waits for that opening
    main.runUntilIdle();
    account.signOutNow();
    EXPECT_TRUE(main.runUntil([&] { return vault->phase() == Phase::signedOut; }));
    EXPECT_TRUE(main.runUntil([&] { return unlockScreen.isDone(); }));
    ASSERT_TRUE(unlockScreen.hasValue()) << "the cancelled opening ends the wait; it does not cancel the waiter";
    EXPECT_FALSE(unlockScreen.value());
    main.runUntilIdle();
    EXPECT_FALSE(workspace->isOpeningNotebook());
    EXPECT_FALSE(isOpen()) << "the old opening applied nothing";
    EXPECT_FALSE(workspace->error()) << "and showed no error";
}

TEST_F(WorkspaceTest, SaveNoticesOfTheOpenAccountOnly) {
    signInAndOpen();
    const auto post = [&](std::string name, std::map<std::string, std::string> info) {
        notifications.post({std::move(name), std::move(info)});
        main.runUntilIdle();
    };
    const std::string failed(model::kPersistenceFailedNotification);
    const std::string recovered(model::kPersistenceRecoveredNotification);
    post(failed, {{"accountID", "account-2"}, {"message", "Disk full."}});
    EXPECT_EQ(workspace->persistenceNotice().message, std::nullopt) << "another account's notice";
    post(failed, {{"message", "Disk full."}});
    EXPECT_EQ(workspace->persistenceNotice().message, std::nullopt) << "a notice without an account while one is open";
    post(failed, {{"accountID", "account-1"}});
    EXPECT_EQ(workspace->persistenceNotice().message, std::optional<std::string>("The local save did not complete."));
    post(recovered, {{"accountID", "account-1"}});
    EXPECT_EQ(workspace->persistenceNotice().message, std::nullopt);
}

TEST_F(WorkspaceTest, TheUpdateSafetyReportsAClosingNotebookAsWriting) {
    EXPECT_EQ(workspace->softwareUpdateSafety(false), SoftwareUpdateSafety{});
    signInAndOpen();
    workspace->beginManualLock();
    EXPECT_TRUE(workspace->isClosingNotebook());
    EXPECT_TRUE(workspace->softwareUpdateSafety(false).writingData);
    EXPECT_FALSE(workspace->isLocking()) << "the lock button only raises the flag; the doors call the lock";
}

TEST_F(WorkspaceTest, DeletingTheLocalNotebookKeepsOrEndsTheAccountAsAsked) {
    const auto deleteLocal = [&](bool signOut, bool deleteAccount) {
        auto handle = spawn(main, workspace->deleteLocalData(signOut, deleteAccount));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    };
    EXPECT_FALSE(workspace->canDeleteLocalData()) << "nobody signed in";
    EXPECT_EQ(deleteLocal(false, false).error(), "Updates wait until your session and saved work have finished.");

    signInAndOpen();
    const auto root = folder.path() / "support" / "ViviRudadavEzuzivir" / "account-1";
    ASSERT_TRUE(std::filesystem::exists(root));
    workspace->setShowsLockedSettings(true);
    ASSERT_TRUE(workspace->canDeleteLocalData());
    ASSERT_TRUE(deleteLocal(false, false));
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_FALSE(keychain->contains("root/account-1").value()) << "the notebook key went with it";
    EXPECT_EQ(account.userID, std::optional<std::string>("account-1")) << "still signed in";
    EXPECT_EQ(vault->phase(), Phase::setup) << "signed in with no notebook on this computer";
    EXPECT_FALSE(workspace->isDeletingNotebook());
    EXPECT_FALSE(workspace->showsLockedSettings());

    // A refused account deletion deletes nothing here.
    run(vault->createNotebook());
    ASSERT_TRUE(completeUnlock());
    account.eraseFailure = "The account deletion API returned an error.";
    EXPECT_EQ(deleteLocal(false, true).error(), "The account deletion API returned an error.");
    EXPECT_TRUE(std::filesystem::exists(root));
    EXPECT_FALSE(workspace->isDeletingNotebook());

    account.eraseFailure.reset();
    run(vault->unlock());
    ASSERT_TRUE(completeUnlock());
    ASSERT_TRUE(deleteLocal(false, true));
    EXPECT_EQ(account.erasures, 2);
    EXPECT_FALSE(account.userID) << "deleting the account ends the sign-in";
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_EQ(vault->phase(), Phase::signedOut);
}

TEST_F(WorkspaceTest, AClientRecordOpenedFromASessionLeadsBackToIt) {
    signInAndOpen();
    auto session = addSession(false);
    workspace->reloadSessions();
    ASSERT_EQ(workspace->sessions().size(), 1U);
    const auto client = Uuid::random();
    using Transition = MacWorkspace::RecordPageTransition;

    workspace->openClientRecord(client, session->id());
    EXPECT_EQ(workspace->section(), "clients") << "only from the sessions section";
    EXPECT_FALSE(workspace->selectedClassID());

    workspace->setSection("sessions");
    workspace->openClientRecord(client, session->id());
    EXPECT_EQ(workspace->section(), "clients");
    EXPECT_EQ(workspace->selectedClassID(), client);
    EXPECT_EQ(workspace->selectedSessionID(), session->id());
    EXPECT_EQ(workspace->recordPageTransition(), Transition::openClient);
    workspace->returnFromClientRecord();
    EXPECT_EQ(workspace->section(), "sessions");
    EXPECT_EQ(workspace->selectedSessionID(), session->id());
    EXPECT_FALSE(workspace->selectedClassID());
    EXPECT_EQ(workspace->recordPageTransition(), Transition::returnToSession);

    // Choosing another client drops the way back: going back clears both and stays.
    workspace->openClientRecord(client, session->id());
    workspace->setSelectedClassID(Uuid::random());
    workspace->returnFromClientRecord();
    EXPECT_EQ(workspace->section(), "clients");
    EXPECT_FALSE(workspace->selectedSessionID());
    EXPECT_FALSE(workspace->recordPageTransition());

    workspace->setSection("sessions");
    workspace->openClientRecord(client, session->id());
    workspace->setSection("settings");
    EXPECT_FALSE(workspace->recordPageTransition()) << "the transition belongs to the clients section";
}

TEST_F(WorkspaceTest, ARecordingIsKeptAwakeAndEndedByTheLockOrCutOffByAReset) {
    signInAndOpen();
    const auto record = [&] { return addSession(true); };
    workspace->setIsStartingRecording(true);
    auto locked = record();
    workspace->setRecording(locked);
    workspace->setIsStartingRecording(false);
    EXPECT_TRUE(awake.active);
    EXPECT_EQ(awake.begun, 1) << "one hold for the whole road";
    EXPECT_EQ(awake.reason, "Rizi Divirur session in progress");

    clock.advance(seconds(60));
    workspace->lockNotebook();
    EXPECT_FALSE(locked->isActive());
    EXPECT_EQ(locked->transcriptionProcessingStateRawValue(), "completed");
    EXPECT_EQ(locked->transcriptRetentionStartedAt(), clock.now());
    EXPECT_TRUE(main.runUntil([&] { return !workspace->isLocking(); }));
    EXPECT_FALSE(workspace->recording());
    EXPECT_FALSE(awake.active);

    run(vault->unlock());
    ASSERT_TRUE(completeUnlock());
    auto cutOff = record();
    workspace->setRecording(cutOff);
    account.signIn("account-2");  // the binding resets without a lock
    EXPECT_TRUE(main.runUntil([&] { return !isOpen(); }));
    EXPECT_FALSE(cutOff->isActive());
    EXPECT_EQ(cutOff->transcriptionProcessingStateRawValue(), "repairRequired");
    EXPECT_TRUE(cutOff->transcriptRetentionStartedAt());
    EXPECT_FALSE(awake.active);
    EXPECT_TRUE(workspace->sessions().empty());
    EXPECT_EQ(workspace->section(), "clients");
}

TEST_F(WorkspaceTest, OneRetentionSweepAtATimeAndALockEndsItQuietly) {
    signInAndOpen();
    EXPECT_TRUE(main.runUntil([&] { return !workspace->isSweepingTranscripts(); })) << "the opening's sweep ends";
    workspace->didBecomeActive();
    EXPECT_TRUE(workspace->isSweepingTranscripts());
    workspace->didBecomeActive();  // dropped while the first runs
    EXPECT_TRUE(main.runUntil([&] { return !workspace->isSweepingTranscripts(); }));
    EXPECT_FALSE(workspace->error());

    workspace->didBecomeActive();
    workspace->lockNotebook();
    EXPECT_TRUE(main.runUntil([&] { return !workspace->isLocking() && !workspace->isSweepingTranscripts(); }));
    EXPECT_FALSE(workspace->error()) << "a cancelled sweep shows nothing";
    workspace->didBecomeActive();
    EXPECT_FALSE(workspace->isSweepingTranscripts()) << "no store open: nothing to sweep";
}

TEST_F(WorkspaceTest, CompletionTokensAreOnlyForTheAccountTheyWereMadeFor) {
    signInAndOpen();
    auto provider = workspace->accountCheckedTokenProvider("account-1");
    const auto ask = [&] {
        auto handle = spawn(main, provider());
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    };
    EXPECT_EQ(ask().value(), "token-of-account-1");

    // The account changes while the token is being fetched: it is not handed out.
    account.onTokenRequest = [&] { account.userID = "account-2"; };
    EXPECT_EQ(ask().error(), "You are not authenticated. Please log in.");
    account.onTokenRequest = nullptr;
    EXPECT_EQ(ask().error(), "You are not authenticated. Please log in.") << "another account is signed in";
}

// Card generation whose jobs resume by themselves after the next opening.
class PendingCards final : public InsightGenerationServicing {
public:
    void cancelAll() override { pending = false; }
    bool hasPendingWork() const override { return pending; }
    bool pending = true;
};

TEST_F(WorkspaceTest, TheQuitGuardRefusesOnlyWhatMustFinishFirst) {
    using Decision = MacWorkspace::QuitDecision;
    PendingCards cards;
    workspace = std::make_unique<MacWorkspace>(MacWorkspace::Services{
        &account, vault.get(), storage.get(), keychain.get(), &transport, &standIns, &standIns, &standIns, &standIns,
        &cards, &standIns, &standIns, &standIns, &standIns, &notifications, &clock, &main, &preferences, &awake});
    signInAndOpen();
    workspace->setIsStartingRecording(true);
    EXPECT_EQ(workspace->quitDecision(), Decision::cancel);
    EXPECT_EQ(workspace->error(), std::optional<std::string>("Wait for the session to finish starting or saving before quitting."));
    workspace->setIsStartingRecording(false);
    workspace->setRecording(std::make_shared<model::TranscriptionSession>());
    EXPECT_EQ(workspace->quitDecision(), Decision::askToFinishRecording);
    workspace->setRecording(nullptr);
    EXPECT_EQ(workspace->quitDecision(), Decision::saveFirst);

    // Card work that resumes by itself later does not refuse the quit: it stops, then the save runs.
    cards.pending = true;
    workspace->setError(std::nullopt);
    auto saved = spawn(main, workspace->saveBeforeQuit());
    EXPECT_TRUE(main.runUntil([&] { return saved.isDone(); }));
    EXPECT_TRUE(saved.value()) << workspace->error().value_or("");
    EXPECT_FALSE(cards.pending);
}

TEST_F(WorkspaceTest, ABurstOfTranscriptRevisionsIsSavedOnceTwoSecondsAfterItsFirst) {
    signInAndOpen();
    auto& context = *storage->mainContext();
    auto session = addSession(true);
    std::vector<model::TranscriptItem> items;
    const auto revise = [&](const std::string& text) {
        items.push_back(model::TranscriptItem{Uuid::random(), text, "Speaker 1", double(items.size())});
        workspace->applyTranscriptRevision(items, static_cast<std::int64_t>(items.size()) - 1);
    };

    revise("not recording yet");
    EXPECT_FALSE(workspace->isSaveDue()) << "nothing is recorded: no save";
    items.clear();
    workspace->setRecording(session);
    ASSERT_TRUE(completeUnlock());  // the session's insertion is saved by the checkpoint below
    revise("Good morning.");
    EXPECT_TRUE(workspace->isSaveDue());
    clock.advance(seconds(0.5));
    revise("How was the week?");
    clock.advance(seconds(0.5));
    revise("Better, mostly.");
    clock.advance(seconds(0.9));
    main.runUntilIdle();
    EXPECT_TRUE(context.hasChanges()) << "1.9 s after the first revision nothing is saved yet";
    clock.advance(seconds(0.1));
    EXPECT_TRUE(main.runUntil([&] { return !context.hasChanges(); })) << "saved 2.0 s after the first revision";
    EXPECT_EQ(session->segments().size(), 3U);

    revise("A new line after the save.");
    EXPECT_TRUE(workspace->isSaveDue()) << "the next revision arms a new save";
    clock.advance(seconds(2));
    EXPECT_TRUE(main.runUntil([&] { return !context.hasChanges(); }));
}

class WaitingSignIn final : public RedirectHandling {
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
    workspace = std::make_unique<MacWorkspace>(MacWorkspace::Services{
        &account, vault.get(), storage.get(), keychain.get(), &transport, &standIns, &standIns, &standIns, &standIns,
        &standIns, &standIns, &standIns, &standIns, &standIns, &notifications, &clock, &main, &preferences, &awake,
        &signIn, nullptr});
    int shown = 0;
    workspace->setShowWindow([&] { ++shown; });

    signIn.waiting = true;
    workspace->openURL("com.varnel.zudovadudod://oauth/callback?code=c&state=s");
    EXPECT_FALSE(signIn.waiting) << "the redirect completed the sign-in, notebook locked or not";
    EXPECT_FALSE(workspace->error());

    workspace->openURL("https://share.example/s/abc");
    EXPECT_EQ(workspace->error(), std::optional<std::string>("Unlock your data before importing a session."));
    EXPECT_EQ(shown, 0);

    signInAndOpen();
    workspace->setError(std::nullopt);
    workspace->openURL("https://share.example/s/abc");
    EXPECT_EQ(workspace->error(), std::optional<std::string>("Importing shared sessions is not available yet."))
        << "the import's stand-in says so";
    EXPECT_EQ(shown, 1) << "the window comes forward";
}

TEST_F(WorkspaceTest, SignOutSavesLocksThenSignsOutEvenWithCardWorkPending) {
    PendingCards cards;
    workspace = std::make_unique<MacWorkspace>(MacWorkspace::Services{
        &account, vault.get(), storage.get(), keychain.get(), &transport, &standIns, &standIns, &standIns, &standIns,
        &cards, &standIns, &standIns, &standIns, &standIns, &notifications, &clock, &main, &preferences, &awake});
    signInAndOpen();
    cards.pending = true;
    auto refused = spawn(main, workspace->flushPendingSaves(false));
    EXPECT_TRUE(main.runUntil([&] { return refused.isDone(); }));
    EXPECT_EQ(refused.value().error(), "Updates wait until your session and saved work have finished.");

    run(workspace->signOut());
    EXPECT_FALSE(workspace->error()) << workspace->error().value_or("");
    EXPECT_EQ(account.signOuts, 1);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(vault->phase(), Phase::signedOut);
    EXPECT_TRUE(keychain->contains("root/account-1").value()) << "the notebook key stays for the next sign-in";
}

}  // namespace
}  // namespace rizi::app
