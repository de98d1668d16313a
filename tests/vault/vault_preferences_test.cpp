/*
 * Exercises a preference store that holds its values in memory and writes them to one sealed file
 * inside a mounted vault. The fixture mounts that vault on a temporary folder with a fake clock;
 * tests then open the store, change values, flush, and read the file back through a second
 * instance. The lock tests let the access expire so that a write fails, keep the change as a
 * lock-time copy, and see the next opening put it back. The last two tests start a separate writer
 * program on the same folder and key, to see what a killed or ending process leaves behind.
 */
#include "vault/vault_preferences.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <limits>
#include <string>

#include "base/encoding.hpp"
#include "base/task_handle.hpp"
#include "support/file_modes.hpp"
#include "support/temp_dir.hpp"

namespace rizi::vault {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAccount = "account-1";

std::string textOf(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// The vault is mounted before a test body starts and unmounted only after the last flush. prefs is
// declared last, so it is destroyed before the clock, the executor and the defaults it may have
// worked with.
class VaultPreferencesTest : public ::testing::Test {
protected:
    VaultPreferencesTest() {
        fs::create_directories(root);
        access = mount();
    }
    ~VaultPreferencesTest() override {
        static_cast<void>(prefs.flushBeforeExit());  // no pass left to find the vault gone
        sealing::unmountVault();
    }

    // Each call makes a new access from the same key, so files written under an earlier one stay
    // readable. Its deadline is 604'800 seconds, or seven days, after the fake clock's present
    // time.
    std::shared_ptr<sealing::VaultAccess> mount() {
        auto made =
            std::make_shared<sealing::VaultAccess>(std::string(kAccount), *crypto::SymmetricKey::fromBytes(key.bytes()),
                                                   clock.now().addingSeconds(604'800), clock);
        sealing::mountVault(root, made);
        return made;
    }

    // A failed ASSERT returns from this helper only; the calling test carries on unless it checks
    // for fatal failures itself.
    void openOrFail(VaultPreferences& target) {
        auto opened = target.open(root, kAccount, plain);
        ASSERT_TRUE(opened) << opened.error().description();
    }

    // What the file holds, as a second instance reads it.
    PropertyDictionary onDisk() {
        // Opening also takes over legacy keys from the defaults it is given. An empty set keeps
        // the result to what the file alone holds.
        store::InMemoryUserDefaults nothing;
        VaultPreferences reader("reader");
        auto opened = reader.open(root, kAccount, nothing);
        // ASSERT would not compile here, since it returns without a value and this function has
        // one to return.
        EXPECT_TRUE(opened) << opened.error().description();
        return reader.dictionaryRepresentation();
    }

    std::vector<std::uint8_t> rawFile() { return files::readFileNoFollow(file).value(); }

    // The state a lock leaves when the last change could not be written: the deadline passed,
    // so the write failed, but the access still holds its key for the lock-time copy.
    void lockWithUnsavedChange(std::string_view key, std::string_view value) {
        // One second past the 604'800 that mount() granted. The clock has to move before the
        // change is made, or a write could still succeed and the flush below would have nothing to
        // report.
        clock.advance(std::chrono::seconds(604'801));
        prefs.setStoredValue(PropertyValue(value), key);
        auto flushed = prefs.flushBeforeExit();
        ASSERT_FALSE(flushed);
        ASSERT_NE(flushed.error().fileWriteUnknown(), nullptr);
        EXPECT_EQ(flushed.error().description(), "Unlock your data to continue.");
        ASSERT_TRUE(prefs.hasUnsavedChanges());

        // The copy is made while prefs is open and the access still valid, hence before close()
        // and invalidate(). It outlives both, as the check after them shows.
        auto preserved = spawn(main, prefs.preservePendingForLockAsync());
        ASSERT_TRUE(main.runUntil([&] { return preserved.isDone(); }));
        ASSERT_TRUE(preserved.value()) << preserved.value().error().description();
        prefs.close();
        access->invalidate();
        EXPECT_TRUE(prefs.state().hasLockTimeCopy(file));
        // Stands for the next unlock: the new deadline counts from the advanced clock, so writes
        // work again. prefs itself stays closed until the test opens it.
        access = mount();
    }

    testing::TempDir dir;
    fs::path root = dir / "ViviRudadavEzuzivir" / std::string(kAccount);
    fs::path file = root / "preferences.vault";
    crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    FakeClock clock;
    ManualExecutor main;
    store::InMemoryUserDefaults plain;
    // Held here as well as by the mounted vault, so that a test can invalidate the very access in
    // use.
    std::shared_ptr<sealing::VaultAccess> access;
    VaultPreferences prefs{"test-suite"};
};

TEST_F(VaultPreferencesTest, EveryValueKindRoundTripsThroughTheSealedFile) {
    openOrFail(prefs);
    // The real numbers and dates end in .5, .25 or .75, which a double holds exactly, so the
    // values can be compared with == after the round trip. The integers include both ends of the
    // 64-bit range.
    const PropertyDictionary values = {
        {"text", PropertyValue("grüße, 日本")},
        {"empty text", PropertyValue("")},
        {"negative", PropertyValue(std::int64_t{-5})},
        {"smallest", PropertyValue(std::numeric_limits<std::int64_t>::min())},
        {"largest", PropertyValue(std::numeric_limits<std::int64_t>::max())},
        {"real", PropertyValue(3.25)},
        {"yes", PropertyValue(true)},
        {"no", PropertyValue(false)},
        {"bytes", PropertyValue(PropertyData{0x00, 0xff, 0x00, 0x7f})},
        {"no bytes", PropertyValue(PropertyData{})},
        {"date", PropertyValue(Date::fromReferenceSeconds(700'000'000.5))},
        {"date before 2001", PropertyValue(Date::fromReferenceSeconds(-2.75))},
        {"array", PropertyValue(PropertyArray{PropertyValue("a"), PropertyValue(1), PropertyValue(PropertyArray{})})},
        {"dictionary",
         PropertyValue(PropertyDictionary{{"inner", PropertyValue(PropertyDictionary{{"deep", PropertyValue(2.5)}})}})},
    };
    for (const auto& [name, value] : values) prefs.setStoredValue(value, name);
    // The second instance sees only the file, so the changes must be written before onDisk() is
    // called.
    ASSERT_TRUE(prefs.flushBeforeExit());
    EXPECT_FALSE(prefs.hasUnsavedChanges());

    const auto read = onDisk();
    // Equal sizes rule out extra entries; the lookups below then rule out lost or altered ones.
    EXPECT_EQ(read.size(), values.size());
    for (const auto& [name, value] : values) {
        const auto found = read.find(name);
        ASSERT_NE(found, read.end()) << name;
        EXPECT_TRUE(found->second == value) << name;
    }
}

TEST_F(VaultPreferencesTest, TypedReadsAnswerOnlyForTheirOwnKind) {
    openOrFail(prefs);
    prefs.setStoredValue(PropertyValue(7), "number");
    prefs.setStoredValue(PropertyValue(PropertyArray{PropertyValue("a"), PropertyValue("b")}), "texts");
    prefs.setStoredValue(PropertyValue(PropertyArray{PropertyValue("a"), PropertyValue(1)}), "mixed");
    prefs.setStoredValue(PropertyValue(PropertyData{1, 2}), "bytes");

    EXPECT_EQ(prefs.stringForKey("number"), std::nullopt);  // no conversion
    ASSERT_TRUE(prefs.objectForKey("number"));
    EXPECT_EQ(*prefs.objectForKey("number")->get<std::int64_t>(), 7);
    EXPECT_EQ(prefs.stringArrayForKey("texts"), (std::vector<std::string>{"a", "b"}));
    // One element that is not a string makes the whole string array absent, rather than shortened
    // to its strings. The untyped arrayForKey still returns it.
    EXPECT_EQ(prefs.stringArrayForKey("mixed"), std::nullopt);
    EXPECT_TRUE(prefs.arrayForKey("mixed"));
    EXPECT_EQ(prefs.dataForKey("bytes"), (PropertyData{1, 2}));
    EXPECT_EQ(prefs.dataForKey("number"), std::nullopt);
    EXPECT_EQ(prefs.dictionaryForKey("texts"), std::nullopt);

    // The same object seen through its interface: what is set through store can be removed through
    // prefs, and the other way round.
    model::PreferencesStore& store = prefs;
    store.setString("retention", "thirtyDays");
    EXPECT_EQ(store.stringForKey("retention"), "thirtyDays");
    prefs.removeObject("retention");
    EXPECT_EQ(store.stringForKey("retention"), std::nullopt);

    store.setBool("privacy.hideClientNames", true);
    EXPECT_EQ(store.boolForKey("privacy.hideClientNames"), true);
    EXPECT_EQ(*prefs.objectForKey("privacy.hideClientNames")->get<bool>(), true) << "stored as a truth value";
    EXPECT_EQ(store.boolForKey("number"), std::nullopt);
    // Setting a key replaces the kind of its value too, so the truth value stored above is gone
    // and the typed read finds only text.
    store.setString("privacy.hideClientNames", "true");
    EXPECT_EQ(store.boolForKey("privacy.hideClientNames"), std::nullopt) << "text is not a truth value";
}

TEST_F(VaultPreferencesTest, FileIsSealedPrivateAndReadableInXmlToo) {
    openOrFail(prefs);  // the first opening creates the file
    prefs.setString("privacy.hideClientNames", "a clinical secret");
    ASSERT_TRUE(prefs.flushBeforeExit());

    const auto raw = rawFile();
    // The file starts with ten bytes in clear, nine letters and a byte of value 1. The length is
    // given so that exactly these ten are compared.
    EXPECT_EQ(textOf(std::span(raw).first(10)), std::string("REVODUDED\x01", 10));
    EXPECT_EQ(textOf(raw).find("clinical secret"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode must be
    // exactly read and write for the owner.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // Written by some other tool as XML: still read.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>rerurud.profile</key><string>Dr. X</string></dict></plist>";
    // Bypasses VaultPreferences to put hand-made plaintext into the vault file, which a new
    // instance then has to parse.
    ASSERT_TRUE(sealing::writeVaultFile(encoding::asBytes(xml), file));
    VaultPreferences other("other");
    openOrFail(other);
    EXPECT_EQ(other.stringForKey("rerurud.profile"), "Dr. X");
}

TEST_F(VaultPreferencesTest, UnreadableFilesFailTheOpeningAndLeaveTheInstanceClosed) {
    struct Case {
        std::string name;
        std::string plaintext;
        bool invalidStore;
    };
    // The first text fails in parsing and must not be reported as invalidStore. The second parses,
    // but its root is an array, and that is what invalidStore means here.
    const Case cases[] = {
        {"not a property list", "garbage", false},
        {"root is not a dictionary",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>", true},
    };
    for (const auto& [name, plaintext, invalidStore] : cases) {
        ASSERT_TRUE(sealing::writeVaultFile(encoding::asBytes(plaintext), file)) << name;
        auto opened = prefs.open(root, kAccount, plain);
        ASSERT_FALSE(opened) << name;
        EXPECT_EQ(opened.error().is(sealing::VaultError::invalidStore), invalidStore) << name;
        // A failed opening attaches no file, so the same instance can be opened again for the next
        // case.
        EXPECT_FALSE(prefs.state().file) << name;
    }

    // The file still holds the last bad plaintext, yet the answer becomes locked: a missing mount
    // is reported ahead of anything wrong with the content.
    sealing::unmountVault();
    auto locked = prefs.open(root, kAccount, plain);
    ASSERT_FALSE(locked);
    EXPECT_TRUE(locked.error().is(sealing::VaultError::locked));
}

TEST_F(VaultPreferencesTest, ChangesWhileClosedAreRefusedAndEveryChangeNotifies) {
    prefs.setMainExecutor(&main);
    int notices = 0;
    auto connection = prefs.observeChanges([&] { ++notices; });

    // Refused while closed: the value is not kept even in memory, but the failure is remembered
    // and the flush below reports it.
    prefs.setString("privacy.hideClientNames", "yes");
    EXPECT_EQ(prefs.stringForKey("privacy.hideClientNames"), std::nullopt);
    EXPECT_EQ(prefs.state().storedFailure, "Unlock your data to continue.");
    auto flushed = spawn(main, prefs.flushAsync());
    ASSERT_TRUE(main.runUntil([&] { return flushed.isDone(); }));
    ASSERT_FALSE(flushed.value());
    ASSERT_NE(flushed.value().error().fileWriteUnknown(), nullptr);
    EXPECT_EQ(FileWriteUnknown::kCode, 512);
    EXPECT_EQ(flushed.value().error().description(), "Unlock your data to continue.");

    openOrFail(prefs);  // an opening clears the remembered failure
    EXPECT_EQ(prefs.state().storedFailure, std::nullopt);
    // Only this call changes anything, so the revision goes from 0 to 1 and stays there through
    // the next two.
    prefs.setString("a", "1");
    prefs.setString("a", "1");  // the same value again: a notice, no new revision
    prefs.removeObject("missing");
    EXPECT_EQ(prefs.state().revision, 1u);
    // Notices are delivered through the main executor, so it has to run dry before they are
    // counted.
    main.runUntilIdle();
    EXPECT_EQ(notices, 5);  // refusal, opening, three changes
    ASSERT_TRUE(prefs.flushBeforeExit());
}

TEST_F(VaultPreferencesTest, BurstDuringAWriteIsStoredByOneFurtherWrite) {
    openOrFail(prefs);
    // The first opening creates the file, so writes are counted from here and not from zero.
    const auto writesBefore = prefs.state().writeCount;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool first = true;
    prefs.setTestHooks({.afterWrite =
                            [&] {
                                // exchange returns the old value, so only the first write stops
                                // here. A later write must pass, because setting the promise a
                                // second time would throw.
                                if (!std::exchange(first, false)) return;
                                entered.set_value();
                                released.wait();
                            },
                        .afterRead = nullptr});

    prefs.setStoredValue(PropertyValue(-1), "count");
    // Returns only because the write runs on another thread; that thread then waits in the hook
    // until release is set.
    entered.get_future().wait();  // the first write is under way
    // These are revisions 2 to 101, all made while the first write is held. They need one more
    // write together, not a hundred.
    for (int i = 0; i < 100; ++i) prefs.setStoredValue(PropertyValue(i), "count");
    release.set_value();
    ASSERT_TRUE(prefs.flushBeforeExit());

    // One write for -1 and one for the burst. The saved revision is 1 + 100 = 101, and the value
    // is the loop's last, 99.
    EXPECT_EQ(prefs.state().writeCount - writesBefore, 2u);
    EXPECT_FALSE(prefs.hasUnsavedChanges());
    EXPECT_EQ(prefs.state().savedRevision, 101u);
    EXPECT_TRUE(onDisk().at("count") == PropertyValue(99));
}

TEST_F(VaultPreferencesTest, ChangesMadeBeforeALockReappearAtTheNextOpening) {
    openOrFail(prefs);
    prefs.setString("kept", "written");
    ASSERT_TRUE(prefs.flushBeforeExit());
    // Stops the test if an ASSERT inside the helper failed, since there would be no lock-time copy
    // to look for.
    ASSERT_NO_FATAL_FAILURE(lockWithUnsavedChange("late", "preserved"));

    auto reopened = spawn(main, prefs.openAsync(root, std::string(kAccount), plain));
    ASSERT_TRUE(main.runUntil([&] { return reopened.isDone(); }));
    ASSERT_TRUE(reopened.value()) << reopened.value().error().description();
    EXPECT_EQ(prefs.stringForKey("late"), "preserved");
    EXPECT_EQ(prefs.stringForKey("kept"), "written");
    // The opening has written the copy back to the file, so it is no longer held; the next line
    // finds the change on disk.
    EXPECT_FALSE(prefs.state().hasLockTimeCopy(file));
    // get returns a pointer, so [0] is the whole string and not its first letter.
    EXPECT_EQ(onDisk().at("late").get<std::string>()[0], "preserved");
}

TEST_F(VaultPreferencesTest, WrittenBackCopyIsDroppedSoAFailedOpeningBlocksNothing) {
    openOrFail(prefs);
    ASSERT_NO_FATAL_FAILURE(lockWithUnsavedChange("late", "preserved"));

    // A close while the opening reads: the copy is already on disk, the opening is cancelled.
    prefs.setTestHooks({.afterWrite = nullptr, .afterRead = [&] { prefs.close(); }});
    // The afterRead hook closes prefs in the middle of this call, so the opening ends as cancelled
    // and not as a broken file.
    auto cancelled = prefs.open(root, kAccount, plain);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().isCancelled());
    EXPECT_FALSE(prefs.state().file);
    // The copy reached the file before the read that was cut short. Keeping it would make a later
    // opening compare it with a file it no longer matches.
    EXPECT_FALSE(prefs.state().hasLockTimeCopy(file));

    // Without this the hook would close prefs during the next opening as well.
    prefs.setTestHooks({});
    openOrFail(prefs);
    EXPECT_EQ(prefs.stringForKey("late"), "preserved");
}

TEST_F(VaultPreferencesTest, CopyIsNotWrittenOverAFileThatChangedMeanwhile) {
    openOrFail(prefs);
    ASSERT_NO_FATAL_FAILURE(lockWithUnsavedChange("late", "preserved"));
    const std::string other = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
    // A well-formed, empty dictionary, which would open normally on its own. The refusal below
    // therefore comes from the waiting copy no longer fitting the file.
    ASSERT_TRUE(sealing::writeVaultFile(encoding::asBytes(other), file));
    const auto before = rawFile();

    auto opened = prefs.open(root, kAccount, plain);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is(sealing::VaultError::invalidStore));
    // Comparing the sealed bytes shows that the file was not rewritten at all, not even with equal
    // content.
    EXPECT_EQ(rawFile(), before);
}

TEST_F(VaultPreferencesTest, LegacyKeysMoveOnlyWithThisAccountAsAWholeComponent) {
    openOrFail(prefs);
    // Stored first, so that the same key in the legacy defaults below meets a value already in the
    // file.
    prefs.setString("com.varnel.zudovadudod.tiles.account-1", "from the file");
    ASSERT_TRUE(prefs.flushBeforeExit());
    prefs.close();

    struct Case {
        std::string key;
        bool moves;
    };
    // The account must fill a whole part between dots, at the end or further in: account-1.deleted
    // moves, while account-12, xaccount-1 and account-1x stay.
    const Case cases[] = {
        {"com.varnel.zudovadudod.cardLibrary.account-1", true},
        {"DEDO.upNext.ACCOUNT-1", true},                   // letter case is ignored
        {"com.varnel.zudovadudod.tiles.account-1", true},  // removed, but the file's value wins
        {"com.varnel.zudovadudod.card-library.account-1.deleted", true},
        {"com.varnel.zudovadudod.session-tiles.account-1.layout", true},
        {"com.varnel.zudovadudod.account-1", true},
        {"com.varnel.zudovadudod.cardLibrary.account-12", false},  // another account
        {"com.varnel.zudovadudod.session-tiles.account-12.layout", false},
        {"com.varnel.zudovadudod.cardLibrary.xaccount-1", false},
        {"com.varnel.zudovadudod.cardLibrary.account-1x.deleted", false},
        {"other.cardLibrary.account-1", false},  // not one of the two prefixes
    };
    for (const auto& [legacyKey, moves] : cases) plain.setString(legacyKey, "legacy");
    // Bytes and flags are added beside the strings, as a move that handled only text would leave
    // them behind.
    plain.setData("dedo.receipt.account-1", {9, 8});
    plain.setBoolean("dedo.onboarded.account-1", true);

    openOrFail(prefs);
    for (const auto& [legacyKey, moves] : cases) {
        // A key is in exactly one place afterwards: gone from the defaults if it moved, and absent
        // from prefs if it did not.
        EXPECT_EQ(plain.string(legacyKey).has_value(), !moves) << legacyKey;
        EXPECT_EQ(prefs.objectForKey(legacyKey).has_value(), moves) << legacyKey;
    }
    EXPECT_EQ(prefs.stringForKey("com.varnel.zudovadudod.tiles.account-1"), "from the file");
    EXPECT_EQ(prefs.dataForKey("dedo.receipt.account-1"), (PropertyData{9, 8}));
    EXPECT_FALSE(plain.boolean("dedo.onboarded.account-1").has_value());
    EXPECT_EQ(prefs.objectForKey("dedo.onboarded.account-1"), std::optional<PropertyValue>(true)) << "flags move too";
    // No flush comes before this, so the opening itself has stored the moved values. The key keeps
    // its own letter case although the match ignored it.
    EXPECT_TRUE(onDisk().contains("DEDO.upNext.ACCOUNT-1"));
}

TEST_F(VaultPreferencesTest, OpeningMakesAFileOrFolderOpenToOthersOwnerOnly) {
    openOrFail(prefs);
    prefs.setString("kept", "value");
    ASSERT_TRUE(prefs.flushBeforeExit());
    prefs.close();
    // The modes are loosened while prefs is closed, and each round closes it again, so every case
    // goes through a full opening.
    for (const auto& modes : testing::kLooseModeCases) {
        SCOPED_TRACE(::testing::Message() << std::oct << modes.file << " in " << modes.folder);
        ASSERT_TRUE(files::setMode(file, modes.file));
        ASSERT_TRUE(files::setMode(root, modes.folder));
        openOrFail(prefs);
        EXPECT_EQ(prefs.stringForKey("kept"), "value");
        EXPECT_EQ(testing::permissionsOf(file), modes.fileAfter);
        EXPECT_EQ(testing::permissionsOf(root), modes.folderAfter);
        prefs.close();
    }
}

// ---- Across processes ------------------------------------------------------------------------------

// Starts the writer program with its standard output on a pipe; returns the child and the
// pipe's reading end. A program of its own, not a fork: a forked copy of a process with threads
// may hang on a lock another thread held.
std::pair<pid_t, int> startWriter(const fs::path& root, const fs::path& keyFile, const char* mode) {
    // If the pipe or the fork fails, the child is returned as -1, which callers check before they
    // wait for it or signal it.
    int ends[2];
    if (::pipe(ends) != 0) return {-1, -1};
    const pid_t child = ::fork();
    // The child only redirects its output and becomes the writer. Should that fail, it leaves with
    // 127 through _exit, which skips the exit handlers inherited from the test process.
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        ::execl(RIZI_PREFERENCES_WRITER, RIZI_PREFERENCES_WRITER, root.c_str(), std::string(kAccount).c_str(),
                keyFile.c_str(), mode, nullptr);
        ::_exit(127);
    }
    ::close(ends[1]);
    // The parent has closed its own writing end by now; while that stayed open, readLines would
    // never see the pipe end after the child's death.
    return {child, ends[0]};
}

// Reads until `lines` newlines have arrived; false at the end of the pipe.
bool readLines(int fd, int lines) {
    // Reading byte by byte takes nothing beyond the last newline asked for.
    char byte = 0;
    while (lines > 0) {
        const ssize_t got = ::read(fd, &byte, 1);
        // A signal that interrupts the read is no end of the pipe, so the read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        if (byte == '\n') --lines;
    }
    return true;
}

// Hands the fixture's key to the writer program, so that files sealed there can be opened here.
// Callers put it in the temporary folder, outside the vault's root.
fs::path writeKeyFile(const fs::path& folder, const crypto::SymmetricKey& key) {
    const auto path = folder / "key";
    EXPECT_TRUE(files::atomicReplace(path, key.bytes()));
    return path;
}

TEST_F(VaultPreferencesTest, KillDuringWritesLeavesTheWholeOldOrNewFile) {
    auto [child, fd] = startWriter(root, writeKeyFile(dir.path(), key), "loop");
    ASSERT_GT(child, 0);
    // The result is kept and checked only after the kill and the wait, so that a failed check
    // cannot leave the child running.
    const bool sawWrites = readLines(fd, 5);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fd);
    ASSERT_TRUE(sawWrites);
    // The child must have died from the signal; one that had ended by itself would prove nothing
    // about an interrupted write.
    ASSERT_TRUE(WIFSIGNALED(status));

    // The opening must succeed first: a file cut off halfway could not be unsealed and parsed.
    openOrFail(prefs);
    // One whole write: "<count>:" and 1,000 + count letters.
    const auto payload = prefs.stringForKey("payload");
    ASSERT_TRUE(payload);
    const auto colon = payload->find(':');
    ASSERT_NE(colon, std::string::npos);
    const auto count = std::stoll(payload->substr(0, colon));
    EXPECT_GE(count, 4);
    // The length depends on the count, so parts of two writes would not fit together. For count 7
    // the text is "7:" and 1,007 letters: 1,009 in all, less 1 for the colon's position and 1 for
    // the colon.
    EXPECT_EQ(payload->size() - colon - 1, 1'000u + static_cast<std::size_t>(count));
}

TEST_F(VaultPreferencesTest, FlushBeforeExitStoresChangesOfAProcessThatEndsAtOnce) {
    auto [child, fd] = startWriter(root, writeKeyFile(dir.path(), key), "once");
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    // Zero also rules out the 127 that startWriter's child returns when the program could not be
    // started.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The writer is gone, so the value can only have come from the file it left.
    EXPECT_EQ(onDisk().at("rerurud.profile").get<std::string>()[0], "last words");
}

}  // namespace
}  // namespace rizi::vault
