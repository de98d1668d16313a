/*
 * Exercises reading and writing vault files on a real temporary directory. A path is first
 * standardized, then matched against the mounted root; below it, the bytes are sealed under a
 * label made of the account and the relative path, while paths outside the vault directory stay
 * plain. The mount is shared by the whole process, so the fixture clears it before and after each
 * test, and most operations need mount() first. Later tests cover accesses that lapse midway,
 * symbolic links, and the piecewise input and output streams.
 */
#include "sealing/vault_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "sealing/seal_labels.hpp"
#include "support/temp_dir.hpp"

namespace rizi::sealing {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}
// Copies the bytes into a string, so it can take a span from a temporary result that is gone after
// the statement.
std::string textOf(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}
// Gives the bytes as stored, without opening them, so a test can tell sealed content from plain.
std::vector<std::uint8_t> onDisk(const fs::path& path) {
    return files::readFileNoFollow(path).value();
}

// A wall clock that, once told, answers truthfully a set number of times and then lies a year
// ahead: the access's deadline passes right after the key has been handed out.
class LapsingClock final : public Clock {
public:
    // After lapseAfter(1) the first now() is true and the second is a year ahead, past the week
    // that mount() grants.
    void lapseAfter(int looks) { looksLeft_ = looks; }
    void keepTime() { looksLeft_ = -1; }
    // Each true answer uses up one look, so a test depends on how often the code under test asks
    // for the wall time.
    [[nodiscard]] Date now() const override {
        if (looksLeft_ == 0) return base_.now().addingSeconds(365.0 * 86'400);
        if (looksLeft_ > 0) --looksLeft_;
        return base_.now();
    }
    // Uptime stays truthful and costs no look; the lapse comes from the wall clock alone.
    [[nodiscard]] ContinuousInstant continuousNow() const override { return base_.continuousNow(); }
    TimerId schedule(ContinuousInstant deadline, Executor& executor, Job job) override {
        return base_.schedule(deadline, executor, std::move(job));
    }
    TimerId scheduleRepeating(Duration interval, Executor& executor, std::function<void()> job) override {
        return base_.scheduleRepeating(interval, executor, std::move(job));
    }
    bool cancel(TimerId id) override { return base_.cancel(id); }

private:
    FakeClock base_;
    // Negative means truthful without limit, zero means lying, and a positive value counts down.
    // It is mutable because now() is const.
    mutable int looksLeft_ = -1;
};

// Gives each test its own directory and key, with nothing mounted at the start.
class VaultFilesTest : public ::testing::Test {
protected:
    VaultFilesTest() {
        fs::create_directories(root);
        unmountVault();
    }
    // A mount left behind would reach into the next test, whose directory is another one.
    ~VaultFilesTest() override { unmountVault(); }

