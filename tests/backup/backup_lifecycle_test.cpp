// The coordinator's life in the program, on a fake clock: loading an account's state when its
// notebook opens, the setup that sessions wait for, the timer's passes against the fake
// service, and the stop that waits for them.

#include <gtest/gtest.h>

#include "backup_pass_fixture.hpp"
#include "vault/vault_controller.hpp"

namespace rizi::backup {
namespace {

using testing::kServiceAccount;

// Adds a second coordinator, `life`, to the one the pass fixture has. It works on the same folder,
// keychain and fake service, but takes its time from lifeClock and its account, access and
// preferences from members a test can change while it runs.
class BackupLifeTest : public testing::BackupPassTest {
protected:
    BackupLifeTest() { lifeClock.drive(main); }
    // The timer sleeps on the test's clock: stopped and awaited here, as the program stops it,
    // so nothing of it outlives the test.
    void TearDown() override {
        // stopAndWait is a task on `main`, so it makes progress only while the executor is run
        // here.
        auto stopped = spawn(main, life.stopAndWait());
        EXPECT_TRUE(main.runUntil([&] { return stopped.isDone(); }));
    }

    // Service and tokens come from the pass fixture's dependencies and the rest is set here. The
    // lambdas capture `this` and read the members at each call, so a test that changes `bound`,
    // `access` or `createdHere` needs no new coordinator. The signed-in account follows `bound` as
    // well.
    NotebookBackupCoordinator::Dependencies lifeDependencies() {
        auto service = dependencies();
        return {
            .service = std::move(service.service),
            .boundAccount = [this] { return bound; },
            .tokens = std::move(service.tokens),
            .keychain = keychain,
            .clock = lifeClock,
            .settleLocalWrites = {},
            .preferences = [this] { return &preferences; },
            .legalResources = [](std::string_view) { return std::optional(testing::kAgreement); },
            .signedInAccount = [this] { return bound; },
            .access = [this] { return access; },
            .accountFolder =
                [this](const std::string& account) {
                    // The service account's notebook is in the fixture's `root`; another account
                    // gets a folder named after it, which a test must create before opening it.
                    return std::optional(account == kServiceAccount ? root : folder / "ViviRudadavEzuzivir" / account);
                },
            .createdThisSession = [this] { return createdHere; },
            .setupCompleted = [this] { createdHere = false; },
            .main = &main};
    }

    // The practice accepted the agreement and the therapist's profile names its signer.
    void acceptAgreement() {
        testing::storeReceipt(preferences, testing::receiptFor(testing::kAgreement));
        ASSERT_TRUE(model::TherapistProfile::store(preferences, {"Ana Ruiz", "Ruiz Therapy"}));
    }
    // The notebook opens; true once the state loaded and the timer runs.
    bool open() {
        life.refreshLocalState();
        // A refused loading sets an error and starts no timer, so waiting for either one lets
        // open() return false instead of waiting for a timer that does not come.
        const bool ended = main.runUntil([&] { return life.isTimerRunning() || life.error(); });
        main.runUntilIdle();  // the timer's first round
        return ended && life.isTimerRunning();
    }
    // Returns at once when no pass is running, so a check after it means something only if a pass
    // was started before.
    void untilPassEnds() {
        ASSERT_TRUE(main.runUntil([&] { return !life.isPassRunning(); }));
    }
    std::size_t requestCount() { return fake.log().size(); }

