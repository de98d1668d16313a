/*
 * Drives the vault controller against a real keyring, account files in a temporary folder and
 * scripted prompts, then checks the phase, error, access and stored items. Most tests load an
 * account, which sets the phase from the keyring and files, then spawn one operation and pump the
 * main executor until it is done. Keyring items and files outlive a controller, so a second one
 * built on the same fixture stands for the next run. The passkey tests add an envelope, so that
 * loading ends in the restore phase, and a passkey service whose answer unwraps it.
 */
#include "vault/vault_controller.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/encoding.hpp"
#include "base/files.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "sealing/envelope_fixture.hpp"
#include "sealing/seal_labels.hpp"
#include "software_authenticator.hpp"
#include "store/record_database.hpp"
#include "support/temp_dir.hpp"
#include "vault/security_key_passkeys.hpp"

namespace rizi::vault {
namespace {

namespace fs = std::filesystem;
using Phase = VaultController::Phase;

// Answers prompts from the front of `answers`, one entry for each prompt, and confirms once the
// list is empty. Tests therefore script just the prompts that must not succeed. Each prompt is
// counted and its reason recorded, whatever the answer.
class ScriptedPresence final : public UserPresence {
public:
    Task<PresenceResult> confirm(PresenceReason reason) override {
        ++asked;
        reasons.push_back(reason);
        co_return answers.empty() ? PresenceResult::confirmed : next();
    }
    PresenceResult next() {
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<PresenceResult> answers;
    std::vector<PresenceReason> reasons;
    int asked = 0;
};

// Taken from the errors' own descriptions, so a change of wording does not break the comparisons.
const std::string kMissingKey(description(sealing::VaultError::missingKey));
const std::string kInvalidEnvelope(description(sealing::VaultError::invalidEnvelope));
const std::string kLocked(description(sealing::VaultError::locked));

// The account goes into the envelope itself, which lets a test put one account's envelope in
// another account's folder.
std::string envelopeJSON(const std::string& account) {
    return json::Codec<sealing::VaultRecoveryEnvelope>::encode(sealing::testing::sampleEnvelope(account)).dump();
}

// Replaces a file that is already there. The stream is a temporary, so it is flushed and closed by
// the end of the statement and the controller can read the file at once.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A real keyring (scripts/test starts one in a private session bus), a service of each test's
// own, a manual main executor and the background pool for the keyring work.
class VaultControllerTest : public ::testing::Test {
public:  // the case table below arranges through the fixture
    void SetUp() override {
        // A skip leaves `keychain` null. GoogleTest still calls TearDown after it, and a derived
        // SetUp continues after calling this one, so both check the pointer first.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "no session bus with a keyring (scripts/test provides one)";
        }
        // The random part keeps items left by an interrupted run out of this one.
        keychain = std::make_shared<VaultKeychain>(presence,
                                                   "com.varnel.zudovadudod.vault.v1.test-" + Uuid::random().toString());
        controller = makeController();
    }
    void TearDown() override {
        if (!keychain) return;
        // The keyring is not part of the temporary folder, so its items have to be removed by
        // hand, for both accounts the tests use.
        controller.reset();
        for (const char* account : {"account-1", "account-2"}) {
            (void)VaultController::removeAccountItems(account, *keychain);
        }
    }
    // Controllers built here share the keyring, folder and clock, so a later one sees what an
    // earlier one stored. `passkeys` is read at this moment: a test that sets it must build a new
    // controller afterwards.
    std::unique_ptr<VaultController> makeController() {
        VaultController::Dependencies dependencies{keychain,
                                                   store::UserDirectories(folder / "support", folder / "docs"), &clock};
        dependencies.passkeys = passkeys;
        return std::make_unique<VaultController>(std::move(dependencies));
    }
    // Must match the folder the controller uses; files arranged anywhere else would go unnoticed
    // and the account would look new.
    fs::path root(const std::string& account = "account-1") const {
        return folder / "support" / "ViviRudadavEzuzivir" / account;
    }
    // Runs the main executor on the test's thread until the task is done, then returns its result.
    // Work queued on `main` moves on only while a test pumps it, here or with `runOne`.
    template <class T>
    T finish(const TaskHandle<T>& handle) {
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    void finish(const TaskHandle<void>& handle) {
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    }
    // Reads the item the way an unlock does, with a prompt, so check the prompt count before
    // calling this.
    std::vector<std::uint8_t> rootItem(const std::string& account = "account-1") {
        return finish(spawn(main, keychain->readWithUserPresence("root/" + account, true, PresenceReason::unlocking)))
            .value()
            .value();
    }

    // Members are destroyed in reverse order, so the controller goes first, then the keychain, and
    // only then the prompts, folder and clock they work with.
    ManualExecutor main;
    FakeClock clock;
    rizi::testing::TempDir folder;
    ScriptedPresence presence;
    std::shared_ptr<VaultKeychain> keychain;
    std::shared_ptr<VaultPasskeyServicing> passkeys;
    std::unique_ptr<VaultController> controller;
};

TEST_F(VaultControllerTest, LoadingDecidesThePhaseFromTheKeyringAndTheAccountFiles) {
    // A well-formed record with a 32-byte key; these rows need a root item that decodes, not a
    // particular key.
    const std::vector<std::uint8_t> someRoot = VaultRoot::encode(std::vector<std::uint8_t>(32, 5));
    struct Case {
        const char* name;
        std::function<void(VaultControllerTest&)> arrange;
        Phase phase;
        bool recoveryAvailable;
        std::optional<std::string> error;
    };
    // A root item with a valid envelope gives native, and a valid envelope alone gives restore. A
    // trace of an earlier store without its key, either the marker item or the store file, gives
    // unavailable instead of setup, so no new key is offered beside data sealed under the old one.
    // An invalid envelope gives unavailable too.
    const std::vector<Case> cases = {
        {"nothing here", [](auto&) {}, Phase::setup, false, std::nullopt},
        {"root item and envelope",
         [&](VaultControllerTest& test) {
             // A failed ASSERT leaves just the arranging lambda: the test is marked as failed, but
             // the checks of this row still run.
             ASSERT_TRUE(test.keychain->store(someRoot, "root/account-1", true));
             // Planted so that the check for a leftover lease after loading has something to find.
             ASSERT_TRUE(test.keychain->store({'x'}, "lease/account-1", false));
             writeFile(test.root() / "notebook-key.vault", envelopeJSON("account-1"));
         },
         Phase::native, true, std::nullopt},
        {"envelope only",
         [](VaultControllerTest& test) { writeFile(test.root() / "notebook-key.vault", envelopeJSON("account-1")); },
         Phase::restore, true, std::nullopt},
        {"storage marker without key",
         [](VaultControllerTest& test) { ASSERT_TRUE(test.keychain->store({'1'}, "storage/account-1", false)); },
         Phase::unavailable, false, kMissingKey},
        {"store file without key", [](VaultControllerTest& test) { writeFile(test.root() / "clinical.vault", "x"); },
         Phase::unavailable, false, kMissingKey},
        {"empty envelope beside a key",
         [&](VaultControllerTest& test) {
             ASSERT_TRUE(test.keychain->store(someRoot, "root/account-1", true));
             // An empty file counts as a damaged envelope, not a missing one, and the good key
             // beside it does not outweigh that.
             writeFile(test.root() / "notebook-key.vault", "");
         },
         Phase::unavailable, false, kInvalidEnvelope},
        {"oversized envelope",
         [](VaultControllerTest& test) { writeFile(test.root() / "notebook-key.vault", std::string(8193, ' ')); },
         Phase::unavailable, false, kInvalidEnvelope},
        {"another account's envelope",
         [](VaultControllerTest& test) { writeFile(test.root() / "notebook-key.vault", envelopeJSON("account-2")); },
         Phase::unavailable, false, kInvalidEnvelope},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The rows share one folder and one keyring, so both are emptied first. The controller is
        // replaced as well, after arranging, because one that already has the account would ignore
        // the load.
        fs::remove_all(folder / "support");
        (void)VaultController::removeAccountItems("account-1", *keychain);
        testCase.arrange(*this);
        controller = makeController();

        controller->load("account-1");
        EXPECT_EQ(controller->phase(), testCase.phase);
        EXPECT_EQ(controller->recoveryAvailable(), testCase.recoveryAvailable);
        EXPECT_EQ(controller->error(), testCase.error);
        EXPECT_EQ(controller->accountID(), "account-1");
        EXPECT_FALSE(keychain->contains("lease/account-1").value()) << "a load leaves no lease behind";

        // Loading the same account again changes nothing, even after the files changed.
        fs::remove_all(folder / "support");
        // With the files gone, a real reload would turn the envelope-only row from restore to
        // setup; the unchanged phase shows that this call did nothing.
        controller->load("account-1");
        EXPECT_EQ(controller->phase(), testCase.phase);
        EXPECT_EQ(controller->error(), testCase.error);
        EXPECT_EQ(controller->recoveryAvailable(), testCase.recoveryAvailable);
    }
    EXPECT_EQ(presence.asked, 0) << "loading never prompts";
}

TEST_F(VaultControllerTest, RejectedIdentifiersUnbindTheAccount) {
    // An account identifier becomes a folder name and the end of keyring item names, so blanks,
    // dot names, separators and control characters are refused before they can point elsewhere.
    for (const std::string rejected : {"   ", ".", "..", "a/b", "a\\b", "a\nb"}) {
        // Binds the account again in each round, so the move to signedOut is a real change and not
        // left over from the previous identifier.
        controller->load("account-1");
        ASSERT_EQ(controller->phase(), Phase::setup);
        controller->load(rejected);
        EXPECT_EQ(controller->phase(), Phase::signedOut) << rejected;
        EXPECT_EQ(controller->accountID(), std::nullopt);
    }
}

TEST_F(VaultControllerTest, ANewNotebookIsUnlockedForSevenDaysAndUnlocksAgainAfterLocking) {
    controller->load("account-1");
    finish(spawn(main, controller->unlock()));
    EXPECT_EQ(controller->phase(), Phase::setup) << "unlock does nothing before a notebook exists";
    EXPECT_EQ(presence.asked, 0);

    finish(spawn(main, controller->createNotebook()));
    ASSERT_EQ(controller->phase(), Phase::unlocked) << controller->error().value_or("");
    EXPECT_FALSE(controller->busy());
    EXPECT_TRUE(controller->createdThisSession());
    EXPECT_TRUE(fs::exists(root() / ".notebook-onboarding-required"));
    EXPECT_EQ(presence.asked, 1) << "the person confirms once at creation";
    const auto access = controller->access();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->accountID(), "account-1");
    // 604800 is 7 * 24 * 3600 seconds, counted from the fake clock, which has not moved since the
    // creation.
    EXPECT_EQ(access->deadline(), clock.now().addingSeconds(604800));
    // Kept to show that the later unlock brings back this same key and does not make a new one.
    const auto key = access->currentKey().value();
    const auto item = rootItem();
    const std::string text(item.begin(), item.end());
    EXPECT_EQ(text, "{\"key\":\"" + encoding::base64Encode(key.bytes()) + "\"}");