    // Every mount uses the same key bytes, so files written under an earlier mount still open and
    // a refusal after changing the account comes from the label.
    std::shared_ptr<VaultAccess> mount(const std::string& account = "account-1") {
        // Comes first: a clock still lying would put the new deadline a year too late.
        clock.keepTime();
        auto access = std::make_shared<VaultAccess>(account, *crypto::SymmetricKey::fromBytes(key.bytes()),
                                                    clock.now().addingSeconds(604'800), clock);
        mountVault(root, access);
        return access;
    }

    rizi::testing::TempDir dir;
    // The middle directory name is what marks a path as belonging to the vault. The member is
    // built from dir, so it must be declared after it.
    fs::path root = dir / "ViviRudadavEzuzivir" / "account-1";
    crypto::SymmetricKey key = crypto::SymmetricKey::generate();
    LapsingClock clock;
};

TEST_F(VaultFilesTest, RefusesFilesNotStrictlyBelowTheMountedRoot) {
    auto nothingMounted = vaultAccessForFile(root / "preferences.vault");
    ASSERT_FALSE(nothingMounted);
    EXPECT_TRUE(nothingMounted.error().is(VaultError::locked));
    EXPECT_EQ(nothingMounted.error().description(), "Unlock your data to continue.");
    EXPECT_FALSE(writeVaultFile(bytesOf("x"), root / "preferences.vault"));
    // A locked write must not fall back to leaving plain bytes in the vault.
    EXPECT_FALSE(fs::exists(root / "preferences.vault"));

    mount();
    const fs::path base = dir / "ViviRudadavEzuzivir";
    // The first four spellings all standardize to the root itself, which is not below the root. A
    // plain text prefix test would let account-12 through as part of account-1, so whole path
    // components have to be compared.
    for (const fs::path& file : {
             root,
             fs::path(root.string() + "/"),
             root / ".",
             root / "sub" / "..",
             base / "account-12" / "preferences.vault",  // a sibling whose name extends the root's
             base / "account-2" / "preferences.vault",
             root / ".." / "account-2" / "preferences.vault",
             base / "preferences.vault",
         }) {
        auto target = vaultAccessForFile(file);
        EXPECT_FALSE(target) << file;
        // Asking a successful result for its error is not allowed, so a row that wrongly succeeds
        // is reported above and skipped here.
        if (!target) {
            EXPECT_TRUE(target.error().is(VaultError::locked)) << file;
        }
    }
}

TEST_F(VaultFilesTest, LabelIsTheAccountAndTheStandardizedRelativePath) {
    struct Case {
        fs::path file;
        std::string relative;
    };
    const Case cases[] = {
        {root / "preferences.vault", "preferences.vault"},
        {root / "sub" / "notes.json", "sub/notes.json"},
        {root / "sub" / ".." / "preferences.vault", "preferences.vault"},
        {root / "." / "sub" / "." / "notes.json", "sub/notes.json"},
        {root.string() + "//sub///notes.json", "sub/notes.json"},
    };
    // The mounted root is standardized too: a trailing slash or a detour through sub must not
    // change the labels.
    for (const fs::path& mounted : {root, fs::path(root.string() + "/"), root / "sub" / ".."}) {
        mountVault(mounted, std::make_shared<VaultAccess>("account-1", crypto::SymmetricKey::generate(),
                                                          clock.now().addingSeconds(60), clock));
        for (const auto& [file, relative] : cases) {
            auto target = vaultAccessForFile(file);
            ASSERT_TRUE(target) << file;
            // For example, sub/../preferences.vault gives account-1|file|preferences.vault, the
            // same label as the direct name. If spelling mattered, a file written under one would
            // not open under the other.
            EXPECT_EQ(target->label, labels::file("account-1", relative)) << file << " under " << mounted;
            // The file is reached through the standardized path that the label was made from, not
            // through the path as given.
            EXPECT_EQ(target->path, root / relative) << file;
        }
    }
}

TEST_F(VaultFilesTest, WritesSealedFilesThatOpenOnlyUnderTheirOwnLabel) {
    mount();
    const fs::path file = root / "preferences.vault";
    ASSERT_TRUE(writeVaultFile(bytesOf("dark mode"), file));

    const auto sealed = onDisk(file);
    // The text has 9 bytes and the seal adds 38, so 47 are on disk.
    EXPECT_EQ(sealed.size(), kSealedOverhead + 9);
    // Opening with the key and a label built by hand proves what was stored without relying on
    // readVaultFile.
    auto direct = openVaultData(sealed, key, labels::file("account-1", "preferences.vault"));
    ASSERT_TRUE(direct);
    EXPECT_EQ(textOf(direct->span()), "dark mode");
    EXPECT_EQ(textOf(readVaultFile(file)->span()), "dark mode");

    struct stat status {};
    // lstat does not follow links, so the mode belongs to the file itself. The mask 07777 would
    // also show special bits besides the permissions.
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1) << "no temporary left";

    // The same bytes under another name, or under another account, do not open.
    fs::copy_file(file, root / "insight-templates.json");
    // The bytes are intact, but the label comes from the new name and no longer matches the one
    // they were sealed under.
    auto renamed = readVaultFile(root / "insight-templates.json");
    ASSERT_FALSE(renamed);
    EXPECT_TRUE(std::holds_alternative<SealError>(renamed.error().cause));
    EXPECT_FALSE(renamed.error().is(VaultError::locked));
    // Root and key stay the same; the account in the label is the one difference.
    mount("account-2");
    EXPECT_FALSE(readVaultFile(file));
    mount();

    // Plain bytes in the vault directory have no magic.
    ASSERT_TRUE(files::atomicReplace(root / "plain.json", bytesOf("{}")));
    auto plain = readVaultFile(root / "plain.json");
    ASSERT_FALSE(plain);
    EXPECT_TRUE(plain.error().is(VaultError::invalidEnvelope));
    EXPECT_EQ(plain.error().description(), description(VaultError::invalidEnvelope));

    // Sealing and opening without the file use the same label.
    auto blob = sealVaultFileData(bytesOf("chunk"), root / "sub" / ".." / "preferences.vault");
    ASSERT_TRUE(blob);
    // The blob was sealed for sub/../preferences.vault, which standardizes to this same file.
    EXPECT_EQ(textOf(openVaultFileData(*blob, file)->span()), "chunk");
    EXPECT_FALSE(openVaultFileData(*blob, root / "insight-templates.json"));
}

TEST_F(VaultFilesTest, WritesAndReadsWhereTheLabelWasMadeNotWhereTheRawPathLeads) {
    // "sub" is a link out of the account; the kernel would take "sub/.." to the link target's parent.
    const fs::path elsewhere = dir / "elsewhere" / "deep";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, root / "sub");
    // Standardized as text, this is preferences.vault in the root. Resolved by the kernel, sub
    // leads to elsewhere/deep and the parent of that is elsewhere.
    const fs::path tricky = root / "sub" / ".." / "preferences.vault";
    mount();

