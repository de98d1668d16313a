/*
 * Checks where an account's files live, how data from the single-user layout passes to the first
 * account, and how an account is removed again. The fixture keeps all its folders under a
 * temporary directory and passes them, with an in-memory defaults store, into the static
 * AccountStoragePaths functions. Migration leaves two records: an owner key in the defaults, and a
 * marker file in each account's root. The current account and the cover image store are shared by
 * the whole process, so the fixture resets them after each test.
 */
#include "store/account_storage_paths.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/folder_cover_image_store.hpp"
#include "support/temp_dir.hpp"

namespace rizi::store {
namespace {

namespace fs = std::filesystem;

// The form the layout uses for a UUID account: upper case with hyphens. Tests also pass the
// lower-case spelling and expect it to reach the same folder.
constexpr const char* kAccount = "8F2C1E4A-3B7D-4C6E-9A1F-2D3E4F5A6B7C";
constexpr const char* kOtherAccount = "0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5";

// Creates the parent folders first, as a stream cannot. The temporary stream closes at the end of
// the statement, so the text is on disk before the next check reads it.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as empty text, so comparing the result with non-empty text also shows that
// the file exists.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lstat looks at a link itself and not at its target. The mask drops the file type and keeps the
// permission bits, so results compare directly with 0600 or 0700.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Each test gets its own temporary folders and its own empty defaults, so migrations and deletions
// in one test cannot reach another.
class AccountStorageTest : public ::testing::Test {
protected:
    // Both resets are needed: clearing the current account does not clear the cover store's
    // directory, which would go on pointing into a temporary folder that is gone.
    void TearDown() override {
        AccountStoragePaths::setCurrent(std::nullopt);
        store::FolderCoverImageStore::shared().setDirectory(std::nullopt);
    }

    // Only computes the layout and makes no account folder, so a test can ask for an account's
    // paths after a deletion and still check that its root is gone.
    [[nodiscard]] AccountStoragePaths paths(const char* account) const {
        auto made = AccountStoragePaths::make(account, directories);
        EXPECT_TRUE(made) << made.error().description();
        return *made;
    }

    // The single-user layout as an older version left it.
    void seedSingleUserData() {
        // Every file gets its own text, so a test can tell which file arrived where. The nested
        // recording makes the move go below the top folder.
        writeFile(support / "DedoRerurud.store", "store");
        writeFile(support / "DedoRerurud.store-wal", "wal");
        writeFile(support / "DedoRerurud.store-shm", "shm");
        writeFile(documents / "recordings" / "a.m4a", "audio a");
        writeFile(documents / "recordings" / "sub" / "b.m4a", "audio b");
        writeFile(support / "FolderCovers" / "cover.png", "cover");
        // Chat history is the one piece of the old data that lives in the defaults and not in a
        // file; migration turns it into the account's chat file.
        defaults.setData(std::string("dedo.app-chat.") + kAccount, bytes("[chat]"));
    }

