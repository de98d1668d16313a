// Restore as another computer: a notebook backed up through a real pass to the fake service,
// brought back into a fresh application-support folder with its own keyring service, and what
// every refusal leaves behind.

#include <gtest/gtest.h>

#include <functional>

#include "backup/backup_files.hpp"
#include "backup/notebook_archive.hpp"
#include "backup_pass_fixture.hpp"
#include "base/cancellation.hpp"

namespace rizi::backup::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Every entry below `folder`, with the bytes of each file, for "unchanged" checks.
std::map<std::string, std::vector<std::uint8_t>> contentsOf(const fs::path& folder) {
    // Maps each entry's path relative to `folder` to its bytes. A folder that does not exist gives
    // an empty map, because the iterator's error overload yields the end iterator instead of
    // throwing.
    std::map<std::string, std::vector<std::uint8_t>> contents;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        const auto relative = fs::relative(entry.path(), folder).string();
        // Folders are recorded too, with an empty value, so a folder that appears or disappears
        // makes two maps differ.
        contents[relative] = entry.is_regular_file() ? fileBytes(entry.path()) : std::vector<std::uint8_t>();
    }
    return contents;
}

// Two computers against one fake service. The inherited `coordinator` and `root` are the first,
// whose backup SetUp commits; `otherComputer` is the second, with its own folder, keyring service
// and key installer, and starts without local data. Tests change what the service or the key
// installer answers, run `restore`, then look at what is left beside and below `otherRoot`.
class BackupRestoreTest : public BackupPassTest {
protected:
    void SetUp() override {
        BackupPassTest::SetUp();
        // The base SetUp may skip the test, and a skip there does not stop this function, so it
        // has to return by itself before using a half-prepared fixture.
        if (IsSkipped()) return;
        writeSealed("app-chat.json", R"({"messages":["kept"]})");
        writeSealed("FolderCovers/cover-1.jpg", std::string(700'000, 'p'));
        load(setUpState());
        pass();
        // Without a committed backup the tests would have nothing to restore, so a failed pass
        // ends the test here with the coordinator's own error.
        ASSERT_EQ(coordinator.status(), kBackedUpText) << coordinator.error().value_or("");
        // The log is kept before it is cleared because it holds the enrolment, from which a test
        // later reads the first computer's device. After the reset `fake.log()` shows only what
        // the test itself causes.
        remote = fake.log();
        fake.resetLog();
    }
    void TearDown() override {
        // Keyring items live outside the temporary folder and would outlast the test, so all three
        // kinds for this account are removed. The result is ignored because many tests store none
        // of them.
        for (const auto& prefix : {std::string("root/"), std::string(BackupLocalStore::kCheckpointItemPrefix),
                                   std::string(BackupLocalStore::kDeviceItemPrefix)}) {
            static_cast<void>(otherKeychain.remove(prefix + kServiceAccount));
        }
        BackupPassTest::TearDown();
    }

    // Builds a phrase from 32 equal bytes of entropy. The value 7 gives the words that open the
    // backup made in SetUp, while 8 gives a phrase formed the same way that does not belong to it.
    static std::string wordsFor(std::uint8_t entropyByte) {
        const std::vector<std::uint8_t> entropy(32, entropyByte);
        const auto words = vault::NotebookRecoveryEnvelope::recoveryWords(entropy);
        std::string phrase;
        for (const auto& word : *words) phrase += (phrase.empty() ? "" : " ") + word;
        return phrase;
    }
    // Runs one restore on the second computer to its end. The default words are the fitting ones,
    // so a test that passes nothing changes only the service or the local state.
    BackupResult<void> restore(std::string words = wordsFor(7), RestoreOptions options = {}) {
        return finish(otherComputer.restore(std::move(words), std::move(options)));
    }
    // The service's status as JSON, changed by `edit`, answered to the next status request.
    void scriptStatus(const std::function<void(Json&)>& edit) {
        // The real status is read before the script is set; in the other order this request would
        // itself take the scripted answer.
        auto status = Json::parse(
            *finish(coordinator.gateway().sendRequest("GET", "status", std::nullopt, std::nullopt, kServiceAccount)));
        edit(status);
        fake.script({.method = "GET", .path = "/v1/notebooks/status", .body = status.dump()});
    }
    // Restore folders left beside the account folders.
    std::vector<std::string> restoreFolders() const {
        // Looks in the parent of `otherRoot`, where restore folders are siblings of the account
        // folder. If the parent was never created, the list is empty.
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(otherRoot.parent_path(), error)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with(kRestoreFolderPrefix)) names.push_back(name);
        }
        return names;
    }
    // Checks a finished restore against the first computer's files and the service's current
    // status. It expects the one backup from SetUp, at revision 1, so it does not fit after a
    // further commit.
    void expectInstalled() {
        for (const auto* file : {"app-chat.json", "FolderCovers/cover-1.jpg"}) {
            EXPECT_EQ(fileBytes(otherRoot / file), fileBytes(root / file)) << file;
        }
        // The database is checked by opening it as a copy for this account and key; unlike the two
        // sealed files above, it is not compared byte for byte with the first computer's.
        EXPECT_TRUE(NotebookArchive::verifyDatabaseCopy(otherRoot / "clinical.vault", kServiceAccount, key(), clock));
        const auto state = stateIn(otherRoot);
        const auto status = serviceStatus();
        EXPECT_TRUE(state.completedSetup);
        EXPECT_EQ(state.revision, 1);
        EXPECT_EQ(state.manifestID, status.current->manifest);
        EXPECT_EQ(state.currentID, status.current->id);
        // The installed state names the revision, manifest and upload it came from, but carries no
        // clean fingerprint.
        EXPECT_FALSE(state.cleanFingerprint);
        // The pending marker and the restore folders exist only during a restore, so a finished
        // one leaves neither.
        EXPECT_FALSE(fs::exists(otherRoot / kRestorePendingFileName));
        EXPECT_TRUE(restoreFolders().empty());
        // An ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(installedKey);
        EXPECT_EQ(*installedKey, std::vector<std::uint8_t>(keyBytes));
        EXPECT_FALSE(otherComputer.busy());
    }

