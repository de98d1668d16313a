/*
 * Runs stageFile, stageData and sweepStagedImports on real files in a temporary folder. The
 * fixture lays out an account root and a Downloads folder but leaves the vault unmounted, so a
 * test can see the locked refusal before it calls mount(). Staged files are sealed, so their
 * contents are compared through plainBytesOf, which needs the mounted vault. The tests also look
 * at the folders themselves, since what was not created, or not deleted, matters as much as the
 * returned value.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/clock.hpp"
#include "sealing/vault_files.hpp"
#include "session_fixtures.hpp"
#include "sharing/import_staging.hpp"
#include "sharing/session_file_reader.hpp"
#include "support/temp_dir.hpp"

namespace rizi::sharing {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Kind = DedoSessionImportError::Kind;

// A failed read gives an empty vector, so comparing the result with non-empty expected bytes fails
// instead of dereferencing an error.
std::vector<std::uint8_t> plainBytesOf(const fs::path& file) {
    auto read = sealing::readVaultFile(file);
    return read ? std::vector<std::uint8_t>(read->span().begin(), read->span().end()) : std::vector<std::uint8_t>{};
}

class ImportStagingTest : public ::testing::Test {
protected:
    ImportStagingTest() {
        fs::create_directories(root);
        fs::create_directories(picked.parent_path());
    }
    // The mount is made through free functions and is not owned by the fixture, so it is undone
    // here or the next test would start with it.
    ~ImportStagingTest() override { sealing::unmountVault(); }

    void mount() {
        sealing::mountVault(root, std::make_shared<sealing::VaultAccess>("account-1", crypto::SymmetricKey::generate(),
                                                                         clock.now().addingSeconds(3600), clock));
    }

    // Must stay the first member: the paths below are built from it, and it is destroyed after
    // them.
    rizi::testing::TempDir dir;
    FakeClock clock;
    fs::path root = dir / "ViviRudadavEzuzivir" / "account-1";
    fs::path staging = root / "PendingDedoImports";
    fs::path picked = dir / "Downloads" / "Jane Roe, second session.dedo";
};

TEST_F(ImportStagingTest, StagesSealedUnderAFreshNameAndReadsBackWithItsRecordingBesideIt) {
    const auto audio = someAudio();
    writeFile(picked, goodBundle(audio));
    mount();
    const auto staged = stageFile(picked);
    ASSERT_TRUE(staged) << staged.error().description();
    EXPECT_EQ(staged->parent_path(), staging);
    EXPECT_TRUE(std::regex_match(staged->filename().string(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.dedo")));
    EXPECT_NE(fs::file_size(*staged), fs::file_size(picked));  // sealed on disk
    EXPECT_EQ(plainBytesOf(*staged), goodBundle(audio));

    // The second argument is the folder that receives the recording, checked below through
    // stagedPath.
    const auto contents = readSessionFile(*staged, staged->parent_path() / "Audio");
    ASSERT_TRUE(contents) << contents.error().description();
    ASSERT_TRUE(contents->audio);
    EXPECT_EQ(contents->audio->stagedPath.parent_path(), staging / "Audio");
    EXPECT_EQ(plainBytesOf(contents->audio->stagedPath), audio);
    EXPECT_EQ(std::distance(fs::directory_iterator(picked.parent_path()), {}), 1);  // nothing beside the pick

    const auto data = stageData(bytesOf(goodDocument()));
    ASSERT_TRUE(data);
    EXPECT_EQ(plainBytesOf(*data), bytesOf(goodDocument()));
}

TEST_F(ImportStagingTest, RefusesWithoutAnOpenNotebookAndAboveTheLimitsBeforeMakingAnything) {
    writeFile(picked, bytesOf(goodDocument()));
    const auto locked = stageFile(picked);
    ASSERT_FALSE(locked);
    EXPECT_TRUE(locked.error().isLocked());
    EXPECT_EQ(locked.error().description(), "Unlock your data to continue.");

    mount();
    // Grows the small document to one byte over 501 MiB without writing that much data from the
    // test.
    fs::resize_file(picked, 525'336'577);
    const auto tooLarge = stageFile(picked);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(std::get<DedoSessionImportError>(tooLarge.error().cause), DedoSessionImportError::of(Kind::fileTooLarge));

    const std::vector<std::uint8_t> downloaded(kMaxStagedDataSize + 1, 'x');
    const auto tooMuch = stageData(downloaded);
    ASSERT_FALSE(tooMuch);
    EXPECT_EQ(std::get<DedoSessionImportError>(tooMuch.error().cause), DedoSessionImportError::of(Kind::fileTooLarge));
    // Checked before the missing-file call below, so it speaks for the locked call and both size
    // refusals: none of them created the folder.
    EXPECT_FALSE(fs::exists(staging));

    const auto missing = stageFile(dir / "gone.dedo");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description(), "Dedo couldn\u2019t safely copy this file for import.");
}

TEST_F(ImportStagingTest, TheSweepRemovesWhatAnEarlierRunLeftExceptWhatIsKept) {
    mount();
    const auto left = stageData(bytesOf(goodDocument()));
    const auto kept = stageData(bytesOf(goodDocument()));
    ASSERT_TRUE(left && kept);
    fs::create_directories(staging / "Audio");
    writeFile(staging / "Audio" / "0A0A0A0A-1111-4222-8333-444455556666.m4a", someAudio(10));
    // The link points at the temporary folder that holds the whole account tree and Downloads, so
    // a sweep that followed it would delete the picked file's folder too.
    fs::create_directory_symlink(dir.path(), staging / "elsewhere");

    sweepStagedImports(root, {*kept});
    std::vector<fs::path> remaining;
    for (const auto& entry : fs::recursive_directory_iterator(staging)) remaining.push_back(entry.path());
    // The iterator also lists folders and links, so a single remaining path means that the Audio
    // folder and the link went as well as the files.
    EXPECT_EQ(remaining, std::vector<fs::path>{*kept});
    EXPECT_TRUE(fs::exists(picked.parent_path()));  // a link is removed, never followed

    sweepStagedImports(dir / "no-such-account");  // nothing there: nothing happens
}

}  // namespace
}  // namespace rizi::sharing