    FakeClock lifeClock;
    model::InMemoryPreferencesStore preferences;
    std::optional<std::string> bound = kServiceAccount;
    bool createdHere = false;
    // Declared last because its initializer calls lifeDependencies(), which uses the members
    // above, and because it is then destroyed before them.
    NotebookBackupCoordinator life{lifeDependencies()};
};

TEST_F(BackupLifeTest, ANotebookMadeHereAsksForSetupAtOnceAndBacksUpOnceTheWordsAreConfirmed) {
    createdHere = true;
    // Requests are compared with an earlier count rather than with zero, so whatever the log held
    // before does not matter.
    const auto earlier = requestCount();
    ASSERT_TRUE(files::atomicReplace(root / vault::kOnboardingMarkerFileName, std::vector<std::uint8_t>()));
    ASSERT_TRUE(open());
    EXPECT_TRUE(life.showsSetup());
    EXPECT_TRUE(life.needsSetup());
    EXPECT_TRUE(life.requiresSetupBeforeSession());
    EXPECT_TRUE(readReminderStart(root));
    auto noSheet = lifeDependencies();
    noSheet.setupCanBeShown = false;
    EXPECT_FALSE(NotebookBackupCoordinator(std::move(noSheet)).requiresSetupBeforeSession())
        << "no session waits for a setup the window cannot show";
    EXPECT_EQ(requestCount(), earlier) << "no pass before setup";

    auto made = life.makeRecoveryWords();
    ASSERT_TRUE(made) << made.error().description();
    ASSERT_EQ(made->words.size(), 24U);
    EXPECT_EQ(made->envelope.account, kServiceAccount);

    // Envelope and words are right here, and the same pair succeeds further down, so the missing
    // agreement is the only reason for this refusal.
    auto refused = finish(life.completeSetup(made->envelope, made->words));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(sealing::VaultError::locked)) << "no agreement accepted yet";
    acceptAgreement();

    auto wrong = made->words;
    // The choice between two words makes sure the sixth word really changes, even when it happened
    // to be "abandon" already.
    wrong[5] = wrong[5] == "abandon" ? "ability" : "abandon";
    EXPECT_FALSE(finish(life.completeSetup(made->envelope, wrong)));
    // These words belong to this envelope, and account and notebook are right too, but the key
    // sealed in it is freshly generated. Matching words are therefore not enough: the envelope
    // must hold the key of the open notebook.
    auto otherKey = vault::NotebookRecoveryEnvelope::seal(
        kServiceAccount, made->envelope.notebook, std::vector<std::uint8_t>(32, 3), crypto::SymmetricKey::generate());
    auto otherWords = vault::NotebookRecoveryEnvelope::recoveryWords(std::vector<std::uint8_t>(32, 3));
    auto notThisNotebook = finish(life.completeSetup(*otherKey, *otherWords));
    ASSERT_FALSE(notThisNotebook);
    EXPECT_TRUE(notThisNotebook.error().is(sealing::VaultError::invalidEnvelope));
    EXPECT_TRUE(life.needsSetup());
    EXPECT_FALSE(readLocalStateFile(root)->has_value()) << "nothing stored before the words are right";

    // After three refusals the first envelope and words still work, so a failed attempt does not
    // use them up. Success writes the state file, removes the onboarding marker and calls
    // setupCompleted, which clears createdHere.
    auto completed = finish(life.completeSetup(made->envelope, made->words));
    ASSERT_TRUE(completed) << completed.error().description();
    EXPECT_FALSE(life.needsSetup());
    EXPECT_FALSE(life.showsSetup());
    EXPECT_FALSE(createdHere);
    EXPECT_FALSE(std::filesystem::exists(root / vault::kOnboardingMarkerFileName));
    EXPECT_FALSE(life.requiresSetupBeforeSession());
    const auto stored = stateOnDisk();
    EXPECT_TRUE(stored.completedSetup);
    EXPECT_EQ(stored.envelope, made->envelope);
    EXPECT_EQ(stored.notebook, made->envelope.notebook);
    // A first setup replaces no envelope, so there is none to keep.
    EXPECT_FALSE(stored.previousEnvelope);

