/*
 * Opens, checkpoints, closes and removes one account's store through AccountWorkspaceController,
 * then checks what is published in memory and what is left on disk. Openings and checkpoints are
 * asynchronous: they are spawned on `main`, and `finish` runs that loop until the task is done
 * before taking its result. An account that is already open is handed back as it stands, so a test
 * that needs a true reopening calls `close(true)` first. What the second opening finds must then
 * come from the files under the fixture's folder.
 */
#include "store/account_workspace_controller.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "base/task_handle.hpp"
#include "notebook_fixture.hpp"
#include "sealing/vault_files.hpp"
#include "settings/insight_template_store.hpp"
#include "support/file_modes.hpp"

namespace rizi::store {
namespace {

namespace fs = std::filesystem;

class AccountWorkspaceControllerTest : public testing::NotebookTest {
protected:
    AccountWorkspaceControllerTest() {
        AccountWorkspaceDependencies dependencies{UserDirectories(folder / "support", folder / "documents")};
        dependencies.defaults = &defaults;
        dependencies.recovery = &recovery;
        dependencies.templates = &templates;
        dependencies.main = &main;
        dependencies.cancelCardGeneration = [this] { ++cardCancellations; };
        controller = std::make_unique<AccountWorkspaceController>(std::move(dependencies));
    }
    ~AccountWorkspaceControllerTest() override {
        controller->close(true);
        // Draining the loop here lets tasks that the close left queued run while the controller
        // and the stores they may use still exist; the members are destroyed only after this body.
        main.runUntilIdle();
    }