    // The service's log from SetUp, taken before it was cleared.
    Json remote;
    rizi::testing::TempDir otherFolder;
    // Nothing here creates this folder or its parent, so a test can take their absence as proof
    // that a refused restore wrote nothing.
    fs::path otherRoot = otherFolder / "ViviRudadavEzuzivir" / kServiceAccount;
    // The random suffix keeps this keyring service apart from the first computer's and from other
    // test runs.
    vault::VaultKeychain otherKeychain{presence, "com.varnel.zudovadudod.vault.v1.test-" + Uuid::random().toString()};
    // Set by the key installer below only when it succeeds, so an empty value shows that no key
    // was handed over.
    std::optional<std::vector<std::uint8_t>> installedKey;
    // When set, the installer fails with this sentence instead of taking the key.
    std::optional<std::string> keyFailure;
    bool promptDismissed = false;  // the clinician closes the keyring's prompt
    int reconciled = 0;
    // Declared last because its initializer runs at once and uses `otherKeychain`, which must
    // already be built. It starts from the first computer's dependencies and replaces the account
    // folder, the key installer and the account reconciliation; the lambdas read the members when
    // called, so tests can switch failures between restores.
    NotebookBackupCoordinator otherComputer{[this] {
        auto other = dependencies(otherKeychain);
        other.accountFolder = [this](const std::string&) { return std::optional(otherRoot); };
        other.installRecoveredKey = [this](std::vector<std::uint8_t> key,
                                           std::string account) -> Task<Result<void, std::optional<std::string>>> {
            EXPECT_EQ(account, kServiceAccount);
            // A failure without a sentence means the prompt was dismissed; one with a sentence is
            // a real error to show. The restore has to tell the two apart.
            if (promptDismissed) co_return fail(std::nullopt);
            if (keyFailure) co_return fail(std::optional(*keyFailure));
            installedKey = std::move(key);
            co_return Result<void, std::optional<std::string>>();
        };
        other.reconcileAccount = [this] { ++reconciled; };
        return other;
    }()};
};