    // The order of these members matters: they are initialised as declared, so `support` and
    // `documents` need `temp` first, and `directories` needs both of them. On destruction `temp`
    // goes last.
    rizi::testing::TempDir temp;
    fs::path support = temp / "support" / "Rizi Divirur";
    fs::path documents = temp / "Documents";
    UserDirectories directories{support, documents};
    InMemoryUserDefaults defaults;
};

TEST(AccountStoragePaths, ValidatesAccountIdentifiers) {
    // White space around the id is trimmed, and a hyphenated UUID becomes upper case, so both
    // spellings share one folder. Other ids keep their letter case. As the id becomes a folder
    // name, anything that is empty, is a dot name, holds a slash, backslash, control or invisible
    // character, or is not UTF-8 gives nothing. Dots inside a longer name are fine. The explicit
    // length of 3 keeps the zero byte, where a plain literal would end.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"  alice\n", "alice"},
        {"8f2c1e4a-3b7d-4c6e-9a1f-2d3e4f5a6b7c", "8F2C1E4A-3B7D-4C6E-9A1F-2D3E4F5A6B7C"},
        {" 8F2C1E4A-3B7D-4C6E-9A1F-2D3E4F5A6B7C\t", "8F2C1E4A-3B7D-4C6E-9A1F-2D3E4F5A6B7C"},
        {"8f2c1e4a3b7d4c6e9a1f2d3e4f5a6b7c", "8f2c1e4a3b7d4c6e9a1f2d3e4f5a6b7c"},  // not a UUID: unchanged
        {"user..name", "user..name"},
        {"", std::nullopt},
        {" \n ", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {" .. ", std::nullopt},
        {"a/b", std::nullopt},
        {"a\\b", std::nullopt},
        {"a\tb", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"a\x7f", std::nullopt},
        {"a\u200Bb", std::nullopt},  // invisible format character
        {"a\xff", std::nullopt},     // not UTF-8
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(AccountStoragePaths::validatedAccountID(input), expected) << "input: " << input;
    }
}

TEST(AccountStoragePaths, ErrorsCarryTheirSentences) {
    using E = AccountLocalStoreError;
    EXPECT_EQ(E::migrationFailed("disk full").description(), "Could not migrate local account data: disk full");
    EXPECT_EQ(E::deletionFailed("busy").description(), "Could not remove local account data: busy");
    EXPECT_EQ(E::protectionFailed("denied").description(), "Could not protect local account data: denied");
    EXPECT_EQ(E::invalidAccountID().description(), "The account identifier is invalid.");
    // Both the kind and the detail count for equality: the first pair differs only in kind, the
    // second only in its text.
    EXPECT_NE(E::migrationFailed("x"), E::deletionFailed("x"));
    EXPECT_NE(E::migrationFailed("x"), E::migrationFailed("y"));
}

TEST(AccountStoragePaths, ReadsXdgDirectories) {
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<std::pair<std::string, std::string>> expected;  // support, documents
    };
    // XDG variables are used only when they hold an absolute path. A relative XDG_DATA_HOME and an
    // empty XDG_DOCUMENTS_DIR both fall back to the defaults below HOME, and without an absolute
    // HOME there is no result for these cases.
    const std::vector<Case> cases = {
        {{{"HOME", "/home/u"}}, {{"/home/u/.local/share/Rizi Divirur", "/home/u/Documents"}}},
        {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}, {"XDG_DOCUMENTS_DIR", "/docs"}},
         {{"/data/Rizi Divirur", "/docs"}}},
        {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "relative"}, {"XDG_DOCUMENTS_DIR", ""}},
         {{"/home/u/.local/share/Rizi Divirur", "/home/u/Documents"}}},
        {{}, std::nullopt},
        {{{"HOME", "relative"}}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        // The lookup is passed in, so each case brings its own variables and the real environment
        // of the test process is neither read nor changed.
        auto found = UserDirectories::fromEnvironment([&](std::string_view name) -> std::optional<std::string> {
            const auto it = testCase.variables.find(std::string(name));
            return it == testCase.variables.end() ? std::nullopt : std::optional(it->second);
        });
        // Both must agree before either is read: the checks below use the expected value whenever
        // a result was found.
        ASSERT_EQ(found.hasValue(), testCase.expected.has_value());
        if (found) {
            EXPECT_EQ(found->applicationSupport(), testCase.expected->first);
            EXPECT_EQ(found->documents(), testCase.expected->second);
        }
    }
}

TEST(AccountStoragePaths, ProcessOverrideReplacesTheEnvironment) {
    const UserDirectories fake{"/nowhere/support", "/nowhere/docs"};
    UserDirectories::setProcessOverride(fake);
    auto standard = UserDirectories::standard();
    // The override holds for the whole process, so it is cleared before the first assertion. A
    // failed ASSERT leaves the test at once and would otherwise leave the false folders in place
    // for later tests.
    UserDirectories::setProcessOverride(std::nullopt);
    ASSERT_TRUE(standard);
    EXPECT_EQ(*standard, fake);
}

TEST_F(AccountStorageTest, ComputesTheLayoutAndCreatesNothingButSupport) {
    // The lower-case id must lead to the folder with the upper-case name.
    auto lower = AccountStoragePaths::make("8f2c1e4a-3b7d-4c6e-9a1f-2d3e4f5a6b7c", directories);
    ASSERT_TRUE(lower);
    const fs::path root = support / "ViviRudadavEzuzivir" / kAccount;
    EXPECT_EQ(*lower, (AccountStoragePaths{kAccount, root, root / "DedoRerurud.store", root / "recordings",
                                           root / "FolderCovers", root / "app-chat.json", root / "Caches"}));
    // make does create the application support folder, but nothing for the account below it. That
    // is left to prepareDirectories.
    EXPECT_TRUE(fs::is_directory(support));
    EXPECT_FALSE(fs::exists(support / "ViviRudadavEzuzivir"));

    auto invalid = AccountStoragePaths::make("../x", directories);
    ASSERT_FALSE(invalid);
    // layoutError gives null when the error is of another sort, so the pointer is checked before
    // it is read.
    ASSERT_NE(invalid.error().layoutError(), nullptr);
    EXPECT_EQ(*invalid.error().layoutError(), AccountLocalStoreError::invalidAccountID());
}

