/*
 * Checks which files of a notebook folder belong in a backup, how a change to them is noticed and
 * whether they open under the account's key. The path rule is tested on strings alone. The other
 * tests work on real files: SetUp writes a database and three sealed files anew for each test,
 * which then adds, links, moves or overwrites some and asks again. Within a test the order
 * matters, because later steps build on the folder as earlier ones left it.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "backup/notebook_archive.hpp"
#include "backup_fixture.hpp"

namespace rizi::backup {
namespace {

using testing::BackupTest;
namespace fs = std::filesystem;

TEST(BackupSourceTest, OnlyTheNotebookFilesAndOneLevelOfCoversAndPhotosAreAllowed) {
    struct Case {
        const char* path;
        bool allowed;
    };
    // The text of the path is judged, not the file it leads to: "./clinical.vault" and
    // "FolderCovers/../clinical.vault" both resolve to an allowed file and are still refused.
    // Below the two folders exactly one non-empty name may follow.
    const Case cases[] = {
        {"clinical.vault", true},          {"preferences.vault", true},
        {"app-chat.json", true},           {"insight-templates.json", true},
        {"FolderCovers/cover.jpg", true},  {"ChatPhotos/photo.heic", true},
        {"FolderCovers/", false},          {"FolderCovers", false},
        {"FolderCovers/a/b.jpg", false},   {"FolderCovers/../clinical.vault", false},
        {"/clinical.vault", false},        {"./clinical.vault", false},
        {"FolderCovers/a\\b.jpg", false},  {"FolderCovers//cover.jpg", false},
        {"recordings/session.m4a", false}, {"DedoRerurud.store", false},
        {".notebook-backup.json", false},  {"clinical.vault-journal", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NotebookArchive::isAllowedPath(c.path), c.allowed) << c.path;
}

// Gives each test a small complete notebook: the record database, one top-level file and one file
// in each of the two folders. The listing is read from disk again at every call, so a test can
// change the folder between two calls.
class BackupSourceFilesTest : public BackupTest {
protected:
    void SetUp() override {
        makeDatabase(10);
        writeSealed("preferences.vault", "prefs");
        writeSealed("FolderCovers/cover.jpg", "cover");
        writeSealed("ChatPhotos/photo.heic", "photo");
    }
    BackupResult<std::vector<std::string>> listed() { return NotebookArchive::sourceFiles(root); }
};

TEST_F(BackupSourceFilesTest, ListsTheNotebookFilesAndNothingElse) {
    // Around them: hidden entries, which are never looked into, deeper files, other folders,
    // a link outside the allowed paths and a folder named like a notebook file.
    fs::create_directories(root / ".backup-outbox/clinical.vault");
    fs::create_directories(root / ".hidden");
    std::ofstream(root / ".hidden/clinical.vault") << "x";
    std::ofstream(root / ".notebook-backup.json") << "{}";
    fs::create_directories(root / "FolderCovers/deeper");
    std::ofstream(root / "FolderCovers/deeper/inner.jpg") << "x";
    std::ofstream(root / "FolderCovers/.hidden.jpg") << "x";
    fs::create_directories(root / "recordings");
    std::ofstream(root / "recordings/session.m4a") << "x";
    fs::create_directories(root / "app-chat.json");
    // The link leads to a genuine notebook file, but its own name is not an allowed path, so it is
    // passed over and does not fail the listing.
    fs::create_symlink(root / "preferences.vault", root / "notes.txt");

    auto files = listed();
    ASSERT_TRUE(files) << files.error().description();
    // The order is part of the result: names are sorted by byte, which puts capitals before small
    // letters.
    EXPECT_EQ(*files, (std::vector<std::string>{"ChatPhotos/photo.heic", "FolderCovers/cover.jpg", "clinical.vault",
                                                "preferences.vault"}));
}

TEST_F(BackupSourceFilesTest, ALinkWhereANotebookFileBelongsOrNoDatabaseFailsTheListing) {
    // The target is a proper notebook file inside the same root, so being a link is the sole
    // reason for the refusal.
    fs::create_symlink(root / "preferences.vault", root / "FolderCovers/linked.jpg");
    EXPECT_TRUE(listed().error().is(sealing::VaultError::invalidStore)) << "a link among the covers";
    // Undone before the next step, or the listing would go on failing for this link and prove
    // nothing about the next one.
    fs::remove(root / "FolderCovers/linked.jpg");

    fs::rename(root / "preferences.vault", folder / "elsewhere");
    fs::create_symlink(folder / "elsewhere", root / "preferences.vault");
    EXPECT_TRUE(listed().error().is(sealing::VaultError::invalidStore)) << "a link as a top-level file";
    // Removes the link, not the file it points to. From here on preferences.vault is absent, and
    // the successful listing below shows that the notebook may lack it.
    fs::remove(root / "preferences.vault");

    // A linked covers folder is not looked into, as a walk that follows no link would not.
    fs::rename(root / "FolderCovers", folder / "covers");
    fs::create_symlink(folder / "covers", root / "FolderCovers");
    // Unlike a link in place of a file, a linked folder is no error: its cover simply drops out of
    // the list.
    ASSERT_TRUE(listed());
    EXPECT_EQ(*listed(), (std::vector<std::string>{"ChatPhotos/photo.heic", "clinical.vault"}));

    fs::rename(root / "clinical.vault", folder / "moved.vault");
    EXPECT_TRUE(listed().error().is(sealing::VaultError::invalidStore)) << "no record database";
    EXPECT_TRUE(NotebookArchive::sourceFiles(folder / "missing").error().is(sealing::VaultError::invalidStore));
}

TEST_F(BackupSourceFilesTest, TheFingerprintChangesWithEveryTouchAndTheWriteAheadLog) {
    // A failure is recorded and yields an empty string, so the result is not dereferenced and the
    // test can go on.
    const auto fingerprint = [&] {
        auto made = NotebookArchive::sourceFingerprint(root);
        EXPECT_TRUE(made) << made.error().description();
        return made ? *made : std::string();
    };
    const auto first = fingerprint();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(fingerprint(), first) << "nothing changed";
    std::ofstream(root / "recordings.txt") << "not a notebook file";
    EXPECT_EQ(fingerprint(), first) << "a file that is not backed up";

    // The same bytes with another modification time.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123'456'789}};
    // UTIME_OMIT leaves the access time alone, so the call sets just the modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "FolderCovers/cover.jpg").c_str(), times, 0), 0);
    const auto touched = fingerprint();
    EXPECT_NE(touched, first);

    // The same bytes and time in a new file (another file number).
    const auto bytes = testing::fileBytes(root / "preferences.vault");
    // Read before the replacement, because the new file gets a modification time of its own and
    // the old one, down to the nanosecond, has to be put back.
    struct stat before {};
    ASSERT_EQ(::stat((root / "preferences.vault").c_str(), &before), 0);
    ASSERT_TRUE(files::atomicReplace(root / "preferences.vault", bytes));
    const timespec same[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "preferences.vault").c_str(), same, 0), 0);
    const auto replaced = fingerprint();
    EXPECT_NE(replaced, touched);

    // SQLite in write-ahead mode keeps recent saves in this file until a checkpoint, so a
    // fingerprint of the listed files alone could miss them.
    std::ofstream(root / "clinical.vault-wal") << "";
    EXPECT_NE(fingerprint(), replaced) << "the write-ahead log counts";
}

TEST_F(BackupSourceFilesTest, VerifySourceOpensEveryFileUnderTheCurrentKey) {
    const auto access = newAccess();
    auto verified = NotebookArchive::verifySource(root, access);
    EXPECT_TRUE(verified) << verified.error().description();

    // A file sealed for another path, and one of another account: neither is this notebook's.
    const auto cover = testing::fileBytes(root / "FolderCovers/cover.jpg");
    // The cover's bytes are intact and sealed under the right key; what does not fit is the path
    // they now lie at. The error is therefore one of unsealing, not a vault error.
    ASSERT_TRUE(files::atomicReplace(root / "ChatPhotos/photo.heic", cover));
    auto moved = NotebookArchive::verifySource(root, access);
    ASSERT_FALSE(moved);
    EXPECT_TRUE(std::holds_alternative<sealing::SealError>(moved.error().cause()));
    // Puts the photo right again, so that the next refusal can come from the account alone.
    writeSealed("ChatPhotos/photo.heic", "photo");
    EXPECT_FALSE(NotebookArchive::verifySource(root, newAccess("account-2")));

    // A locked notebook, and a record database that does not verify.
    const auto locked = newAccess();
    locked->invalidate();
    EXPECT_TRUE(NotebookArchive::verifySource(root, locked).error().is(sealing::VaultError::locked));
    // Closes the fixture's own connection before its file is replaced underneath it. The unlocked
    // access from the start is used again below, so the database is what fails.
    database.reset();
    ASSERT_TRUE(files::atomicReplace(root / "clinical.vault", std::string_view("not a database")));
    EXPECT_FALSE(NotebookArchive::verifySource(root, access));
}

}  // namespace
}  // namespace rizi::backup