TEST_F(BackupRestoreTest, AnotherComputerGetsTheSameFilesAndTheOldOneIsNoLongerAuthorized) {
    std::vector<RestoreProgress::Stage> stages;
    std::size_t downloaded = 0, total = 0;
    RestoreOptions options{.progress = [&](const RestoreProgress& progress) {
        // A stage may report many times, so only a change of stage is recorded, which leaves the
        // order in which stages began.
        if (stages.empty() || stages.back() != progress.stage) stages.push_back(progress.stage);
        downloaded = progress.objectsDone;
        // The largest total is kept, whatever later stages report.
        total = std::max(total, progress.objectsTotal);
    }};
    auto restored = restore(wordsFor(7), std::move(options));
    ASSERT_TRUE(restored) << restored.error().description();
    expectInstalled();
    EXPECT_EQ(reconciled, 1);
    using Stage = RestoreProgress::Stage;
    EXPECT_EQ(stages, (std::vector{Stage::checking, Stage::downloading, Stage::rebuilding, Stage::activating,
                                   Stage::installing}));
    // One object is left out of the progress total although it is fetched: with 5 objects in the
    // status, the total is 4 while 5 paths are counted below.
    EXPECT_EQ(total, serviceStatus().current->objects.size() - 1);

    // Objects were fetched once each, without naming a device; the activation named this one.
    const auto log = fake.log();
    std::set<std::string> fetched;
    std::string device;
    for (const auto& entry : log) {
        const std::string path = entry["path"];
        if (entry["method"] == "GET" && path.starts_with("/v1/notebooks/objects/")) {
            // `insert` returns false for a path already seen, so this fails on a second download
            // of the same object.
            EXPECT_TRUE(fetched.insert(path).second) << path;
            EXPECT_FALSE(entry["headers"].contains("x-notebook-device"));
        }
        if (path == "/v1/notebooks/activate") device = entry["headers"]["x-notebook-device"];
    }
    EXPECT_EQ(fetched.size(), serviceStatus().current->objects.size());
    std::string oldDevice;
    for (const auto& entry : remote) {
        // The first computer named its device when it enrolled during SetUp, so that log is
        // searched and not the current one.
        if (entry["path"] == "/v1/notebooks/enroll") oldDevice = entry["headers"]["x-notebook-device"];
    }
    EXPECT_FALSE(device.empty());
    EXPECT_NE(device, oldDevice);

    // The first computer's next change reaches a service that now knows another device.
    save(100, 3);
    pass();
    // The activation during the restore replaced the first computer's device, so this pass is
    // refused and the coordinator asks for attention.
    EXPECT_EQ(coordinator.status(), kNeedsAttentionText);
    EXPECT_EQ(coordinator.error(), std::string(kDeviceNotAuthorizedText));

    // A second restore on the new computer keeps what is there.
    auto again = restore();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().description(), kLocalNotebookKeptText);
}

// Every refusal here must come before anything is written, which is why the parent of the account
// folder is checked and not just the folder itself.
TEST_F(BackupRestoreTest, AStatusOrWordsThatDoNotFitCreateNothing) {
    // A well-formed proof key for the same account but from another notebook key, so the refusal
    // comes from the mismatch and not from a malformed text.
    const std::string otherPublicKey =
        deviceProofPublicKeyText(*crypto::SymmetricKey::fromBytes(std::vector<std::uint8_t>(32, 9)), kServiceAccount);
    const std::vector<std::pair<std::string, std::function<void(Json&)>>> statuses = {
        {"no current", [](Json& status) { status.erase("current"); }},
        {"no revision", [](Json& status) { status.erase("revision"); }},
        {"no notebook", [](Json& status) { status.erase("notebook"); }},
        {"no envelope", [](Json& status) { status.erase("envelope"); }},
        {"another key", [&](Json& status) { status["publicKey"] = otherPublicKey; }},
    };
    for (const auto& [name, edit] : statuses) {
        SCOPED_TRACE(name);
        scriptStatus(edit);
        auto restored = restore();
        ASSERT_FALSE(restored);
        EXPECT_TRUE(restored.error().is(sealing::VaultError::invalidEnvelope)) << restored.error().description();
        EXPECT_FALSE(fs::exists(otherRoot.parent_path()));
    }
    // These words are formed properly but belong to other entropy, so it is enough here that the
    // restore fails.
    auto otherWords = restore(wordsFor(8));
    ASSERT_FALSE(otherWords);
    auto notWords = restore("not twenty four words");
    ASSERT_FALSE(notWords);
    EXPECT_TRUE(notWords.error().is(sealing::VaultError::invalidEnvelope));
    EXPECT_FALSE(fs::exists(otherRoot.parent_path()));

    // While another restore holds busy, a second one is refused.
    auto first = spawn(main, otherComputer.restore(wordsFor(7)));
    auto second = restore();
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().is(sealing::VaultError::locked));
    // The refused call must not disturb the one in progress, which is now run to its end and has
    // to succeed.
    EXPECT_TRUE(main.runUntil([&] { return first.isDone(); }));
    EXPECT_TRUE(first.value());
}