TEST_F(AccountStorageTest, AFolderPathPastTheStoresLimitIsRefusedBeforeAnythingIsMade) {
    // Each name within the file system's own limit, the whole past what the store can open.
    const fs::path deep = temp / std::string(200, 'a') / std::string(200, 'b') / std::string(150, 'c');
    const UserDirectories far{deep / "Rizi Divirur", deep / "Documents"};
    // Both entry points must refuse on their own, as callers may start with either.
    for (const auto& made :
         {AccountStoragePaths::make(kAccount, far), AccountStoragePaths::prepareDirectories(kAccount, far)}) {
        ASSERT_FALSE(made);
        ASSERT_NE(made.error().layoutError(), nullptr);
        EXPECT_EQ(*made.error().layoutError(), AccountLocalStoreError::pathTooLong());
        EXPECT_EQ(made.error().description(),
                  "The folder for this account's data has a path too long for the notebook (at most 440 bytes); "
                  "choose a data folder with a shorter path.");
    }
    // make normally creates the support folder, so the length has to be checked before that step.
    // Looking at the topmost of the three folders is enough, since none below it can exist without
    // it.
    EXPECT_FALSE(fs::exists(temp / std::string(200, 'a'))) << "nothing of the layout is begun";
}

TEST_F(AccountStorageTest, PreparesDirectoriesWithOwnerOnlyModes) {
    const auto expected = paths(kAccount);
    fs::create_directories(expected.recordingsDirectory);
    // Preparing has to tighten a folder that already exists as well as those it creates, or
    // recordings would stay open to other users of the machine.
    fs::permissions(expected.recordingsDirectory, fs::perms::all);  // an older run left it open

    auto prepared = AccountStoragePaths::prepareDirectories(kAccount, directories);
    ASSERT_TRUE(prepared) << prepared.error().description();
    EXPECT_EQ(*prepared, expected);
    for (const auto& directory : {expected.rootDirectory, expected.recordingsDirectory, expected.coverImagesDirectory,
                                  expected.cacheDirectory}) {
        EXPECT_EQ(modeOf(directory), 0700) << directory;
    }
    // Preparing makes folders only. An empty store or chat file left here would also count as
    // already in place and stop migration from moving the old one in.
    EXPECT_FALSE(fs::exists(expected.appChatHistoryPath));
    EXPECT_FALSE(fs::exists(expected.storePath));
}

TEST_F(AccountStorageTest, ProtectionSetsModesAndLeavesLinksAndMissingItems) {
    writeFile(temp / "file", "x");
    fs::permissions(temp / "file", fs::perms::all);
    writeFile(temp / "outside", "x");
    fs::permissions(temp / "outside", fs::perms::all);
    // Changing permissions through a link would change its target. The link must therefore be
    // skipped, which the last check shows by finding `outside` still at 0777.
    fs::create_symlink(temp / "outside", temp / "link");

    EXPECT_TRUE(AccountStoragePaths::applyProtection(temp / "file"));
    EXPECT_TRUE(AccountStoragePaths::applyProtection(temp / "link"));
    // A missing item counts as success, so callers need not check first which files exist.
    EXPECT_TRUE(AccountStoragePaths::applyProtection(temp / "missing"));
    EXPECT_EQ(modeOf(temp / "file"), 0600);
    EXPECT_EQ(modeOf(temp / "outside"), 0777);
}