    // The lease lapses after seven days on either clock.
    clock.advance(std::chrono::seconds(604799));
    EXPECT_TRUE(access->isUnlocked());
    // 604799 s left one second of the lease; two more make 604801, one past the deadline.
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(access->isUnlocked());

    controller->lock();
    EXPECT_EQ(controller->phase(), Phase::native);
    EXPECT_EQ(controller->access(), nullptr);
    EXPECT_FALSE(access->isUnlocked()) << "locking ends the lease it handed out";
    finish(spawn(main, controller->createNotebook()));
    EXPECT_EQ(controller->phase(), Phase::native) << "creation only runs in setup";

    finish(spawn(main, controller->unlock()));
    ASSERT_EQ(controller->phase(), Phase::unlocked) << controller->error().value_or("");
    EXPECT_EQ(controller->access()->currentKey().value(), key);

    // A second controller (the next run) finds the key and no longer offers setup.
    auto next = makeController();
    next->load("account-1");
    EXPECT_EQ(next->phase(), Phase::native);
    // The answer follows the marker file and not the controller's own past: this controller has
    // created nothing.
    EXPECT_TRUE(next->createdThisSession()) << "the onboarding marker is still there";
}

// A cancelled prompt is no failure: nothing is said and the phase stays, so the person can start
// again. Used-up attempts say the keychain's sentence; a new key the person never confirmed goes.
TEST_F(VaultControllerTest, PromptsTheyCancelSayNothingAndRefusedOnesLeaveSetupToStartAgain) {
    controller->load("account-1");
    // No reload between the rounds: a refused creation has to leave this same controller ready for
    // the next attempt.
    for (const auto answer : {PresenceResult::cancelled, PresenceResult::failed}) {
        presence.answers = {answer};
        finish(spawn(main, controller->createNotebook()));
        EXPECT_EQ(controller->phase(), Phase::setup) << "the same card, ready to create again";
        EXPECT_EQ(controller->error(), answer == PresenceResult::cancelled
                                           ? std::nullopt
                                           : std::optional<std::string>("Keychain error (-25293)."));
        EXPECT_FALSE(keychain->contains("root/account-1").value()) << "the unconfirmed key is gone";
        EXPECT_FALSE(controller->busy());
        EXPECT_EQ(controller->access(), nullptr);
    }
    // The scripted answers are used up, so this prompt is confirmed, and the success also clears
    // the sentence the failed round left.
    finish(spawn(main, controller->createNotebook()));
    ASSERT_EQ(controller->phase(), Phase::unlocked) << controller->error().value_or("");
    EXPECT_EQ(controller->error(), std::nullopt);

    controller->lock();
    presence.answers = {PresenceResult::cancelled};
    finish(spawn(main, controller->unlock()));
    EXPECT_EQ(controller->phase(), Phase::native);
    EXPECT_EQ(controller->error(), std::nullopt) << "no red line for a cancelled prompt";
    presence.answers = {PresenceResult::failed};
    finish(spawn(main, controller->unlock()));
    EXPECT_EQ(controller->phase(), Phase::native);
    EXPECT_EQ(controller->error(), "Keychain error (-25293).");
    finish(spawn(main, controller->unlock()));
    EXPECT_EQ(controller->phase(), Phase::unlocked);
    EXPECT_EQ(controller->error(), std::nullopt);

    // Each prompt named its moment; a key recovered from the words is checked as a restore.
    const auto key = controller->access()->currentKey().value();
    // Copied out while the vault is unlocked; after the lock, `access()` is null and offers no
    // key.
    const std::vector<std::uint8_t> recovered(key.bytes().begin(), key.bytes().end());
    controller->lock();
    ASSERT_TRUE(finish(spawn(main, controller->installRecoveredKey(recovered, "account-1"))));
    using enum PresenceReason;
    // The prompts in order: creations cancelled, failed and confirmed, then unlocks cancelled,
    // failed and confirmed, then one for the recovered key. A prompt asked twice or skipped would
    // shift the list.
    EXPECT_EQ(presence.reasons,
              (std::vector<PresenceReason>{creating, creating, creating, unlocking, unlocking, unlocking, restoring}));

    // A restore whose prompt was closed is abandoned without a sentence; a refused one says why.
    using Kind = VaultController::RestoreFailure::Kind;
    // The stored key equals the recovered one here, so the prompt's answer alone decides the
    // outcome. The kind tells a caller whether to show anything: an abandoned restore has an empty
    // description.
    for (const auto answer : {PresenceResult::cancelled, PresenceResult::failed}) {
        controller->lock();
        presence.answers = {answer};
        const auto restored = finish(spawn(main, controller->installRecoveredKey(recovered, "account-1")));
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error().kind, answer == PresenceResult::cancelled ? Kind::abandoned : Kind::failed);
        EXPECT_EQ(restored.error().description, answer == PresenceResult::cancelled ? "" : "Keychain error (-25293).");
        EXPECT_EQ(controller->phase(), Phase::native);
    }
}

TEST_F(VaultControllerTest, AnUnlockWhoseAccountChangedMeanwhileReportsNothing) {
    ASSERT_TRUE(keychain->store(VaultRoot::encode(std::vector<std::uint8_t>(32, 3)), "root/account-1", true));
    controller->load("account-1");
    auto unlocking = spawn(main, controller->unlock());
    // A single step takes the unlock as far as its keyring read and leaves it waiting there, so
    // the account changes at a known point and not by chance of timing.
    ASSERT_TRUE(main.runOne());
    ASSERT_TRUE(controller->busy()) << "the keyring read is under way";
    // The pending read belongs to account-1. Its result has to be dropped when it arrives, or
    // account-2 would appear unlocked with another account's key.
    controller->load("account-2");
    finish(unlocking);
    EXPECT_EQ(controller->accountID(), "account-2");
    EXPECT_EQ(controller->phase(), Phase::setup);
    EXPECT_EQ(controller->access(), nullptr);
    EXPECT_FALSE(controller->busy());
}

// A cancelled unlock (the window closed meanwhile) must not leave the controller busy for ever.
TEST_F(VaultControllerTest, ACancelledUnlockEndsNotBusyAndStillLocked) {
    ASSERT_TRUE(keychain->store(VaultRoot::encode(std::vector<std::uint8_t>(32, 3)), "root/account-1", true));
    controller->load("account-1");
    auto unlocking = spawn(main, controller->unlock());
    ASSERT_TRUE(main.runOne());
    ASSERT_TRUE(controller->busy()) << "the keyring read is under way";
    // Cancelling does not finish the task by itself; it still has to be pumped to its end before
    // the busy flag is checked.
    unlocking.cancel();
    finish(unlocking);
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(controller->phase(), Phase::native);
    EXPECT_EQ(controller->access(), nullptr);
    EXPECT_EQ(controller->error(), std::nullopt);

    finish(spawn(main, controller->unlock()));
    EXPECT_EQ(controller->phase(), Phase::unlocked) << "a later unlock runs";
}

TEST_F(VaultControllerTest, KeysOfTheWrongSizeAndMissingAccountsAreRefused) {
    // One byte under and one over the 32 a key must have. The second load changes nothing, since
    // the account is still bound and in setup.
    for (std::size_t size : {31U, 33U}) {
        controller->load("account-1");
        auto result = controller->unlockWithKey(std::vector<std::uint8_t>(size, 1));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), kInvalidEnvelope);
        EXPECT_EQ(controller->phase(), Phase::setup);
        EXPECT_EQ(controller->access(), nullptr);
    }
    controller->load(std::nullopt);
    // The key has the right size this time, so the missing account must be what refuses it.
    EXPECT_EQ(controller->unlockWithKey(std::vector<std::uint8_t>(32, 1)).error(), kInvalidEnvelope);
    EXPECT_EQ(controller->markStorageCreated().error(), kLocked);

    controller->load("account-1");
    // This leaves a marker in the keyring without any root item beside it, which the next
    // controller will find.
    ASSERT_TRUE(controller->markStorageCreated());
    controller->lock();
    EXPECT_EQ(controller->phase(), Phase::native) << "locking with an account bound, whatever the phase";
    // The lock set native without judging the keyring. A new controller does judge it on loading
    // and finds the marker without a key.
    auto next = makeController();
    next->load("account-1");
    EXPECT_EQ(next->phase(), Phase::unavailable) << "the store was opened here but its key is gone";
    EXPECT_EQ(next->error(), kMissingKey);
}