    // The clock has not been advanced since the opening, so the pass that reaches revision 1 comes
    // from completing the setup and not from a later timer round.
    untilPassEnds();
    EXPECT_EQ(stateOnDisk().revision, 1);
    EXPECT_EQ(life.status(), kBackedUpText);
}

TEST_F(BackupLifeTest, NewWordsForANotebookSetUpBeforeKeepTheOldEnvelopeUntilTheServiceHasTheNewOne) {
    acceptAgreement();
    ASSERT_TRUE(writeLocalStateFile(root, setUpState()));
    ASSERT_TRUE(open());
    untilPassEnds();
    const auto before = stateOnDisk();
    ASSERT_EQ(before.revision, 1);

    // New words are made for the notebook identifier already in use, so the service's copy stays
    // that of the same notebook.
    auto made = life.makeRecoveryWords();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->envelope.notebook, before.notebook);
    ASSERT_TRUE(finish(life.completeSetup(made->envelope, made->words)));
    // previousEnvelope is kept as text, in the form the service reports, hence the conversion. It
    // is cleared by the pass that brings the new envelope to the service.
    EXPECT_EQ(life.local()->previousEnvelope, *envelopeText(before.envelope));

    untilPassEnds();
    EXPECT_EQ(serviceStatus().envelope, *envelopeText(made->envelope));
    EXPECT_FALSE(stateOnDisk().previousEnvelope);
}