TEST_F(BackupRestoreTest, ObjectsOrAnObjectListThatDoNotMatchLeaveNoRestoreFolder) {
    const std::vector<std::pair<std::string, std::function<void()>>> faults = {
        {"corrupt objects",
         [this] {
             // This is a lasting switch of the fake, unlike a scripted answer, and has to be
             // turned off after the restore.
             fake.setState({{"backup", {{"corrupt_objects", true}}}});
         }},
        {"one object more",
         [this] { scriptStatus([](Json& status) { status["current"]["objects"].push_back(kOtherObjectName); }); }},
        {"one object less",
         [this] {
             scriptStatus([](Json& status) {
                 auto& objects = status["current"]["objects"];
                 for (auto at = objects.begin(); at != objects.end(); ++at) {
                     // The manifest stays in the list so that it can still be fetched; what no
                     // longer matches is the list against its contents. The loop stops after one
                     // removal, as `erase` invalidates the iterator.
                     if (*at != status["current"]["manifest"]) {
                         objects.erase(at);
                         break;
                     }
                 }
             });
         }},
        {"another revision", [this] { scriptStatus([](Json& status) { status["revision"] = 2; }); }},
    };
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        fault();
        auto restored = restore();
        // Reset before the assertions so that each following case meets its own fault alone.
        fake.setState({{"backup", {{"corrupt_objects", false}}}});
        ASSERT_FALSE(restored);
        EXPECT_TRUE(restored.error().is(sealing::VaultError::invalidEnvelope)) << restored.error().description();
        EXPECT_TRUE(restoreFolders().empty());
        EXPECT_FALSE(fs::exists(otherRoot));
    }
    // A service that fails midway ends the restore with its sentence, and the next try succeeds.
    fake.script({.method = "GET", .path = "/v1/notebooks/objects/", .status = 503, .pathPrefix = true});
    auto unavailable = restore();
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().description(), kBackupUnavailableText);
    EXPECT_TRUE(restoreFolders().empty());
    auto restored = restore();
    ASSERT_TRUE(restored) << restored.error().description();
    expectInstalled();
}

TEST_F(BackupRestoreTest, LocalDataIsNeverReplacedButHiddenLeftoversAndEmptyFoldersAre) {
    struct Case {
        std::string name;
        // A path that ends in a slash stands for an empty folder, and its contents are ignored.
        std::vector<std::pair<std::string, std::string>> files;  // relative path, contents
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a notebook", {{"clinical.vault", "records"}, {".notebook-backup.json", "{}"}}, true},
        {"a clinician's file without a notebook", {{"recordings/session.m4a", "audio"}}, true},
        {"a file at the top", {{"DedoRerurud.store", "store"}}, true},
        {"hidden leftovers and empty folders",
         {{".recovery-reminder-start", "1"}, {".backup-outbox/x/y", "z"}, {"recordings/", ""}},
         false},
    };
    for (const auto& [name, entries, refused] : cases) {
        SCOPED_TRACE(name);
        // Each case starts from no account folder, so what an earlier one left cannot decide this
        // one.
        fs::remove_all(otherRoot);
        for (const auto& [path, contents] : entries) {
            // For "recordings/" the parent path is the folder itself, so this creates it and the
            // write below is passed over. For "recordings/session.m4a" it creates the folder that
            // the file then goes into.
            fs::create_directories((otherRoot / path).parent_path());
            if (!path.ends_with('/')) {
                ASSERT_TRUE(files::atomicReplace(otherRoot / path, encoding::asBytes(contents)));
            }
        }
        const auto before = contentsOf(otherRoot);
        auto restored = restore();
        EXPECT_TRUE(restoreFolders().empty());
        if (refused) {
            ASSERT_FALSE(restored);
            EXPECT_EQ(restored.error().description(), kLocalNotebookKeptText);
            // A refusal must leave every file and folder as it was, not just the notebook.
            EXPECT_EQ(contentsOf(otherRoot), before);
        } else {
            ASSERT_TRUE(restored) << restored.error().description();
            expectInstalled();
            // The leftovers are gone, so the restored folder took the place of the old one and was
            // not merged into it.
            EXPECT_FALSE(fs::exists(otherRoot / ".recovery-reminder-start"));
            EXPECT_FALSE(fs::exists(otherRoot / "recordings"));
        }
    }
}

