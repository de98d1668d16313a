#include "app/workspace.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>

#include "model/data_store.hpp"
#include "model/save_and_flush.hpp"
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
    using Transition = Workspace::RecordPageTransition;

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
TEST_F(WorkspaceTest, TheQuitGuardRefusesOnlyWhatMustFinishFirst) {
    using Decision = Workspace::QuitDecision;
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
    standIns.pendingCards = true;
    workspace->setError(std::nullopt);
    auto saved = spawn(main, workspace->saveBeforeQuit());
    EXPECT_TRUE(main.runUntil([&] { return saved.isDone(); }));
    EXPECT_TRUE(saved.value()) << workspace->error().value_or("");
    EXPECT_FALSE(standIns.pendingCards);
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

    // A lock saves through its own checkpoint; no transcript save is left to land after it.
    revise("Said just before the lock.");
    ASSERT_TRUE(workspace->isSaveDue());
    workspace->lockNotebook();
    EXPECT_FALSE(workspace->isSaveDue());
    revise("Said as the lock began.");
    EXPECT_FALSE(workspace->isSaveDue()) << "the lock's checkpoint saves it";
    EXPECT_TRUE(main.runUntil([&] { return vault->phase() != Phase::unlocked; }));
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
    auto withSignIn = services();
    withSignIn.hostedSignIn = &signIn;
    workspace = std::make_unique<Workspace>(withSignIn);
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
    signInAndOpen();
    standIns.pendingCards = true;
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


// A client with sessions in the open notebook; `finished` sessions are one minute apart.
struct ClientWithSessions {
    std::shared_ptr<model::Folder> client;
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions;
};

void link(const std::shared_ptr<model::Folder>& client, const std::shared_ptr<model::TranscriptionSession>& session) {
    auto membership = std::make_shared<model::FolderMembership>();
    membership->setId(Uuid::random());
    membership->setFolder(client);
    membership->setSession(session);
}

ClientWithSessions addClient(WorkspaceRig& rig, int finished) {
    auto& context = *rig.storage->mainContext();
    ClientWithSessions made{std::make_shared<model::Folder>(), {}};
    made.client->setId(Uuid::random());
    made.client->setOwnerUserID("account-1");
    made.client->setName("Client");
    context.insert(made.client);
    for (int index = 0; index < finished; ++index) {
        auto session = rig.addSession(false);
        session->setCreatedDate(Date::fromReferenceSeconds(800'000'000 + 60.0 * index));
        link(made.client, session);
        made.sessions.push_back(session);
    }
    return made;
}

TEST_F(WorkspaceTest, FinishAndQuitStopsTheRecordingSavesItAndQueuesTheAfterSessionWork) {
    signInAndOpen();
    auto& context = *storage->mainContext();
    auto [client, ignored] = addClient(*this, 0);
    auto session = addSession(true);
    link(client, session);
    workspace->setRecording(session);
    workspace->scheduleSave();  // a transcript checkpoint was due
    standIns.lines = {model::TranscriptItem{Uuid::random(), "Hello.", "Speaker 1", 0.0},
                      model::TranscriptItem{Uuid::random(), "Hi.", "Speaker 2", 1.5}};
    standIns.captureFinishTime = seconds(1);
    standIns.upNextAnswer = fail(std::string("The service is unreachable."));

    standIns.calls.clear();
    auto quitting = spawn(main, workspace->finishRecordingBeforeQuit());
    main.runUntilIdle();
    EXPECT_TRUE(workspace->isFinishingRecording());
    EXPECT_TRUE(workspace->softwareUpdateSafety(false).finishingSession);
    EXPECT_EQ(workspace->quitDecision(), Workspace::QuitDecision::cancel) << "a stop is under way";
    auto second = spawn(main, workspace->stopRecording());
    ASSERT_TRUE(main.runUntil([&] { return second.isDone(); }));
    EXPECT_FALSE(second.value()) << "one stop at a time";

    clock.advance(seconds(1));
    ASSERT_TRUE(main.runUntil([&] { return quitting.isDone(); }));
    EXPECT_TRUE(quitting.value()) << workspace->error().value_or("");
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(session->segments().size(), 2U);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(workspace->recording(), nullptr);
    EXPECT_FALSE(workspace->isFinishingRecording());
    EXPECT_FALSE(awake.active);
    EXPECT_FALSE(workspace->isSaveDue()) << "the stop's save supersedes the checkpoint";
    EXPECT_EQ(standIns.calls, (std::vector<std::string>{"facts.endLive", "audio.finish", "transcription.finish", "title",
                                                        "facts.schedule", "library.reload", "backup", "upNext"}));
    main.runUntilIdle();
    EXPECT_EQ(workspace->error(),
              std::optional<std::string>("Couldn\u2019t prepare for the next session: The service is unreachable."));
}

TEST_F(WorkspaceTest, AFailedStopSaveKeepsTheRecordingUntilTheRetryRunsTheStopAgain) {
    signInAndOpen();
    auto session = addSession(true);
    workspace->setRecording(session);
    standIns.lines = {model::TranscriptItem{Uuid::random(), "Kept in memory.", "Speaker 1", 0.0}};
    auto first = spawn(main, model::saveAndFlush(*storage->mainContext()));
    ASSERT_TRUE(main.runUntil([&] { return first.isDone(); }));

    sqlite3* other = nullptr;  // another connection holds the write lock
    const auto file = storage->paths()->rootDirectory / vault::kStoreFileName;
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto stopped = spawn(main, workspace->stopRecording());
    ASSERT_TRUE(main.runUntil([&] { return stopped.isDone(); }));
    EXPECT_FALSE(stopped.value());
    EXPECT_EQ(workspace->recording(), session);
    EXPECT_FALSE(workspace->isFinishingRecording());
    EXPECT_TRUE(workspace->persistenceNotice().stoppedSessionNeedsSave);
    EXPECT_TRUE(workspace->persistenceNotice().message.has_value());

    run(workspace->signOut());
    EXPECT_TRUE(account.isAuthenticated()) << "nothing is signed out while the recording is not saved";
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    run(workspace->retryStoppedSessionSave());
    EXPECT_EQ(workspace->recording(), nullptr);
    EXPECT_EQ(workspace->persistenceNotice(), PersistenceNotice{});
    EXPECT_FALSE(workspace->isRetryingPersistence());
    EXPECT_EQ(session->segments().size(), 1U);
    EXPECT_FALSE(session->isActive());
    clock.advance(seconds(1));  // the retention sweep after the stop pauses between sessions
    EXPECT_TRUE(main.runUntil([&] { return !workspace->isSweepingTranscripts() && !storage->mainContext()->hasChanges(); }));
}

TEST_F(WorkspaceTest, ALockThatCouldKeepChangesOnlyInMemoryHoldsTheQuitUntilTheNextOpeningWritesThem) {
    signInAndOpen();
    addSession(false);
    run([](model::ModelContext& context) -> Task<void> { (void)co_await model::saveAndFlush(context); }(*storage->mainContext()));
    addSession(false);  // not saved yet
    sqlite3* other = nullptr;  // another connection holds the write lock
    const auto file = storage->paths()->rootDirectory / vault::kStoreFileName;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // And the recovery entry cannot be written either: a folder stands where it goes.
    const auto entry = recovery.entryPath(file);
    ASSERT_TRUE(entry);
    std::filesystem::create_directories(entry.value());

    workspace->lockNotebook();
    // While the lock closes the notebook, no retention sweep starts writing to it again.
    ASSERT_TRUE(main.runUntil([&] { return !workspace->isSweepingTranscripts(); }));
    ASSERT_TRUE(workspace->isLocking());
    workspace->didBecomeActive();
    EXPECT_FALSE(workspace->isSweepingTranscripts());
    ASSERT_TRUE(main.runUntil([&] { return vault->phase() != Phase::unlocked; }));
    EXPECT_TRUE(storage->holdsUnwrittenRecovery());
    auto quitting = spawn(main, workspace->saveBeforeQuit());
    ASSERT_TRUE(main.runUntil([&] { return quitting.isDone(); }));
    EXPECT_FALSE(quitting.value()) << "quitting now would lose what the lock kept";
    EXPECT_EQ(workspace->error(), std::optional<std::string>(kBusyText));

    // The next opening applies the kept changes; then the program may quit.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    std::filesystem::remove(entry.value());
    workspace->setError(std::nullopt);
    run(vault->unlock());
    ASSERT_TRUE(completeUnlock()) << workspace->error().value_or("");
    EXPECT_FALSE(storage->holdsUnwrittenRecovery());
    EXPECT_EQ(storage->mainContext()->fetch<model::TranscriptionSession>().value().size(), 2U) << "the unsaved session was kept";
    auto again = spawn(main, workspace->saveBeforeQuit());
    ASSERT_TRUE(main.runUntil([&] { return again.isDone(); }));
    EXPECT_TRUE(again.value());
}

TEST_F(WorkspaceTest, PreparingTheNextSessionNeverOverridesTheUsersOwnChoice) {
    signInAndOpen();
    auto [client, sessions] = addClient(*this, 2);
    auto [other, otherSessions] = addClient(*this, 1);
    standIns.upNextTime = seconds(1);
    const auto prepare = [&](const std::shared_ptr<model::Folder>& folder, const std::function<void()>& meanwhile) {
        auto preparing = spawn(main, workspace->prepareNextSession(folder, true));
        main.runUntilIdle();
        meanwhile();
        clock.advance(seconds(1));
        EXPECT_TRUE(main.runUntil([&] { return preparing.isDone(); }));
    };
    const auto nothing = [] {};

    workspace->setSelectedClassID(client->id());
    standIns.upNextAnswer = true;
    prepare(client, nothing);
    EXPECT_EQ(workspace->selectedSessionID(), std::nullopt) << "the preparation is ready: no session";
    standIns.upNextAnswer = false;
    prepare(client, nothing);
    EXPECT_EQ(workspace->selectedSessionID(), sessions[1]->id()) << "nothing to prepare: the latest finished session";

    standIns.upNextAnswer = fail(std::string("Offline."));
    prepare(client, [&] { workspace->setSelectedSessionID(sessions[0]->id()); });
    EXPECT_EQ(workspace->selectedSessionID(), sessions[0]->id()) << "the user's pick stays, even on failure";
    EXPECT_EQ(workspace->error(), std::optional<std::string>("Couldn\u2019t prepare for the next session: Offline."));

    workspace->setError(std::nullopt);
    prepare(client, [&] { workspace->setSelectedClassID(other->id()); });
    EXPECT_EQ(workspace->selectedSessionID(), sessions[0]->id());
    EXPECT_EQ(workspace->error(), std::nullopt) << "another client was opened meanwhile: no text";

    // A recording of the opened client is shown at once and nothing is prepared.
    auto recorded = addSession(true);
    link(other, recorded);
    workspace->setRecording(recorded);
    standIns.calls.clear();
    run(workspace->prepareNextSession(other, true));
    EXPECT_EQ(workspace->selectedSessionID(), recorded->id());
    EXPECT_TRUE(standIns.calls.empty());
}

TEST_F(WorkspaceTest, TheRecordedSessionCanBeShownAndSilencesInterfaceSounds) {
    signInAndOpen();
    workspace->openRecordingRoute();
    EXPECT_EQ(workspace->recordingNavigationRequest(), 0) << "nothing records: nothing changes";
    EXPECT_TRUE(workspace->interfaceSoundsAllowed());

    auto [client, ignored] = addClient(*this, 0);
    auto session = addSession(true);
    link(client, session);
    workspace->setRecording(session);
    EXPECT_FALSE(workspace->isShowingRecordingRoute());
    EXPECT_FALSE(workspace->interfaceSoundsAllowed()) << "never while a session records";
    EXPECT_FALSE(workspace->canDeleteLocalData()) << "no deletion while a session records";
    workspace->setSection(std::string(kSessionsSection));
    workspace->openRecordingRoute();
    workspace->openRecordingRoute();
    EXPECT_EQ(workspace->recordingNavigationRequest(), 2) << "raised even when the selection stays";
    EXPECT_EQ(workspace->section(), "clients");
    EXPECT_EQ(workspace->selectedClassID(), client->id());
    EXPECT_EQ(workspace->selectedSessionID(), session->id());
    EXPECT_TRUE(workspace->isShowingRecordingRoute());

    workspace->setRecording(nullptr);
    settings.setSoundEnabled(false);
    EXPECT_FALSE(workspace->interfaceSoundsAllowed());
    settings.setSoundEnabled(true);
    workspace->beginManualLock();
    EXPECT_FALSE(workspace->interfaceSoundsAllowed()) << "never while the notebook closes";
}

TEST_F(WorkspaceTest, TheUpdateControllersSafetyAndSaveFollowTheWorkspace) {
    workspace->configureSoftwareUpdates();
    ASSERT_TRUE(standIns.safety && standIns.asyncSave);

    signInAndOpen();
    workspace->setRecording(addSession(true));
    EXPECT_TRUE(standIns.safety().recording);
    auto refused = spawn(main, standIns.asyncSave());
    ASSERT_TRUE(main.runUntil([&] { return refused.isDone(); }));
    EXPECT_EQ(refused.value().error(), "Updates wait until your session and saved work have finished.");
    workspace->setRecording(nullptr);
    auto saved = spawn(main, standIns.asyncSave());
    ASSERT_TRUE(main.runUntil([&] { return saved.isDone(); }));
    EXPECT_TRUE(saved.value());

    workspace.reset();  // the closures outlive the workspace: an update then waits
    EXPECT_TRUE(standIns.safety().writingData);
    auto gone = spawn(main, standIns.asyncSave());
    ASSERT_TRUE(main.runUntil([&] { return gone.isDone(); }));
    EXPECT_FALSE(gone.value());
}

TEST_F(WorkspaceTest, AFailedTranscriptionOrALostMicrophoneStopsTheRecordingAndKeepsItsText) {
    signInAndOpen();
    auto first = addSession(true);
    workspace->setRecording(first);
    standIns.lines = {model::TranscriptItem{Uuid::random(), "Kept.", "Speaker 1", 0.0}};
    workspace->transcriptionStatusChanged({TranscriptionStatus::Kind::ready, ""});
    EXPECT_EQ(workspace->error(), std::nullopt);
    workspace->transcriptionStatusChanged({TranscriptionStatus::Kind::failed, "The model stopped."});
    EXPECT_EQ(workspace->error(),
              std::optional<std::string>("Transcription stopped. The text captured so far has been kept. The model stopped."));
    EXPECT_TRUE(main.runUntil([&] { return workspace->recording() == nullptr; }));
    EXPECT_FALSE(first->isActive());
    EXPECT_EQ(first->segments().size(), 1U);

    auto second = addSession(true);
    workspace->setRecording(second);
    workspace->setError(std::nullopt);
    standIns.captureFinishTime = seconds(1);
    workspace->captureStateChanged(RecordingCaptureState::interrupted);
    EXPECT_EQ(workspace->error(), std::nullopt) << "an interruption is not a failure";
    workspace->captureStateChanged(RecordingCaptureState::failed);
    EXPECT_EQ(workspace->error(), std::optional<std::string>(
                                      "The microphone disconnected and could not reconnect. The text captured so far has been kept."));
    main.runUntilIdle();
    ASSERT_TRUE(workspace->isFinishingRecording());
    workspace->setError(std::nullopt);
    workspace->captureStateChanged(RecordingCaptureState::failed);
    EXPECT_EQ(workspace->error(), std::nullopt) << "a stop under way: no second message";
    clock.advance(seconds(1));
    EXPECT_TRUE(main.runUntil([&] { return workspace->recording() == nullptr && !workspace->isFinishingRecording(); }));
    EXPECT_FALSE(second->isActive());
}

TEST_F(WorkspaceTest, ALiveFactAnalysisGetsTheTranscriptSavedOnlyForTheRecordingSession) {
    signInAndOpen();
    auto session = addSession(true);
    const auto prepare = [&](std::shared_ptr<model::TranscriptionSession> which) {
        auto handle = spawn(main, workspace->prepareLiveTranscript(std::move(which)));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle;
    };
    EXPECT_TRUE(prepare(session).wasCancelled()) << "nothing records";
    workspace->setRecording(session);
    EXPECT_TRUE(prepare(addSession(true)).wasCancelled()) << "another session";
    standIns.finalizingSpeakers = true;
    EXPECT_TRUE(prepare(session).wasCancelled()) << "speakers are being finalised";
    standIns.finalizingSpeakers = false;

    standIns.speakersAnswer = 42.5;
    auto prepared = prepare(session);
    ASSERT_TRUE(prepared.hasValue());
    EXPECT_EQ(prepared.value().value(), 42.5);
    EXPECT_FALSE(storage->mainContext()->hasChanges()) << "the transcript so far is saved";
    standIns.speakersAnswer = fail(std::string("No audio yet."));
    EXPECT_EQ(prepare(session).value().error(), "No audio yet.");
}

}  // namespace
}  // namespace rizi::app