TEST_F(VaultControllerTest, ARecoveredKeyIsInstalledOnceAndNeverReplacesAnotherKey) {
    const std::vector<std::uint8_t> recovered(32, 0x2a);
    controller->load("account-1");
    // The caller names the account the key was recovered for. It differs from the bound one, so
    // the key is refused before it is stored or unlocks anything.
    auto other = finish(spawn(main, controller->installRecoveredKey(recovered, "account-2")));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().description, kLocked);
    EXPECT_FALSE(keychain->contains("root/account-1").value());

    ASSERT_TRUE(finish(spawn(main, controller->installRecoveredKey(recovered, "account-1"))));
    EXPECT_EQ(controller->phase(), Phase::unlocked);
    EXPECT_EQ(rootItem(), VaultRoot::encode(recovered));

    // The same key confirms the stored item, even where its JSON is spelt differently.
    ASSERT_TRUE(keychain->remove("root/account-1"));
    // The added spaces make these bytes differ from the compact form `VaultRoot::encode` writes,
    // while the decoded key is the same. Comparing the stored bytes instead of the keys would
    // refuse a correct recovery here.
    const std::string spaced = "{ \"key\" : \"" + encoding::base64Encode(recovered) + "\" }";
    ASSERT_TRUE(keychain->store(std::vector<std::uint8_t>(spaced.begin(), spaced.end()), "root/account-1", true));
    controller->lock();
    ASSERT_TRUE(finish(spawn(main, controller->installRecoveredKey(recovered, "account-1"))));
    EXPECT_EQ(controller->phase(), Phase::unlocked);
    EXPECT_EQ(controller->access()->currentKey().value().bytes()[0], 0x2a);

    controller->lock();
    // Again 32 bytes, so its size is fine and the difference from the stored key is what refuses
    // it.
    auto different =
        finish(spawn(main, controller->installRecoveredKey(std::vector<std::uint8_t>(32, 1), "account-1")));
    ASSERT_FALSE(different);
    EXPECT_EQ(different.error().description, kInvalidEnvelope);
    EXPECT_EQ(controller->phase(), Phase::native);
    EXPECT_EQ(VaultRoot::decode(rootItem()), recovered) << "the stored key stays";
}