    TaskHandle<Result<std::shared_ptr<model::ModelContainer>, OpeningError>> startOpening(
        std::shared_ptr<sealing::VaultAccess> access, bool allowsNewStore = true) {
        return spawn(main, controller->open("account-1", std::move(access), allowsNewStore));
    }
    template <class T>
    T finish(const TaskHandle<T>& handle) {  // a copy: the handle may be a temporary
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    fs::path root() const { return folder / "support" / "ViviRudadavEzuzivir" / "account-1"; }

    InMemoryUserDefaults defaults;
    VaultClosingRecovery recovery{std::nullopt, folder.path() / "support"};
    settings::InsightTemplateStore templates;
    // Declared after `defaults`, `recovery` and `templates`: members are destroyed in reverse
    // order, so the controller goes before the objects it points to.
    std::unique_ptr<AccountWorkspaceController> controller;
    int cardCancellations = 0;
};

TEST_F(AccountWorkspaceControllerTest, AFreshAccountOpensWithItsLayoutSealedAndPublished) {
    const auto opened = finish(startOpening(newAccess()));
    ASSERT_TRUE(opened) << opened.error().description;
    EXPECT_EQ(controller->accountID(), "account-1");
    EXPECT_EQ(controller->modelContainer(), opened.value());
    ASSERT_NE(controller->mainContext(), nullptr);
    EXPECT_EQ(rizi::testing::permissionsOf(root()), 0700u);
    EXPECT_EQ(rizi::testing::permissionsOf(root() / "clinical.vault"), 0600u);
    EXPECT_EQ(templates.filePath(), root() / "insight-templates.json");
    const auto sealedTemplates = files::readFileNoFollow(root() / "insight-templates.json").value();
    EXPECT_TRUE(std::equal(sealing::kVaultMagic.begin(), sealing::kVaultMagic.end(), sealedTemplates.begin()));

    // A different access is handed in, yet the comparison below is of shared pointers: it must be
    // the very same container, not a second one over the same file.
    const auto again = finish(startOpening(newAccess()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value(), opened.value()) << "the open account is given as it is";
}

TEST_F(AccountWorkspaceControllerTest, TheProgramsFoldersAndMarkersLeftOpenAreClosedByTheOpening) {
    // An earlier version, a restored copy or a loose umask left everything open.
    const fs::path support = folder / "support";
    const auto account = root();
    ASSERT_TRUE(finish(startOpening(newAccess())));
    ASSERT_TRUE(finish(spawn(main, controller->checkpoint())));
    controller->close(true);
    for (const auto* marker : {".legacy-migrated-v1", ".vault-migrated-v1"}) {
        fs::permissions(account / marker, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::group_write | fs::perms::others_read |
                                              fs::perms::others_write);
    }
    // `fs::permissions` throws for a path that does not exist, so the first opening and checkpoint
    // must have made these folders and the two markers by now. Folders go to 0777 and markers to
    // 0666, and both must come back without the group and other bits.
    for (const auto& open :
         {support, support / "ViviRudadavEzuzivir", account, support / "DedoRerurudClosingRecovery"}) {
        fs::permissions(open, fs::perms::all);
    }
    ASSERT_TRUE(finish(startOpening(newAccess())));
    ASSERT_TRUE(finish(spawn(main, controller->checkpoint())));  // a checkpoint passes closing recovery's folder

    const std::vector<std::pair<fs::path, unsigned>> modes = {
        {support, 0700u},
        {support / "ViviRudadavEzuzivir", 0700u},
        {account, 0700u},
        {account / ".legacy-migrated-v1", 0600u},
        {account / ".vault-migrated-v1", 0600u},
        {account / "clinical.vault", 0600u},
        {support / "DedoRerurudClosingRecovery", 0700u},
    };
    for (const auto& [path, mode] : modes) EXPECT_EQ(rizi::testing::permissionsOf(path), mode) << path;
}

TEST_F(AccountWorkspaceControllerTest, OfTwoQuickOpeningsOnlyTheSecondPublishes) {
    // Both are started before the loop is run to finish either, so the second request arrives
    // while the first is unfinished and the first ends as cancelled, not as a second container.
    auto first = startOpening(newAccess());
    auto second = startOpening(newAccess());
    const auto firstResult = finish(first);
    const auto secondResult = finish(second);
    ASSERT_FALSE(firstResult);
    EXPECT_EQ(firstResult.error().kind, OpeningError::Kind::cancelled);
    ASSERT_TRUE(secondResult) << secondResult.error().description;
    EXPECT_EQ(controller->modelContainer(), secondResult.value());
}

TEST_F(AccountWorkspaceControllerTest, ALockBeforeOrDuringTheOpeningPublishesNothing) {
    auto access = newAccess();
    auto opening = startOpening(access);
    // The test keeps the same access object the opening was given, so invalidating it here reaches
    // the opening already under way.
    access->invalidate();
    const auto result = finish(opening);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description, "Unlock your data to continue.");
    EXPECT_EQ(controller->modelContainer(), nullptr);
}

TEST_F(AccountWorkspaceControllerTest, ASessionLeftRecordingIsClosedByTheOpening) {
    ASSERT_TRUE(finish(startOpening(newAccess())));
    auto& context = *controller->mainContext();
    auto session = addSession(context, "left recording");
    session->setIsActive(true);
    // Puts the session on disk still marked active, as a program that died while recording would
    // leave it.
    ASSERT_TRUE(finish(spawn(main, controller->checkpoint())));
    controller->close(true);

    ASSERT_TRUE(finish(startOpening(newAccess())));
    auto sessions = controller->mainContext()->fetch<model::TranscriptionSession>().value();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(sessions.front()->isActive());
    EXPECT_TRUE(sessions.front()->transcriptRetentionStartedAt().has_value());
}

TEST_F(AccountWorkspaceControllerTest, ACheckpointThatCannotWritePreservesAndTheNextOpeningRestores) {
    ASSERT_TRUE(finish(startOpening(newAccess())));
    auto& context = *controller->mainContext();
    addSession(context, "saved");
    ASSERT_TRUE(finish(spawn(main, controller->checkpoint())));

    sqlite3* other = nullptr;  // the disk refuses the next write
    ASSERT_EQ(sqlite3_open((root() / "clinical.vault").c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock without changing anything, so the controller's
    // write is refused until the rollback below; the restoring opening needs that lock free again.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    addSession(context, "pending at the lock");
    const auto checkpoint = finish(spawn(main, controller->checkpoint()));
    // A preserved change still counts as a failed checkpoint: the caller is not told that the
    // store was written.
    EXPECT_FALSE(checkpoint);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    controller->close(true);

    ASSERT_TRUE(finish(startOpening(newAccess())));
    EXPECT_EQ(titles(controller->modelContainer()), (std::vector<std::string>{"pending at the lock", "saved"}));
}

TEST_F(AccountWorkspaceControllerTest, RemovingTheOpenAccountsDataClosesItFirst) {
    ASSERT_TRUE(finish(startOpening(newAccess())));
    ASSERT_TRUE(controller->removeLocalData("account-1"));
    EXPECT_EQ(controller->modelContainer(), nullptr);
    EXPECT_FALSE(fs::exists(root()));
    // Joined to the accounts' folder, this ID would lead to `support/elsewhere`, outside it, so it
    // must be refused as an ID.
    EXPECT_FALSE(controller->removeLocalData("../elsewhere"));
}

}  // namespace
}  // namespace rizi::store
