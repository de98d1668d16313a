/*
 * Checks a preferences store kept in one JSON file. Values are set through one object and read
 * through another on the same path, so they must have passed through the disk. Other cases put a
 * file in place by hand first, to see what opening it does with content it cannot use and with
 * loose permissions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/files.hpp"
#include "store/user_defaults.hpp"
#include "support/file_modes.hpp"
#include "support/temp_dir.hpp"

namespace rizi::store {
namespace {

TEST(FileUserDefaultsTest, ValuesOfEveryKindSurviveARestartInAPrivateFile) {
    rizi::testing::TempDir dir;
    // The test does not create this subfolder, so the store has to make it before it can write.
    const auto file = dir.path() / "Rizi Divirur" / "preferences.json";
    {
        FileUserDefaults defaults(file);
        defaults.setString("text", "caf\u00e9");
        defaults.setBoolean("flag", false);
        defaults.setData("bytes", {0, 1, 255});
        defaults.setString("gone", "soon");
        defaults.remove("gone");
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    FileUserDefaults reopened(file);
    EXPECT_EQ(reopened.string("text"), "caf\u00e9");
    EXPECT_EQ(reopened.boolean("flag"), false);
    EXPECT_EQ(reopened.data("bytes"), (std::vector<std::uint8_t>{0, 1, 255}));
    EXPECT_EQ(reopened.string("gone"), std::nullopt);
    // A value read as another kind is absent, not converted.
    EXPECT_EQ(reopened.boolean("text"), std::nullopt);
    EXPECT_EQ(reopened.string("flag"), std::nullopt);
}

TEST(FileUserDefaultsTest, AnUnreadableFileIsSetAsideNotOverwritten) {
    rizi::testing::TempDir dir;
    const auto file = dir.path() / "preferences.json";
    // This is well-formed JSON, but a list of numbers is not accepted as a value, so the file
    // counts as unreadable. The temporary stream closes at the end of the statement, before the
    // store opens the file.
    std::ofstream(file) << "{\"interfaceSoundEnabled\": [1, 2]}";

    FileUserDefaults defaults(file);
    EXPECT_TRUE(defaults.keys().empty());
    defaults.setBoolean("interfaceSoundEnabled", true);
    // concat appends to the file name itself, giving preferences.json.unreadable in the same
    // folder.
    std::ifstream aside(std::filesystem::path(file).concat(".unreadable"));
    std::string kept((std::istreambuf_iterator<char>(aside)), {});
    EXPECT_EQ(kept, "{\"interfaceSoundEnabled\": [1, 2]}");
    EXPECT_EQ(FileUserDefaults(file).boolean("interfaceSoundEnabled"), true);
}

TEST(FileUserDefaultsTest, ReadingMakesAFileOrFolderOpenToOthersOwnerOnly) {
    for (const auto& modes : rizi::testing::kLooseModeCases) {
        SCOPED_TRACE(::testing::Message() << std::oct << modes.file << " in " << modes.folder);
        rizi::testing::TempDir dir;
        const auto folder = dir.path() / "Rizi Divirur";
        const auto file = folder / "preferences.json";
        ASSERT_TRUE(files::ensureDirectory(folder, modes.folder));
        ASSERT_TRUE(files::atomicReplace(file, std::string_view("{\"text\":\"kept\"}"), modes.file));

        FileUserDefaults defaults(file);
        EXPECT_EQ(defaults.string("text"), "kept");
        // Nothing was set, so opening and reading alone must have tightened the modes.
        EXPECT_EQ(rizi::testing::permissionsOf(file), modes.fileAfter);
        EXPECT_EQ(rizi::testing::permissionsOf(folder), modes.folderAfter);
    }
}

}  // namespace
}  // namespace rizi::store