TEST_F(VaultControllerTest, RemovingAnAccountsItemsDeletesAllFiveAndRepeats) {
    const std::vector<std::string> names = {"lease/account-1", "root/account-1", "storage/account-1",
                                            "backup-device/account-1", "backup-checkpoint/account-1"};
    // The value is a plain '1' even for the root item: removal goes by name and does not need an
    // item that decodes.
    for (const auto& name : names) ASSERT_TRUE(keychain->store({'1'}, name, false));
    // A neighbour with the same prefix, to show that removal keeps to the account it was given.
    ASSERT_TRUE(keychain->store({'1'}, "root/account-2", false));

    // A rejected identifier reports success without touching anything, so the result alone does
    // not tell a caller that items were removed.
    EXPECT_TRUE(VaultController::removeAccountItems("../account-1", *keychain)) << "rejected: nothing removed";
    for (const auto& name : names) EXPECT_TRUE(keychain->contains(name).value()) << name;

    ASSERT_TRUE(VaultController::removeAccountItems("account-1", *keychain));
    for (const auto& name : names) EXPECT_FALSE(keychain->contains(name).value()) << name;
    EXPECT_TRUE(keychain->contains("root/account-2").value()) << "other accounts keep theirs";
    // Items that are already gone are no failure, so a removal that was cut short can simply be
    // run again.
    EXPECT_TRUE(VaultController::removeAccountItems("account-1", *keychain));
}

