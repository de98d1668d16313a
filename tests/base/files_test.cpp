/*
 * Exercises the file helpers on a real file system, inside a temporary directory made afresh for
 * each test or case. Results carry either success or an error whose errorNumber is an errno value,
 * and the tests check the exact number where callers could tell causes apart. After a call, plain
 * helpers built on lstat, streams and directory listing look at the disk independently of the code
 * under test. The main promises checked are exact modes under any tested umask, no half-done
 * replacement, and no following of links at the places where they are refused.
 */
#include "base/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace rizi::files {
namespace {

namespace fs = std::filesystem;

// Sets the process umask for one scope. umask returns the previous value as it sets the new one,
// which is how the destructor knows what to restore. The setting belongs to the whole process, so
// files created by other threads meanwhile would be affected too; copying is disabled because a
// copy would restore it a second time.
class ScopedUmask final {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// lstat reports a link itself and not its target. The mask drops the file type and keeps the
// permission, set-id and sticky bits. If lstat fails, the zeroed struct makes the result 0 and the
// failure is recorded.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The stream is a temporary, so it is flushed and closed before the function returns and the next
// call sees the whole text.
void writePlain(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text, so an empty result does not prove that the
// file exists.
std::string readPlain(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Directory order is unspecified, hence the sort. Hidden entries are listed too, so a leftover
// temporary file would show up whatever its name.
std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(FilesAtomicReplace, GivesExactModeWhateverTheUmaskAndLeavesNoTemporaryFile) {
    struct Case {
        mode_t umask;
        mode_t mode;
    };
    // Umask 077 with mode 0644 is the telling case: creating the file with 0644 would leave 0600,
    // so the mode has to be set explicitly.
    for (const Case c : {Case{022, 0600}, Case{077, 0600}, Case{077, 0644}, Case{0, 0600}}) {
        testing::TempDir dir;
        const auto target = dir / "notebook.db";
        // Declared after the directory, so the old umask is back before the directory is removed.
        ScopedUmask mask(c.umask);
        ASSERT_TRUE(atomicReplace(target, "first"));
        EXPECT_EQ(modeOf(target), 0600);
        ASSERT_TRUE(atomicReplace(target, "second", c.mode));
        EXPECT_EQ(modeOf(target), c.mode) << std::oct << c.umask;
        EXPECT_EQ(readPlain(target), "second");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"notebook.db"});
    }
}

TEST(FilesAtomicReplace, ReplacesExistingContentAndMode) {
    testing::TempDir dir;
    const auto target = dir / "state.json";
    writePlain(target, std::string(10000, 'x'));
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);

    const std::vector<std::uint8_t> bytes{0, 1, 2, 0xFF};
    ASSERT_TRUE(atomicReplace(target, std::span<const std::uint8_t>(bytes)));
    // The length is given because the text starts with a NUL and would otherwise be empty.
    EXPECT_EQ(readPlain(target), std::string("\0\1\2\xFF", 4));
    // The file had 0644 before; a replacement takes the default mode and does not inherit the old
    // one.
    EXPECT_EQ(modeOf(target), 0600);