TEST_F(BackupLifeTest, ANotebookNotMadeHereWaitsFortyEightHoursForItsSetup) {
    ASSERT_TRUE(open());
    EXPECT_FALSE(life.showsSetup());
    EXPECT_TRUE(life.needsSetup());
    EXPECT_EQ(life.recoveryReminderStart(), lifeClock.now());
    const auto opened = lifeClock.now();
    // 48 hours are 172,800 seconds, and the limit itself counts as due: one second earlier a
    // session may still start.
    const std::pair<double, bool> moments[] = {{0, false}, {172'799, false}, {172'800, true}, {400'000, true}};
    for (const auto& [later, due] : moments) {
        lifeClock.setWallClock(opened.addingSeconds(later));
        EXPECT_EQ(life.requiresSetupBeforeSession(), due) << later;
    }
    // A later opening keeps the reminder's first start.
    life.reset();
    ASSERT_TRUE(open());
    EXPECT_EQ(life.recoveryReminderStart(), opened);

    // With the clock back at the first opening no time has passed, so only the unreadable file can
    // make the setup due. There is no new opening in between, so the question is answered from the
    // file as it is now.
    ASSERT_TRUE(files::atomicReplace(root / kReminderStartFileName, encoding::asBytes(std::string_view("soon"))));
    lifeClock.setWallClock(opened);
    EXPECT_TRUE(life.requiresSetupBeforeSession()) << "a start that does not read is no grace";
    acceptAgreement();
    // The unreadable reminder file is still there; a completed setup outweighs it.
    ASSERT_TRUE(writeLocalStateFile(root, setUpState()));
    life.reset();
    ASSERT_TRUE(open());
    EXPECT_FALSE(life.requiresSetupBeforeSession()) << "set up: never due";
}

TEST_F(BackupLifeTest, OpeningTheSameAccountKeepsItsStateAndAnotherAccountStartsAfresh) {
    ASSERT_TRUE(open());
    // The generation shows whether a state was kept or started afresh: refreshing the same open
    // account must leave it alone.
    const auto generation = life.generation();
    life.refreshLocalState();
    main.runUntilIdle();
    EXPECT_EQ(life.generation(), generation);
    EXPECT_TRUE(life.isTimerRunning());

    // A locked notebook changes nothing.
    const auto other = "account-2";
    // Account and access change together, but the access is already invalidated. Refreshing then
    // leaves the first account's state loaded instead of clearing it for a notebook that cannot be
    // read yet.
    auto otherAccess = newAccess(other);
    otherAccess->invalidate();
    access = otherAccess;
    bound = other;
    life.refreshLocalState();
    main.runUntilIdle();
    EXPECT_EQ(life.generation(), generation);

    access = newAccess(other);
    std::filesystem::create_directories(folder / "ViviRudadavEzuzivir" / other);
    ASSERT_TRUE(open());
    EXPECT_NE(life.generation(), generation);
    EXPECT_EQ(life.owner(), other);
    EXPECT_TRUE(readReminderStart(folder / "ViviRudadavEzuzivir" / other));

    // The lock screen's question goes to the service for the bound account.
    bound.reset();
    // With no bound account the question fails with a text to show, although a state is still
    // loaded.
    auto status = finish(life.fetchStatus());
    ASSERT_FALSE(status);
    EXPECT_FALSE(status.error().empty());
}

TEST_F(BackupLifeTest, AStateBehindTheCheckpointStopsTheOpeningWithItsSentence) {
    // load() and pass() run on the fixture's own coordinator. `life` shares its keychain, so it
    // meets the checkpoint that pass left there.
    load(setUpState());
    pass();
    auto behind = stateOnDisk();
    ASSERT_EQ(behind.revision, 1);
    behind.revision = 0;
    ASSERT_TRUE(writeLocalStateFile(root, behind));

    EXPECT_FALSE(open());
    EXPECT_EQ(life.error(), std::string(kSetupUnreadableText));
    // The file on disk says the setup is complete, but a refused state counts for nothing, so
    // setup is still asked for.
    EXPECT_TRUE(life.needsSetup());
    EXPECT_FALSE(life.isTimerRunning());
    EXPECT_FALSE(life.local());
}

TEST_F(BackupLifeTest, TheTimerBacksUpAtOnceAndThenEveryThirtySecondsOnlyWhatChanged) {
    acceptAgreement();
    ASSERT_TRUE(writeLocalStateFile(root, setUpState()));
    ASSERT_TRUE(open());
    EXPECT_TRUE(life.isPassRunning()) << "the first round asks at once";
    const auto running = life.operation();
    // A request during a pass starts no second one: the operation is still the same work.
    life.requestBackup();
    EXPECT_TRUE(life.operation().sameWork(running)) << "one pass at a time";
    untilPassEnds();
    EXPECT_EQ(stateOnDisk().revision, 1);

    // The advances below add up to 29 + 1 + 60 = 90 seconds, three intervals of the timer, without
    // one request.
    const auto quiet = requestCount();
    lifeClock.advance(seconds(29));
    EXPECT_FALSE(life.isPassRunning());
    lifeClock.advance(seconds(1));
    untilPassEnds();
    lifeClock.advance(seconds(60));
    untilPassEnds();
    EXPECT_EQ(requestCount(), quiet) << "an unchanged notebook costs no request";

    // Saving five records also seals a new inventory header, so the database differs and the next
    // round commits revision 2.
    save(40, 5);
    lifeClock.advance(seconds(30));
    untilPassEnds();
    EXPECT_GT(requestCount(), quiet);
    EXPECT_EQ(stateOnDisk().revision, 2);
    EXPECT_EQ(life.status(), kBackedUpText);
}

TEST_F(BackupLifeTest, StopAndWaitReturnsOnlyOnceThePassAndTheTimerHaveEnded) {
    acceptAgreement();
    ASSERT_TRUE(writeLocalStateFile(root, setUpState()));
    ASSERT_TRUE(open());
    ASSERT_TRUE(life.isBusy() || main.runUntil([&] { return life.isBusy(); }));
    // Keeps a handle to the running pass, so its end can still be checked after the coordinator
    // has let go of it.
    const auto pass = life.operation();

    finish(life.stopAndWait());
    EXPECT_TRUE(pass.isDone());
    EXPECT_FALSE(life.isTimerRunning());
    EXPECT_FALSE(life.owner());
    EXPECT_FALSE(life.isBusy());
    EXPECT_EQ(life.status(), kNotBackedUpText);
    const auto stopped = requestCount();
    // Three intervals of 30 seconds: a timer that survived the stop would have asked by now.
    lifeClock.advance(seconds(90));
    main.runUntilIdle();
    EXPECT_EQ(requestCount(), stopped) << "no timer after the stop";

    // The next opening starts over and finishes what the stopped pass began.
    ASSERT_TRUE(open());
    untilPassEnds();
    // Exactly 1 on disk and at the service: whatever the stopped pass had already sent does not
    // lead to a second revision.
    EXPECT_EQ(stateOnDisk().revision, 1);
    EXPECT_EQ(serviceStatus().revision, 1);
}

}  // namespace
}  // namespace rizi::backup