// A passkey that answers with a scripted outcome; `during` runs while the "prompt" is up.
class ScriptedPasskeys final : public VaultPasskeyServicing {
public:
    std::optional<std::string> domain() const override { return configuredDomain; }
    Task<Result<crypto::SymmetricKey, std::string>> assertRecoveryKey(sealing::VaultRecoveryEnvelope) override {
        ++asked;
        // Runs before the answer is made, while the controller waits for the passkey, so a test
        // can change the keyring or the account in the middle of a restore.
        if (during) during();
        co_return answer();
    }
    // Has to equal the domain in the sample envelope; with another one, or none, the restore ends
    // as not configured.
    std::optional<std::string> configuredDomain = "notebook.example";
    // A function and not a stored result, so each request gets a key of its own and a test can
    // swap the outcome between requests.
    std::function<Result<crypto::SymmetricKey, std::string>()> answer;
    std::function<void()> during;
    int asked = 0;
};

// Builds a second key from the same bytes, for calls that take a key over while the fixture keeps
// its own.
crypto::SymmetricKey copyOf(const crypto::SymmetricKey& key) {
    return crypto::SymmetricKey::fromBytes(key.bytes()).value();
}

// Two random keys form the chain under test: `prfKey` stands for the passkey's output and unwraps
// the envelope, which yields `notebookKey`, and that one must open the store if there is one. No
// store is made by default; tests that need one call `makeStore`.
class PasskeyRestoreTest : public VaultControllerTest {
public:
    void SetUp() override {
        VaultControllerTest::SetUp();
        // The skip in the base SetUp returns from that function alone, so it has to be noticed
        // here as well.
        if (!keychain) return;
        service = std::make_shared<ScriptedPasskeys>();
        service->answer = [this]() -> Result<crypto::SymmetricKey, std::string> { return copyOf(prfKey); };
        passkeys = service;
        // The base SetUp built its controller while `passkeys` was still null, so it is replaced.
        controller = makeController();

        auto envelope = sealing::testing::sampleEnvelope();
        // The associated data binds the wrapped key to this envelope: unwrapping needs the same
        // data as well as the same key.
        envelope.wrappedKey = sealing::sealVaultData(notebookKey.bytes(), prfKey, envelope.associatedData());
        writeFile(root() / "notebook-key.vault", json::Codec<sealing::VaultRecoveryEnvelope>::encode(envelope).dump());
    }
    // A record database with one record, sealed under `key`.
    void makeStore(const crypto::SymmetricKey& key) {
        // This access has its own one-hour lease and does not come from the controller. It and the
        // database are local, so both are gone before the controller opens the file.
        auto access =
            std::make_shared<sealing::VaultAccess>("account-1", copyOf(key), clock.now().addingSeconds(3600), clock);
        auto database = store::EncryptedRecordDatabase::open(root() / "clinical.vault", access, true);
        ASSERT_TRUE(database);
        ASSERT_TRUE(database.value()->save({{std::string(64, 'a'), "{}"}}, {}));
    }
    void restore() {
        // Does nothing when the controller already has the account, so a test that changes the
        // envelope after a restore must build a new controller before calling this again.
        controller->load("account-1");
        ASSERT_EQ(controller->phase(), Phase::restore);
        finish(spawn(main, controller->restoreWithPasskey()));
        EXPECT_FALSE(controller->busy());
    }