// The files are put in place before the key is stored, and the pending marker records that gap.
// The steps build on each other: each restore meets the folder left by the one before.
TEST_F(BackupRestoreTest, ARestoreStoppedBeforeItsKeyWasStoredIsFinishedByTheNextOne) {
    // A dismissed prompt is the clinician's choice: a cancel with no sentence, the restore pending.
    promptDismissed = true;
    auto dismissed = restore();
    ASSERT_FALSE(dismissed);
    EXPECT_TRUE(dismissed.error().isCancelled());
    EXPECT_TRUE(fs::exists(otherRoot / kRestorePendingFileName));
    promptDismissed = false;

    // The second attempt is not refused for the files already there, since the marker says they
    // belong to an unfinished restore. It gets as far as the key again and fails there with the
    // installer's sentence.
    keyFailure = "The keyring is locked.";
    auto stopped = restore();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().description(), "The keyring is locked.");
    EXPECT_TRUE(fs::exists(otherRoot / kRestorePendingFileName));
    EXPECT_TRUE(fs::exists(otherRoot / "clinical.vault"));
    EXPECT_TRUE(restoreFolders().empty());
    // The account is reconciled only after the key has been stored, so neither stopped attempt may
    // have done it.
    EXPECT_EQ(reconciled, 0);

    // With a key in the keyring the files are someone's notebook now: kept.
    ASSERT_TRUE(otherKeychain.store(keyBytes, "root/" + kServiceAccount, false));
    auto keyed = restore();
    ASSERT_FALSE(keyed);
    EXPECT_EQ(keyed.error().description(), kLocalNotebookKeptText);
    // Taking the key out again returns to the pending state without a key, which the next restore
    // may finish.
    ASSERT_TRUE(otherKeychain.remove("root/" + kServiceAccount));

    keyFailure.reset();
    auto finished = restore();
    ASSERT_TRUE(finished) << finished.error().description();
    expectInstalled();
}

TEST_F(BackupRestoreTest, ANewerBackupOrACancelInstallsNothing) {
    auto status = Json::parse(
        *finish(coordinator.gateway().sendRequest("GET", "status", std::nullopt, std::nullopt, kServiceAccount)));
    // The status read at the start still names the first upload, while the answer to the
    // activation names another. The restore must notice that a newer backup came in between.
    status["current"]["id"] = kSecondUpload;
    fake.resetLog();
    fake.script({.method = "POST", .path = "/v1/notebooks/activate", .body = status.dump()});
    auto newer = restore();
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().description(), kNewerBackupText);
    EXPECT_FALSE(fs::exists(otherRoot));
    EXPECT_TRUE(restoreFolders().empty());

    CancellationSource cancel;
    // Cancels from inside the progress report of the last stage, the latest point a report offers,
    // and still nothing may be installed. The callback uses `cancel` by reference, which holds
    // because `restore` finishes within this scope.
    RestoreOptions options{.cancel = cancel.token(), .progress = [&](const RestoreProgress& progress) {
                               if (progress.stage == RestoreProgress::Stage::installing) cancel.cancel();
                           }};
    auto cancelled = restore(wordsFor(7), std::move(options));
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().isCancelled());
    EXPECT_FALSE(fs::exists(otherRoot));
    EXPECT_TRUE(restoreFolders().empty());
    EXPECT_FALSE(installedKey);
    EXPECT_FALSE(otherComputer.busy());
}

}  // namespace
}  // namespace rizi::backup::testing