    ASSERT_TRUE(writeVaultFile(bytesOf("old"), tricky));
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "preferences.vault"));
    ASSERT_TRUE(fs::exists(root / "preferences.vault"));

    // A stale copy at the raw location must not be what a read through the same name returns.
    fs::copy_file(root / "preferences.vault", dir / "elsewhere" / "preferences.vault");
    // The stale copy was sealed under the same label and would open without complaint, so the
    // content, old or new, is what tells which file was read.
    ASSERT_TRUE(writeVaultFile(bytesOf("new"), root / "preferences.vault"));
    EXPECT_EQ(textOf(readVaultFile(tricky)->span()), "new");
    auto input = VaultFileInput::open(tricky);
    ASSERT_TRUE(input);
    // The result is unwrapped twice: once for failure and once for a closed input, which has no
    // value.
    EXPECT_EQ(textOf((*input->read(16))->span()), "new");
}

TEST_F(VaultFilesTest, AnAccessThatEndsDuringTheWorkFailsTheOperation) {
    const fs::path file = root / "preferences.vault";
    auto access = mount();
    ASSERT_TRUE(writeVaultFile(bytesOf("before"), file));

    // The one true look lets the read take the key; the next look, after the file was opened,
    // finds the deadline passed.
    clock.lapseAfter(1);
    auto read = readVaultFile(file);
    ASSERT_FALSE(read) << "the opened plaintext is dropped";
    EXPECT_TRUE(read.error().is(VaultError::locked));

    // Mounting again restores the clock and replaces the lapsed access.
    access = mount();
    clock.lapseAfter(1);
    EXPECT_FALSE(VaultFileInput::open(file));

    access = mount();
    clock.lapseAfter(1);
    // The second look comes after the file was replaced, so the call reports locked although the
    // new content is already on disk. A caller must not take this error to mean that the old file
    // is still there.
    auto written = writeVaultFile(bytesOf("after"), file);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().is(VaultError::locked));
    EXPECT_EQ(textOf(openVaultData(onDisk(file), key, labels::file("account-1", "preferences.vault"))->span()), "after")
        << "a file that was written stays written";

    // Ended before the key was taken: nothing is written.
    access = mount();
    // Invalidated beforehand, the access gives out no key, and the earlier content stays.
    access->invalidate();
    EXPECT_TRUE(writeVaultFile(bytesOf("never"), file).error().is(VaultError::locked));
    EXPECT_EQ(textOf(openVaultData(onDisk(file), key, labels::file("account-1", "preferences.vault"))->span()),
              "after");
}

TEST_F(VaultFilesTest, PathsOutsideTheVaultDirectoryArePlainEvenWhileLocked) {
    const fs::path file = dir / "exports" / "session.json";
    fs::create_directories(file.parent_path());
    // Nothing is mounted in this test, and the write still succeeds because the path lies outside
    // the vault directory.
    ASSERT_TRUE(writeVaultFile(bytesOf("{\"a\":1}"), file));
    EXPECT_EQ(textOf(onDisk(file)), "{\"a\":1}");
    EXPECT_EQ(textOf(readVaultFile(file)->span()), "{\"a\":1}");
    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    auto missing = readVaultFile(dir / "exports" / "gone.json");
    ASSERT_FALSE(missing);
    // A missing file is reported as a file error with its errno, which keeps it apart from a
    // locked vault or a failed seal.
    ASSERT_NE(missing.error().fileError(), nullptr);
    EXPECT_EQ(missing.error().fileError()->errorNumber, ENOENT);
}