    std::shared_ptr<ScriptedPasskeys> service;
    crypto::SymmetricKey prfKey = crypto::SymmetricKey::generate();
    crypto::SymmetricKey notebookKey = crypto::SymmetricKey::generate();
};

TEST_F(PasskeyRestoreTest, TheKeyIsKeptAndUnlockedOnlyAfterItOpensTheStore) {
    makeStore(notebookKey);
    restore();
    ASSERT_EQ(controller->phase(), Phase::unlocked) << controller->error().value_or("");
    EXPECT_EQ(controller->access()->currentKey().value(), notebookKey);
    EXPECT_EQ(VaultRoot::decode(rootItem()),
              std::vector<std::uint8_t>(notebookKey.bytes().begin(), notebookKey.bytes().end()));

    // The lock leads to native and not back to restore, so the second call has to return before it
    // reaches the passkey.
    controller->lock();
    finish(spawn(main, controller->restoreWithPasskey()));
    EXPECT_EQ(service->asked, 1) << "a restore outside the restore phase does nothing";
}

TEST_F(PasskeyRestoreTest, WithoutAStoreTheKeyIsKeptWithoutProof) {
    // No store file exists here, so nothing can test the key beyond the unwrapping of the envelope
    // itself.
    restore();
    EXPECT_EQ(controller->phase(), Phase::unlocked) << controller->error().value_or("");
}