TEST_F(AccountStorageTest, FirstAccountTakesTheSingleUserDataOnce) {
    seedSingleUserData();
    const auto first = paths(kAccount);

    auto moved = AccountStoragePaths::migrateLegacyData(kAccount, directories, defaults);
    ASSERT_TRUE(moved) << moved.error().description();
    // The store moves together with its -wal and -shm files. Without them, changes that are still
    // only in the log would be left behind.
    EXPECT_EQ(readFile(first.storePath), "store");
    EXPECT_EQ(readFile(first.storePath.string() + "-wal"), "wal");
    EXPECT_EQ(readFile(first.storePath.string() + "-shm"), "shm");
    EXPECT_FALSE(fs::exists(support / "DedoRerurud.store"));
    EXPECT_FALSE(fs::exists(support / "DedoRerurud.store-wal"));
    EXPECT_EQ(readFile(first.recordingsDirectory / "a.m4a"), "audio a");
    EXPECT_EQ(readFile(first.recordingsDirectory / "sub" / "b.m4a"), "audio b");
    EXPECT_EQ(readFile(first.coverImagesDirectory / "cover.png"), "cover");
    // Once everything in them has moved, the old folders go too; compare the move further down,
    // where a file that stays keeps its folder.
    EXPECT_FALSE(fs::exists(documents / "recordings"));
    EXPECT_FALSE(fs::exists(support / "FolderCovers"));
    EXPECT_EQ(readFile(first.appChatHistoryPath), "[chat]");
    // The history now exists only in the account's file; the old key is gone.
    EXPECT_FALSE(defaults.data(std::string("dedo.app-chat.") + kAccount));
    // The owner is kept in the defaults, outside any account's folder, so a second account's
    // migration can see that the old data is already taken.
    EXPECT_EQ(defaults.string("dedo.legacyLocalDataOwner"), kAccount);
    EXPECT_TRUE(fs::exists(first.rootDirectory / ".legacy-migrated-v1"));
    EXPECT_EQ(modeOf(first.rootDirectory / ".legacy-migrated-v1"), 0600);
    EXPECT_EQ(modeOf(first.storePath), 0600);
    EXPECT_EQ(modeOf(first.appChatHistoryPath), 0600);
    // Protection reaches the moved items below the top folder: folders get 0700 and files 0600.
    EXPECT_EQ(modeOf(first.recordingsDirectory / "sub"), 0700);
    EXPECT_EQ(modeOf(first.recordingsDirectory / "sub" / "b.m4a"), 0600);

    // Single-user data that shows up later is not taken: the decision is made once.
    writeFile(documents / "recordings" / "late.m4a", "late");
    ASSERT_TRUE(AccountStoragePaths::migrateLegacyData(kAccount, directories, defaults));
    EXPECT_TRUE(fs::exists(documents / "recordings" / "late.m4a"));
    EXPECT_FALSE(fs::exists(first.recordingsDirectory / "late.m4a"));

    // A second account gets only the marker.
    const auto second = paths(kOtherAccount);
    // `late.m4a` still lies in the old folder, so there is something to take. The second account
    // leaves it because the data already has an owner, and that owner stays the same.
    ASSERT_TRUE(AccountStoragePaths::migrateLegacyData(kOtherAccount, directories, defaults));
    EXPECT_TRUE(fs::exists(second.rootDirectory / ".legacy-migrated-v1"));
    EXPECT_EQ(modeOf(second.rootDirectory / ".legacy-migrated-v1"), 0600);
    EXPECT_FALSE(fs::exists(second.recordingsDirectory / "late.m4a"));
    EXPECT_FALSE(fs::exists(second.storePath));
    EXPECT_EQ(defaults.string("dedo.legacyLocalDataOwner"), kAccount);
}

TEST_F(AccountStorageTest, WithoutSingleUserDataTheFirstAccountStillBecomesOwner) {
    ASSERT_TRUE(AccountStoragePaths::migrateLegacyData("alice", directories, defaults));
    // Ownership is settled even with nothing to move. Otherwise `bob`, who comes next, would
    // become the owner and could take single-user data that turned up later.
    EXPECT_EQ(defaults.string("dedo.legacyLocalDataOwner"), "alice");
    EXPECT_TRUE(fs::exists(paths("alice").rootDirectory / ".legacy-migrated-v1"));
    EXPECT_FALSE(fs::exists(paths("alice").storePath));

    ASSERT_TRUE(AccountStoragePaths::migrateLegacyData("bob", directories, defaults));
    EXPECT_EQ(defaults.string("dedo.legacyLocalDataOwner"), "alice");
    EXPECT_TRUE(fs::exists(paths("bob").rootDirectory / ".legacy-migrated-v1"));
}