TEST_F(VaultFilesTest, RefusesASymbolicLinkAtTheFile) {
    mount();
    ASSERT_TRUE(writeVaultFile(bytesOf("sealed"), root / "preferences.vault"));
    fs::create_directories(dir / "exports");
    ASSERT_TRUE(writeVaultFile(bytesOf("plain"), dir / "exports" / "target.json"));
    fs::create_symlink(root / "preferences.vault", root / "link.vault");
    fs::create_symlink(dir / "exports" / "target.json", dir / "exports" / "link.json");

    // Following link.vault would fail as well, because its target was sealed under another name.
    // ELOOP shows that the link was refused when opening the file, before its content mattered.
    for (const fs::path& link : {root / "link.vault", dir / "exports" / "link.json"}) {
        auto read = readVaultFile(link);
        ASSERT_FALSE(read) << link;
        ASSERT_NE(read.error().fileError(), nullptr) << link;
        EXPECT_EQ(read.error().fileError()->errorNumber, ELOOP) << link;
        auto input = VaultFileInput::open(link);
        ASSERT_FALSE(input) << link;
        ASSERT_NE(input.error().fileError(), nullptr) << link;
        EXPECT_EQ(input.error().fileError()->errorNumber, ELOOP) << link;
    }
}

TEST_F(VaultFilesTest, InputReadsInChunksFromMemoryOrFromTheFile) {
    mount();
    fs::create_directories(dir / "exports");
    // One path is sealed and the other plain; callers must see the same behaviour from both.
    for (const fs::path& file : {root / "bundle.dedo", dir / "exports" / "bundle.dedo"}) {
        ASSERT_TRUE(writeVaultFile(bytesOf("abcdefghij"), file));
        auto input = VaultFileInput::open(file);
        ASSERT_TRUE(input) << file;
        EXPECT_EQ(textOf((*input->read(4))->span()), "abcd") << file;
        // Six bytes are left, so asking for 100 returns these and is no error.
        EXPECT_EQ(textOf((*input->read(100))->span()), "efghij") << file;
        auto atEnd = input->read(4);
        // The end is a value that is empty, while a closed input gives success with no value. A
        // reading loop must tell these two from each other and from a failure.
        ASSERT_TRUE(atEnd && atEnd->has_value()) << file;
        EXPECT_TRUE((*atEnd)->empty()) << file;
        EXPECT_TRUE(input->close()) << file;
        auto closed = input->read(4);
        ASSERT_TRUE(closed) << file;
        EXPECT_FALSE(closed->has_value()) << file;
    }
}