TEST_F(PasskeyRestoreTest, FailuresKeepTheRestorePhaseAndWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(PasskeyRestoreTest&)> arrange;
        std::optional<std::string> error;  // none: the store's own message, whatever it is
    };
    // Each row breaks one link of the restore: the store, the envelope file, the domain, the
    // prompt or the passkey's output.
    const std::vector<Case> cases = {
        {"a store the key does not open",
         [](PasskeyRestoreTest& test) { test.makeStore(crypto::SymmetricKey::generate()); }, std::nullopt},
        {"an archive the key does not open",
         [](PasskeyRestoreTest& test) {
             // The store file can also hold a sealed archive instead of a database. The label is
             // the right one for the account, so the random key is what keeps it from opening.
             const auto sealed =
                 sealing::sealVaultData(std::vector<std::uint8_t>{'{', '}'}, crypto::SymmetricKey::generate(),
                                        sealing::labels::archive("account-1"));
             writeFile(test.root() / "clinical.vault", std::string(sealed.begin(), sealed.end()));
         },
         std::nullopt},
        {"the envelope vanished after loading",
         [](PasskeyRestoreTest& test) {
             test.service->during = nullptr;
             // Loaded here while the envelope still exists, so the phase becomes restore. The
             // loop's own load then does nothing, and the missing file is first noticed by the
             // restore.
             test.controller->load("account-1");
             fs::remove(test.root() / "notebook-key.vault");
         },
         std::string(description(sealing::VaultError::missingKey))},
        {"no passkey domain in this build",
         [](PasskeyRestoreTest& test) { test.service->configuredDomain = std::nullopt; },
         std::string(description(sealing::VaultPasskeyError::notConfigured))},
        {"another domain", [](PasskeyRestoreTest& test) { test.service->configuredDomain = "other.example"; },
         std::string(description(sealing::VaultPasskeyError::notConfigured))},
        {"the prompt was dismissed",
         [](PasskeyRestoreTest& test) {
             test.service->answer = []() -> Result<crypto::SymmetricKey, std::string> {
                 return fail(std::string("The passkey request was cancelled."));
             };
         },
         std::string("The passkey request was cancelled.")},
        {"another passkey's output",
         [](PasskeyRestoreTest& test) {
             // A well-formed key that is not `prfKey`: the prompt succeeds and it is the
             // unwrapping that fails.
             test.service->answer = []() -> Result<crypto::SymmetricKey, std::string> {
                 return crypto::SymmetricKey::generate();
             };
         },
         std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Built before arranging, because one row loads through it, and new for each row, because
        // the account would otherwise count as loaded already.
        controller = makeController();
        fs::remove(root() / "clinical.vault");
        const auto envelopeFile = root() / "notebook-key.vault";
        // Saved because a row may delete the envelope. The end of the loop writes it back and
        // resets the domain and the answer; the store goes at the start of the next row.
        const auto envelopeBytes = files::readFileNoFollow(envelopeFile).value();
        testCase.arrange(*this);
        controller->load("account-1");
        finish(spawn(main, controller->restoreWithPasskey()));
        EXPECT_EQ(controller->phase(), Phase::restore);
        ASSERT_TRUE(controller->error().has_value());
        if (testCase.error) {
            EXPECT_EQ(controller->error(), testCase.error);
        }
        EXPECT_FALSE(keychain->contains("root/account-1").value()) << "nothing written";
        EXPECT_EQ(controller->access(), nullptr);
        writeFile(envelopeFile, std::string(envelopeBytes.begin(), envelopeBytes.end()));
        service->configuredDomain = "notebook.example";
        service->answer = [this]() -> Result<crypto::SymmetricKey, std::string> { return copyOf(prfKey); };
    }
}