TEST_F(AccountStorageTest, MoveLeavesWhatIsAlreadyInPlace) {
    seedSingleUserData();
    // Replaces the seeded key with one in the lower-case spelling of the same account, so the
    // history can only be found by trying that spelling too.
    defaults.remove(std::string("dedo.app-chat.") + kAccount);
    defaults.setData(std::string("dedo.app-chat.") + "8f2c1e4a-3b7d-4c6e-9a1f-2d3e4f5a6b7c", bytes("[lower]"));
    const auto account = paths(kAccount);
    // These files take the names that the old store and one of the old recordings would move to.
    writeFile(account.storePath, "mine");
    writeFile(account.recordingsDirectory / "a.m4a", "mine");

    ASSERT_TRUE(AccountStoragePaths::migrateLegacyData(kAccount, directories, defaults));
    EXPECT_EQ(readFile(account.storePath), "mine");
    // The store and its side files move as a set or not at all. With the store's name taken, the
    // old log stays behind too; beside the account's own store it would belong to a different
    // database.
    EXPECT_EQ(readFile(support / "DedoRerurud.store"), "store");
    EXPECT_EQ(readFile(support / "DedoRerurud.store-wal"), "wal");
    EXPECT_FALSE(fs::exists(account.storePath.string() + "-wal"));
    EXPECT_EQ(readFile(account.recordingsDirectory / "a.m4a"), "mine");
    EXPECT_EQ(readFile(documents / "recordings" / "a.m4a"), "audio a");  // name taken: stays, folder stays
    // Recordings are decided file by file: `a.m4a` stays because its name is taken, while
    // `sub/b.m4a` still moves.
    EXPECT_EQ(readFile(account.recordingsDirectory / "sub" / "b.m4a"), "audio b");
    EXPECT_EQ(readFile(account.appChatHistoryPath), "[lower]");  // found under the lower-cased key
}

TEST_F(AccountStorageTest, ChatHistoryIsNotReplacedAndItsKeyStays) {
    const auto account = paths(kAccount);
    writeFile(account.appChatHistoryPath, "current");
    defaults.setData(std::string("dedo.app-chat.") + kAccount, bytes("[old]"));

    // An existing chat file is no error. The call succeeds, leaves the file alone and keeps the
    // old key, so the older history isn't lost without having been written anywhere.
    ASSERT_TRUE(AccountStoragePaths::migrateAppChatHistory(kAccount, account.appChatHistoryPath, defaults));
    EXPECT_EQ(readFile(account.appChatHistoryPath), "current");
    EXPECT_TRUE(defaults.data(std::string("dedo.app-chat.") + kAccount));
}

TEST_F(AccountStorageTest, FailedMoveIsWrappedAndRepeatsNextTime) {
    seedSingleUserData();
    fs::remove_all(support / "FolderCovers");
    // A plain file where a folder is expected makes the listing fail partway, after the store has
    // already moved.
    writeFile(support / "FolderCovers", "not a folder");  // cannot be listed

    auto moved = AccountStoragePaths::migrateLegacyData(kAccount, directories, defaults);
    ASSERT_FALSE(moved);
    const auto* error = moved.error().layoutError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, AccountLocalStoreError::Kind::migrationFailed);
    // The cause is kept inside the migration error, so the description holds both the general
    // sentence and the step that failed.
    EXPECT_TRUE(moved.error().description().starts_with("Could not migrate local account data: Could not list"))
        << moved.error().description();
    const auto account = paths(kAccount);
    EXPECT_EQ(readFile(account.storePath), "store");  // what moved stays moved
    // Neither the owner nor the marker is recorded after a failure. Both would say that the work
    // is done, and the next start would then skip what is still to be moved.
    EXPECT_FALSE(defaults.string("dedo.legacyLocalDataOwner"));
    EXPECT_FALSE(fs::exists(account.rootDirectory / ".legacy-migrated-v1"));

    fs::remove(support / "FolderCovers");
    // The second run finds the store already moved and its old place empty, and goes on with the
    // rest. Repeating a migration is therefore no problem for the parts that had succeeded.
    ASSERT_TRUE(AccountStoragePaths::migrateLegacyData(kAccount, directories, defaults));
    EXPECT_EQ(readFile(account.storePath), "store");
    EXPECT_EQ(readFile(account.appChatHistoryPath), "[chat]");
    EXPECT_EQ(defaults.string("dedo.legacyLocalDataOwner"), kAccount);
}

