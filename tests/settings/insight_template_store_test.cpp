/*
 * Loads the insight templates from a folder and checks what the store publishes and what it leaves
 * on disk. A load is a task that is spawned on the main executor and reads on a second one, so the
 * tests have to turn the main executor until the task is done. Where loads overlap, each read gets
 * a hand-driven executor of its own, and the test decides which one finishes first.
 */
#include "settings/insight_template_store.hpp"

#include <gtest/gtest.h>

#include "base/task_handle.hpp"
#include "support/temp_dir.hpp"

namespace rizi::settings {
namespace {

class InsightTemplateStoreTest : public ::testing::Test {
protected:
    // The failed wait is only an EXPECT, so value() is still reached then. Tests look at the
    // result themselves, since a refused file is an expected outcome.
    Result<void, store::StoreFailure> load() {
        auto handle = spawn(main, store.load(folder.path(), worker));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    std::string fileText() {
        auto bytes = files::readFileNoFollow(folder / "insight-templates.json").value();
        return std::string(bytes.begin(), bytes.end());
    }

    rizi::testing::TempDir folder;
    ManualExecutor main;
    SerialQueue worker{"test-templates"};
    InsightTemplateStore store;
};

TEST_F(InsightTemplateStoreTest, AMissingFileStartsWithTheBuiltInsAndIsWritten) {
    ASSERT_TRUE(load());
    ASSERT_EQ(store.templates().size(), 3u);
    EXPECT_EQ(store.filePath(), folder / "insight-templates.json");
    EXPECT_NE(fileText().find(R"("version":1)"), std::string::npos);
    EXPECT_EQ(store.templateWithID(std::nullopt), std::nullopt);
    EXPECT_EQ(store.templateWithID(store.templates()[1].id)->id, store.templates()[1].id);

    store.reset();
    EXPECT_EQ(store.filePath(), std::nullopt);
}

TEST_F(InsightTemplateStoreTest, FilesThatAreNotOursAreRefusedAndLeftAlone) {
    // A present but empty list must not be filled with the built-ins; those are for a folder
    // without the file.
    ASSERT_TRUE(
        files::atomicReplace(folder / "insight-templates.json", std::string_view(R"({"version":1,"templates":[]})")));
    ASSERT_TRUE(load());
    EXPECT_TRUE(store.templates().empty()) << "an empty list is a valid list";

    const std::string_view future = R"({"version":2,"templates":[]})";
    ASSERT_TRUE(files::atomicReplace(folder / "insight-templates.json", future));
    auto refused = load();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(sealing::VaultError::invalidStore));
    EXPECT_EQ(fileText(), future) << "not rewritten";
}

TEST_F(InsightTemplateStoreTest, OnlyTheNewestOfOverlappingLoadsPublishes) {
    rizi::testing::TempDir other;
    const std::string_view empty = R"({"version":1,"templates":[]})";
    ASSERT_TRUE(files::atomicReplace(other / "insight-templates.json", empty));
    // The first account's read is held back until the second account's load has published.
    ManualExecutor slow;
    ManualExecutor quick;
    // The main executor only starts this load: its read waits in slow until that executor is run
    // further down. The reset and the second load then happen while the first is still open.
    auto first = spawn(main, store.load(folder.path(), slow));
    main.runUntilIdle();  // its read has begun
    store.reset();        // the next opening begins
    auto second = spawn(main, store.load(other.path(), quick));
    main.runUntilIdle();
    quick.runUntilIdle();
    ASSERT_TRUE(main.runUntil([&] { return second.isDone(); }));
    ASSERT_TRUE(second.value());
    ASSERT_TRUE(store.templates().empty());
    // The late read ends now. Its folder holds no file, so publishing it would replace the empty
    // list with the three built-ins and change the file path.
    slow.runUntilIdle();
    ASSERT_TRUE(main.runUntil([&] { return first.isDone(); }));
    EXPECT_TRUE(store.templates().empty()) << "the overtaken account's built-ins are not published";
    EXPECT_EQ(store.filePath(), other / "insight-templates.json");

    // A reset while a load reads leaves the store reset.
    auto overtaken = spawn(main, store.load(folder.path(), slow));
    main.runUntilIdle();
    store.reset();
    // Runs whatever the reset left queued before the read is let go, so the read is certain to end
    // after the reset.
    main.runUntilIdle();
    slow.runUntilIdle();
    ASSERT_TRUE(main.runUntil([&] { return overtaken.isDone(); }));
    EXPECT_EQ(store.filePath(), std::nullopt);
}

}  // namespace
}  // namespace rizi::settings