// The whole restore with a security key answering through libfido2: the key's hmac-secret
// output unwraps the notebook key; a damaged envelope keeps everything as it was.
TEST_F(PasskeyRestoreTest, ASecurityKeyRestoresTheNotebookAndADamagedEnvelopeChangesNothing) {
    // A window is present, as a prompt needs one to attach to, and no PIN is offered: the software
    // key verifies by itself with its usual behaviour.
    class AnchoredSurface final : public PasskeyPromptSurface {
    public:
        bool hasAnchorWindow() const override { return true; }
        Task<std::optional<SecureBytes>> askForPin() override { co_return std::nullopt; }
        void showTouchRequest(std::function<void()>) override {}
        void hideTouchRequest() override {}
    } surface;
    auto envelope = sealing::testing::sampleEnvelope();
    // Made with the envelope's own credential and user, so its answers match what the envelope
    // asks for.
    testing::SoftwareAuthenticator key("notebook.example", envelope.credentialID, envelope.userID);
    // The output is taken straight from the key, without libfido2, and wraps the notebook key. The
    // restore can then succeed only if the same 32 bytes come back through the library.
    const auto output = key.hmacSecret(sealing::hmacSecretSalt(envelope.salt));
    envelope.wrappedKey = sealing::sealVaultData(notebookKey.bytes(), crypto::SymmetricKey::fromBytes(output).value(),
                                                 envelope.associatedData());
    WorkerPool worker(1, "security-key");
    passkeys = std::make_shared<SecurityKeyPasskeys>(
        "notebook.example", surface, [&key]() -> Result<FidoDevice, std::string> { return key.open(); }, worker);

    const auto writeEnvelope = [&](const sealing::VaultRecoveryEnvelope& value) {
        writeFile(root() / "notebook-key.vault", json::Codec<sealing::VaultRecoveryEnvelope>::encode(value).dump());
    };
    auto damaged = envelope;
    // XOR with a nonzero value changes the byte whatever it was, and half the size stays in range.
    // One flipped bit is enough for the authenticated unwrapping to fail.
    damaged.wrappedKey[damaged.wrappedKey.size() / 2] ^= 0x40;
    writeEnvelope(damaged);
    makeStore(notebookKey);
    // The controller from SetUp still holds the scripted service; this one takes the security key.
    controller = makeController();
    restore();
    EXPECT_EQ(controller->phase(), Phase::restore);
    EXPECT_TRUE(controller->error().has_value());
    EXPECT_FALSE(keychain->contains("root/account-1").value()) << "nothing written";

    writeEnvelope(envelope);
    // The earlier controller has the account loaded and would not read the repaired envelope. The
    // store made above is still there, so the restored key has to open it too.
    controller = makeController();
    restore();
    ASSERT_EQ(controller->phase(), Phase::unlocked) << controller->error().value_or("");
    EXPECT_EQ(controller->access()->currentKey().value(), notebookKey);
}

TEST_F(PasskeyRestoreTest, ARootItemThatAppearedMeanwhileEndsInNative) {
    // The item appears after the load chose restore and before the controller writes its own key.
    // The write must fail on it and not replace it, since the two keys differ.
    service->during = [this] {
        ASSERT_TRUE(keychain->store(VaultRoot::encode(std::vector<std::uint8_t>(32, 1)), "root/account-1", true));
    };
    restore();
    EXPECT_EQ(controller->phase(), Phase::native);
    EXPECT_EQ(controller->error(), "Keychain error (-25299).");
    EXPECT_EQ(VaultRoot::decode(rootItem()), std::vector<std::uint8_t>(32, 1)) << "the item that was there stays";
}

TEST_F(PasskeyRestoreTest, ARestoreWhoseAccountMovedOnShowsNothingAndWritesNothing) {
    // The passkey still answers with the right key after the switch, so an empty keyring shows
    // that the restore checks its account again before it writes. Nothing is stored for account-2,
    // hence setup.
    service->during = [this] { controller->load("account-2"); };
    restore();
    EXPECT_EQ(controller->accountID(), "account-2");
    EXPECT_EQ(controller->phase(), Phase::setup);
    EXPECT_EQ(controller->error(), std::nullopt) << "the first account's restore says nothing to the second";
    EXPECT_EQ(controller->access(), nullptr);
    EXPECT_FALSE(keychain->contains("root/account-1").value());
}

TEST(VaultRootTest, TheRootRecordIsCompactJSONWithTheKeyInBase64) {
    // In base64 these bytes become mostly slashes, which some JSON writers escape as "\/"; the
    // comparison shows that they are written plainly.
    const std::vector<std::uint8_t> key(32, 0xff);
    const auto encoded = VaultRoot::encode(key);
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), "{\"key\":\"" + encoding::base64Encode(key) + "\"}");
    EXPECT_EQ(VaultRoot::decode(encoded), key);
    // In turn: no JSON at all, not an object, a key that is not text, valid base64 under another
    // name, and text that is not base64. Each gives an empty result, not an exception.
    for (const std::string bad : {"", "[]", "{\"key\":5}", "{\"other\":\"AA==\"}", "{\"key\":\"***\"}"}) {
        EXPECT_EQ(VaultRoot::decode(std::vector<std::uint8_t>(bad.begin(), bad.end())), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace rizi::vault