TEST_F(AccountStorageTest, DeletionRemovesExactlyTheAccountsFilesAndKeys) {
    ASSERT_TRUE(AccountStoragePaths::prepareDirectories(kAccount, directories));
    ASSERT_TRUE(AccountStoragePaths::prepareDirectories(kOtherAccount, directories));
    writeFile(paths(kAccount).recordingsDirectory / "r.m4a", "x");
    writeFile(paths(kOtherAccount).recordingsDirectory / "r.m4a", "y");
    // Deletion is called with this spelling although the folders were prepared with the upper-case
    // one; both have to reach the same root and the same keys.
    const std::string lower = "8f2c1e4a-3b7d-4c6e-9a1f-2d3e4f5a6b7c";
    // The account's keys are a known prefix followed by its id, two of them with a fixed ending:
    // `.deleted` for the card library and `.board` for the session tiles. Letter case is ignored
    // in the prefix as well as in the id.
    const std::vector<std::string> removed = {
        "dedo.app-chat." + lower,
        "com.varnel.zudovadudod.session-tile-defaults." + lower,
        "com.varnel.zudovadudod.session-prompts." + lower,
        "com.varnel.zudovadudod.card-library." + lower,
        "com.varnel.zudovadudod.card-library." + lower + ".deleted",
        "com.varnel.zudovadudod.fact-prompt." + lower,
        "COM.varnel.zudovadudod.transcript-retention." + std::string(kAccount),  // letter case differs
        "com.varnel.zudovadudod.session-tiles." + lower + ".board",
    };
    // Near misses that must survive: an ending that isn't known, session tiles without `.board`,
    // another account's id, and the owner key, which names no account. Matching on the account's
    // id anywhere in a key, or on the start of a key alone, would remove too much.
    const std::vector<std::string> kept = {
        "com.varnel.zudovadudod.card-library." + lower + ".other",
        "com.varnel.zudovadudod.session-tiles." + lower,
        "com.varnel.zudovadudod.fact-prompt." + std::string(kOtherAccount),
        "dedo.legacyLocalDataOwner",
    };
    for (const auto& key : removed) defaults.setString(key, "v");
    for (const auto& key : kept) defaults.setString(key, "v");
    std::vector<fs::path> discarded;

    // Removing the store's entry is left to a callback, so the test can record the path it is
    // given. Returning an empty Result means success.
    auto deleted = AccountStoragePaths::deleteLocalData(lower, directories, defaults,
                                                        [&](const fs::path& storeFile) -> Result<void, std::string> {
                                                            discarded.push_back(storeFile);
                                                            return {};
                                                        });
    ASSERT_TRUE(deleted) << deleted.error().description();
    EXPECT_FALSE(fs::exists(paths(kAccount).rootDirectory));
    EXPECT_EQ(readFile(paths(kOtherAccount).recordingsDirectory / "r.m4a"), "y");
    // The callback is called once, with `clinical.vault` in the account's root and not with
    // storePath. It is called although this test writes no such file.
    EXPECT_EQ(discarded, std::vector<fs::path>{paths(kAccount).rootDirectory / "clinical.vault"});
    // Both lists are sorted, so the order in which the defaults return their keys doesn't matter.
    // Comparing them whole catches a key wrongly kept as well as one wrongly removed.
    auto remaining = defaults.keys();
    std::sort(remaining.begin(), remaining.end());
    auto expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(remaining, expected);

    // No root left: the entry is still discarded and the keys still go.
    defaults.setString("dedo.app-chat." + lower, "again");
    ASSERT_TRUE(AccountStoragePaths::deleteLocalData(kAccount, directories, defaults,
                                                     [&](const fs::path& storeFile) -> Result<void, std::string> {
                                                         discarded.push_back(storeFile);
                                                         return {};
                                                     }));
    // One call from each deletion: the missing root did not skip the callback.
    EXPECT_EQ(discarded.size(), 2u);
    EXPECT_FALSE(defaults.string("dedo.app-chat." + lower));
}