// Written in pieces, a file has the form a whole write gives it, and is there only once
// committed; an output dropped or failed leaves nothing, not even its temporary file.
TEST_F(VaultFilesTest, OutputWritesInPiecesWhatAWholeWriteWould) {
    mount();
    fs::create_directories(dir / "exports");
    for (const fs::path& file : {root / "recordings" / "a.m4a", dir / "exports" / "a.m4a"}) {
        fs::create_directories(file.parent_path());
        {
            // The inner block ends the output's life without a commit, so its clean-up has run
            // before the directory is checked.
            auto dropped = VaultFileOutput::create(file);
            ASSERT_TRUE(dropped) << file;
            ASSERT_TRUE(dropped->write(bytesOf("never")));
        }
        EXPECT_TRUE(fs::is_empty(file.parent_path())) << file;

        auto output = VaultFileOutput::create(file);
        ASSERT_TRUE(output) << file;
        // An empty piece is accepted and does not end the output.
        for (const auto* piece : {"abc", "", "defghij"}) ASSERT_TRUE(output->write(bytesOf(piece)));
        EXPECT_FALSE(fs::exists(file)) << "nothing before the commit";
        ASSERT_TRUE(output->commit()) << file;
        EXPECT_EQ(textOf(readVaultFile(file)->span()), "abcdefghij") << file;
        // The committed file is the one entry, so the temporary is gone.
        EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1) << file;
        struct stat status {};
        ASSERT_EQ(::lstat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
    // Opened in one go, the result shows that the pieces form a single sealed value under the
    // usual label, not one seal for each piece.
    EXPECT_EQ(
        textOf(openVaultData(onDisk(root / "recordings" / "a.m4a"), key, labels::file("account-1", "recordings/a.m4a"))
                   ->span()),
        "abcdefghij");
    EXPECT_EQ(textOf(onDisk(dir / "exports" / "a.m4a")), "abcdefghij");
}

// A sealed file is opened as it is read: an altered byte anywhere fails the read that reaches
// the end, so a copy of it never lands; a copy of an intact file does, piece by piece.
TEST_F(VaultFilesTest, AnAlteredSealedFileFailsAtItsEndAndIsNeverCopied) {
    mount();
    const fs::path source = root / "staged.m4a";
    const fs::path copy = root / "recordings" / "copy.m4a";
    fs::create_directories(copy.parent_path());
    std::vector<std::uint8_t> recording(5000);
    // The pattern repeats after 251 bytes, which does not fit evenly into 1,024. The second piece
    // starts with 1024 % 251 = 20, so swapped or repeated pieces would not compare equal.
    for (std::size_t index = 0; index < recording.size(); ++index) recording[index] = index % 251;
    ASSERT_TRUE(writeVaultFile(recording, source));
    // Pieces of 1,024 bytes split the recording into four full ones and a last one of 904.
    ASSERT_TRUE(copyVaultFile(source, copy, 1024));
    EXPECT_EQ(readVaultFile(copy)->span().size(), recording.size());
    EXPECT_TRUE(std::ranges::equal(readVaultFile(copy)->span(), recording));
    // The directory has to be empty again, or the checks after the failed copies would find this
    // file.
    fs::remove(copy);

    // The first position is 10 + 12 = 22, the first byte of the encrypted content; the second is
    // the last byte of the tag.
    for (const std::size_t altered : {kVaultMagic.size() + crypto::kGcmNonceSize, onDisk(source).size() - 1}) {
        auto sealed = onDisk(source);
        sealed[altered] ^= 1;
        ASSERT_TRUE(files::atomicReplace(root / "altered.m4a", sealed));
        auto input = VaultFileInput::open(root / "altered.m4a");
        ASSERT_TRUE(input);
        // The size is that of the content, 5,000, and not the 5,038 bytes on disk.
        EXPECT_EQ(*input->size(), recording.size());
        // This piece is handed out before the tag has been checked, so a caller must not rely on
        // it until the end was reached. The second read needs just 904 more bytes to get there.
        EXPECT_TRUE(input->read(4096)) << "a piece before the end comes";
        EXPECT_FALSE(input->read(4096)) << "the end does not";
        EXPECT_FALSE(copyVaultFile(root / "altered.m4a", copy, 1024)) << altered;
        // Neither the copy nor its temporary file may remain.
        EXPECT_TRUE(fs::is_empty(copy.parent_path())) << altered;
    }
}

TEST_F(VaultFilesTest, StreamsStopWhenTheAccessEnds) {
    auto access = mount();
    const fs::path file = root / "staged.m4a";
    ASSERT_TRUE(writeVaultFile(bytesOf("abcdefghij"), file));
    auto input = VaultFileInput::open(file);
    auto output = VaultFileOutput::create(root / "copy.m4a");
    ASSERT_TRUE(input && output);
    // Both streams work once before the access ends, so the later failures come from the
    // invalidation.
    ASSERT_TRUE(input->read(2));
    ASSERT_TRUE(output->write(bytesOf("ab")));
    access->invalidate();
    // An open stream does not keep working on the key it started with; the next read or write
    // notices that the access has ended.
    EXPECT_TRUE(input->read(2).error().is(VaultError::locked));
    EXPECT_TRUE(output->write(bytesOf("cd")).error().is(VaultError::locked));
}

TEST(VaultPathsTest, RecognisesVaultPathsAndUnsealedNames) {
    struct Case {
        fs::path path;
        bool vault;
    };
    // The directory name must match as a whole component and in its exact case, after dots are
    // resolved: /data/ViviRudadavEzuzivir/../x becomes /data/x and is outside. The directory
    // itself counts as inside.
    for (const auto& [path, vault] : {
             Case{"/data/ViviRudadavEzuzivir/acc/preferences.vault", true},
             Case{"/data/ViviRudadavEzuzivir", true},
             Case{"/data/vivirudadavezuzivir/acc/x", false},
             Case{"/data/ViviRudadavEzuzivirOld/acc/x", false},
             Case{"/data/ViviRudadavEzuzivir/../x", false},
             Case{"/data/other/../ViviRudadavEzuzivir/acc/x", true},
         }) {
        EXPECT_EQ(isVaultPath(path), vault) << path;
    }
    // The second field now holds the expected exemption. It follows the file's own name at
    // whatever depth, and the match is exact: clinical.vault.lock is exempt, clinical.vault-wal is
    // not.
    for (const auto& [path, exempt] : {
             Case{"/r/clinical.vault", true},
             Case{"/r/sub/clinical.vault", true},
             Case{"/r/notebook-key.vault", true},
             Case{"/r/.notebook-onboarding-required", true},
             Case{"/r/.backup-outbox/capture", false},
             Case{"/r/preferences.vault", false},
             Case{"/r/clinical.vault-wal", false},
             Case{"/r/clinical.vault.lock", true},
         }) {
        EXPECT_EQ(isExemptFromSealing(path), exempt) << path;
    }
}

}  // namespace
}  // namespace rizi::sealing