    ASSERT_TRUE(atomicReplace(target, ""));
    EXPECT_EQ(readPlain(target), "");
}

TEST(FilesAtomicReplace, FailureLeavesTargetAndDirectoryAsTheyWere) {
    testing::TempDir dir;
    writePlain(dir / "plain", "file");
    fs::create_directory(dir / "occupied");
    writePlain(dir / "occupied" / "inside", "kept");

    struct Case {
        fs::path target;
        int errorNumber;
    };
    const Case cases[] = {
        {dir / "missing" / "a.db", ENOENT},
        {dir / "plain" / "a.db", ENOTDIR},
        {dir / "occupied", EISDIR},  // the rename fails after the temporary file was written
        {dir / "..", EINVAL},
    };
    for (const auto& c : cases) {
        auto result = atomicReplace(c.target, "new");
        ASSERT_FALSE(result) << c.target;
        EXPECT_EQ(result.error().errorNumber, c.errorNumber) << c.target;
        // The listing must match after each case, which also shows that no temporary file is left
        // behind.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"occupied", "plain"})) << c.target;
    }
    EXPECT_EQ(readPlain(dir / "plain"), "file");
    EXPECT_EQ(readPlain(dir / "occupied" / "inside"), "kept");
}

TEST(FilesError, DescriptionIsOneLineWithTheFileName) {
    // The folder is left out of the message and the newline in the name becomes '?', so a file
    // name cannot break the text into two lines.
    EXPECT_EQ((FileError{"write", "/home/x/notes\n.db", ENOSPC}.description()),
              "Could not write notes?.db: No space left on device");
}

TEST(FilesEnsureDirectory, CreatesMissingLevelsWithExactMode) {
    for (const mode_t umask : {mode_t{022}, mode_t{077}}) {
        testing::TempDir dir;
        ScopedUmask mask(umask);
        // The trailing slash gives the path an empty last component, which must not count as a
        // further level. Umask 022 leaves 0750 untouched, but 077 would cut it to 0700 without an
        // explicit mode change.
        ASSERT_TRUE(ensureDirectory(dir / "a" / "b" / "c/", 0750));
        for (const auto& level : {dir / "a", dir / "a" / "b", dir / "a" / "b" / "c"}) {
            EXPECT_EQ(modeOf(level), 0750) << level << " umask " << std::oct << umask;
        }
    }
}

TEST(FilesEnsureDirectory, ExistingDirectoriesAndWhatIsNotOne) {
    testing::TempDir dir;
    const auto existing = dir / "existing";
    fs::create_directory(existing);
    ASSERT_EQ(::chmod(existing.c_str(), 0755), 0);

    // By default an existing directory keeps its mode; only enforceMode changes it, from 0755 to
    // 0700 here.
    ASSERT_TRUE(ensureDirectory(existing));
    EXPECT_EQ(modeOf(existing), 0755);
    ASSERT_TRUE(ensureDirectory(existing, 0700, ExistingDirectory::enforceMode));
    EXPECT_EQ(modeOf(existing), 0700);

    // A link above the target is followed; at the target it is refused.
    fs::create_directory_symlink(existing, dir / "link");
    ASSERT_TRUE(ensureDirectory(dir / "link" / "child"));
    EXPECT_TRUE(fs::is_directory(existing / "child"));
    auto atLink = ensureDirectory(dir / "link");
    ASSERT_FALSE(atLink);
    EXPECT_EQ(atLink.error().errorNumber, ELOOP);

    writePlain(dir / "file", "x");
    auto atFile = ensureDirectory(dir / "file");
    ASSERT_FALSE(atFile);
    EXPECT_EQ(atFile.error().errorNumber, ENOTDIR);

    // A link above the target is followed, but one that leads nowhere is an error and its
    // destination is not created.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_FALSE(ensureDirectory(dir / "dangling" / "child"));
}

TEST(FilesSetMode, RefusesASymbolicLink) {
    testing::TempDir dir;
    writePlain(dir / "file", "x");
    ASSERT_EQ(::chmod((dir / "file").c_str(), 0644), 0);
    fs::create_symlink(dir / "file", dir / "link");

    auto result = setMode(dir / "link", 0600);
    ASSERT_FALSE(result);
    // The target still has the mode set before the call, so the refused change did not pass
    // through the link.
    EXPECT_EQ(modeOf(dir / "file"), 0644);
    ASSERT_TRUE(setMode(dir / "file", 0400));
    EXPECT_EQ(modeOf(dir / "file"), 0400);
}

TEST(FilesPathComponent, AcceptsOnlyASingleName) {
    struct Case {
        std::string_view name;
        bool plain;
    };
    // "..." is an ordinary name, unlike "." and "..". The backslash is refused although POSIX
    // allows it in names. A NUL would end the name early in a system call, turning "a\0b" into
    // "a".
    const Case cases[] = {
        {"notes.db", true},
        {".hidden", true},
        {"...", true},
        {"é", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/", false},
        {"a\\b", false},
        {std::string_view("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPlainPathComponent(c.name), c.plain) << c.name;
    }
}

TEST(FilesRead, ReadsWholeRegularFiles) {
    testing::TempDir dir;
    std::string large(100000, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        // 7 is odd, so the low byte of i * 7 runs through all 256 values before repeating; NULs
        // and line ends must survive the read.
        large[i] = static_cast<char>(i * 7);
    }
    writePlain(dir / "large", large);
    writePlain(dir / "empty", "");

    EXPECT_EQ(text(*readFileNoFollow(dir / "large")), large);
    EXPECT_TRUE(readFileNoFollow(dir / "empty")->empty());

    auto present = readFileIfPresent(dir / "large");
    // Two layers: the outer result says whether the lookup worked, the inner optional whether
    // there was a file.
    ASSERT_TRUE(present && *present);
    EXPECT_EQ(text(**present), large);
    auto absent = readFileIfPresent(dir / "absent");
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, std::nullopt);
    EXPECT_EQ(readFileNoFollow(dir / "absent").error().errorNumber, ENOENT);
}

TEST(FilesRead, RefusesLinksAndWhatIsNotARegularFile) {
    testing::TempDir dir;
    writePlain(dir / "real", "secret");
    fs::create_symlink(dir / "real", dir / "link");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        fs::path path;
        int errorNumber;
    };
    const Case cases[] = {
        {dir / "link", ELOOP}, {dir / "folder", EISDIR}, {dir / "fifo", EINVAL},  // must not block waiting for a writer
    };
    for (const auto& c : cases) {
        auto read = readFileNoFollow(c.path);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().errorNumber, c.errorNumber) << c.path;
        // The lenient variant forgives absence alone; a link, folder or fifo is still an error and
        // not reported as missing.
        EXPECT_FALSE(readFileIfPresent(c.path)) << c.path;
    }
}

TEST(FilesRead, BeneathARootNoLinkAtAnyStepIsFollowed) {
    testing::TempDir dir;
    fs::create_directories(dir / "root" / "real");
    writePlain(dir / "root" / "real" / "file", "secret");
    writePlain(dir / "outside", "elsewhere");
    fs::create_directory_symlink(dir / "root" / "real", dir / "root" / "linked");
    fs::create_symlink(dir / "outside", dir / "root" / "real" / "escape");

    EXPECT_EQ(text(*readFileBeneath(dir / "root", "real/file")), "secret");
    struct Case {
        const char* relative;
        int errorNumber;
    };
    // The first link stays inside the root and is refused all the same. "real/../real/file" would
    // also end inside, yet any ".." tried here is rejected as an invalid path.
    const Case cases[] = {
        {"linked/file", ELOOP},  // a link in a middle folder
        {"real/escape", ELOOP},  // a link as the file
        {"../outside", EINVAL},  // climbing out
        {"real/../real/file", EINVAL}, {"", EINVAL},
    };
    for (const auto& c : cases) {
        auto read = readFileBeneath(dir / "root", c.relative);
        ASSERT_FALSE(read) << c.relative;
        EXPECT_EQ(read.error().errorNumber, c.errorNumber) << c.relative;
    }
    auto absent = readFileBeneathIfPresent(dir / "root", "real/absent");
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, std::nullopt);
}

TEST(FilesRemove, MissingCountsAsRemoved) {
    testing::TempDir dir;
    writePlain(dir / "file", "x");
    fs::create_directory(dir / "folder");

    EXPECT_TRUE(removeFile(dir / "file"));
    EXPECT_FALSE(fs::exists(dir / "file"));
    EXPECT_TRUE(removeFile(dir / "file"));
    EXPECT_FALSE(removeFile(dir / "folder"));
}

}  // namespace
}  // namespace rizi::files