TEST_F(AccountStorageTest, FailedDeletionKeepsTheKeys) {
    ASSERT_TRUE(AccountStoragePaths::prepareDirectories(kAccount, directories));
    defaults.setString(std::string("com.varnel.zudovadudod.fact-prompt.") + "8f2c1e4a-3b7d-4c6e-9a1f-2d3e4f5a6b7c",
                       "v");

    // The callback's failure ends the deletion, and its text becomes the detail of the
    // deletionFailed error.
    auto deleted = AccountStoragePaths::deleteLocalData(
        kAccount, directories, defaults,
        [](const fs::path&) -> Result<void, std::string> { return fail(std::string("entry locked")); });
    ASSERT_FALSE(deleted);
    ASSERT_NE(deleted.error().layoutError(), nullptr);
    EXPECT_EQ(*deleted.error().layoutError(), AccountLocalStoreError::deletionFailed("entry locked"));
    // The keys go last, so a failed deletion leaves them for the next attempt.
    EXPECT_EQ(defaults.keys().size(), 1u);

    // An id of `..` would point outside the accounts' folder, so it is refused even though the
    // callback here would succeed.
    auto invalid = AccountStoragePaths::deleteLocalData(
        "..", directories, defaults, [](const fs::path&) -> Result<void, std::string> { return {}; });
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().description(), "The account identifier is invalid.");
}

TEST_F(AccountStorageTest, CurrentPathsDecideTheRecordingsDirectory) {
    // With no current account, recordings belong in the single-user folder.
    EXPECT_EQ(AccountStoragePaths::currentRecordingsDirectory(directories), documents / "recordings");
    const auto account = paths(kAccount);

    AccountStoragePaths::setCurrent(account);
    EXPECT_EQ(AccountStoragePaths::current(), account);
    EXPECT_EQ(AccountStoragePaths::currentRecordingsDirectory(directories), account.recordingsDirectory);
    // Setting the current account also points the shared cover store at that account's folder, so
    // callers need no second step.
    EXPECT_EQ(store::FolderCoverImageStore::shared().directory(), account.coverImagesDirectory);

    AccountStoragePaths::setCurrent(std::nullopt);
    EXPECT_FALSE(AccountStoragePaths::current());
    EXPECT_EQ(AccountStoragePaths::currentRecordingsDirectory(directories), documents / "recordings");
    // Clearing the current account moves recordings back to the single-user folder but leaves the
    // cover store where it was. Code that needs the covers reset has to do so itself, as TearDown
    // does.
    EXPECT_EQ(store::FolderCoverImageStore::shared().directory(), account.coverImagesDirectory);

    // Unlike currentRecordingsDirectory, which only names the folder, this call creates it, open
    // to its owner alone.
    auto ensured = AccountStoragePaths::ensureRecordingsDirectory(directories);
    ASSERT_TRUE(ensured) << ensured.error().description();
    EXPECT_EQ(*ensured, documents / "recordings");
    EXPECT_EQ(modeOf(documents / "recordings"), 0700);
}

TEST_F(AccountStorageTest, RecordingLocationsStayInsideRecordings) {
    const fs::path recordings = documents / "recordings";
    // Only the last part of a stored name is used, so `../../escape.m4a` becomes `escape.m4a`
    // inside the recordings folder, and a trailing slash is ignored. Names whose last part is `.`
    // or `..`, or that have no part at all, give no path. A zero byte is refused too, as the
    // system would end the path there; the lengths 3 and 7 keep it in the test strings.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"take.m4a", "take.m4a"},
        {"/etc/passwd", "passwd"},
        {"../../escape.m4a", "escape.m4a"},
        {"old/dir/take.m4a/", "take.m4a"},
        {"a\\b.m4a", "a\\b.m4a"},  // only "/" separates; the backslash is part of the name
        {"..\\x", "..\\x"},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"dir/..", std::nullopt},
        {"dir/.", std::nullopt},
        {"///", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {std::string("dir/a\0b", 7), std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        // The view points into the case's own string, which outlives the call. An absent name is
        // passed on as absent and not as empty text.
        const auto location = AccountStoragePaths::recordingPath(
            name ? std::optional<std::string_view>(*name) : std::nullopt, directories);
        const auto shown = name.value_or("<none>");
        if (!expected) {
            EXPECT_FALSE(location) << shown;
            continue;
        }
        ASSERT_TRUE(location) << shown;
        EXPECT_EQ(*location, recordings / *expected) << shown;
        // The file must lie directly in the recordings folder, never in a folder below it.
        EXPECT_EQ(location->parent_path(), recordings) << shown;
    }
}

}  // namespace
}  // namespace rizi::store
