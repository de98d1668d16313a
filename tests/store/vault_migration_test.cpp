/*
 * Runs the migration that brings an account folder into a sealed vault and checks both the
 * returned container and the files left behind. Each case prepares the folder by hand and then
 * calls migrate one or more times, each call standing for one opening of the account. A marker is
 * left once a migration has succeeded; with it in place, later calls open the existing vault and
 * do not build a new one.
 */
#include "store/vault_migration.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "model/records_fixture.hpp"
#include "notebook_fixture.hpp"
#include "sealing/vault_files.hpp"
#include "store/plain_legacy_store.hpp"
#include "store/whole_store_archive.hpp"

namespace rizi::store {
namespace {

namespace fs = std::filesystem;
using model::testing::item;

class VaultMigrationTest : public testing::NotebookTest {
protected:
    // The paths are derived from the directories, so directories must stay declared before paths
    // and be ready when this body runs.
    VaultMigrationTest() : directories(folder / "support", folder / "documents") {
        paths = AccountStoragePaths::prepareDirectories("account-1", directories).value();
    }
    // The call names no vault, so the mount is state shared by the whole process; left in place,
    // it would carry over into the next test.
    ~VaultMigrationTest() override { sealing::unmountVault(); }

    Result<std::shared_ptr<model::ModelContainer>, StoreFailure> migrate(bool allowsNewStore) {
        return VaultMigration::migrateLegacyVault(paths, newAccess(), allowsNewStore, recovery);
    }

    // An older account folder: its records in the plain store.
    void writeLegacyStore(int sessions) {
        auto legacy = PlainLegacyStore::open(paths.storePath, model::appSchemaV1(), true).value();
        model::ModelContext context(std::make_shared<model::ModelContainer>(model::appSchemaV1(), legacy));
        // All sessions share this one folder, so after the migration every session must lead back
        // to the name "Ada".
        auto client = std::make_shared<model::Folder>();
        client->setId(Uuid::random());
        client->setName("Ada");
        context.insert(client);
        for (int i = 0; i < sessions; ++i) {
            auto session = std::make_shared<model::TranscriptionSession>();
            session->setId(Uuid::random());
            session->setCustomName("Legacy " + std::to_string(i));
            context.insert(session);
            session->applyTranscriptItems({item("line", 0), item("more", 1)});
            legacyIds.push_back(session->id());
            // The membership is not inserted by hand. It reaches the context through the folder
            // and session it links, and the test of the carried store relies on that when it asks
            // each session for its folder.
            auto membership = std::make_shared<model::FolderMembership>();
            membership->setId(Uuid::random());
            membership->setFolder(client);
            membership->setSession(session);
        }
        // ASSERT macros return without a value on failure, so this function has to stay void.
        ASSERT_TRUE(context.save());
    }

    UserDirectories directories;
    AccountStoragePaths paths;
    VaultClosingRecovery recovery{std::nullopt, folder.path() / "support"};
    std::vector<Uuid> legacyIds;
};

TEST_F(VaultMigrationTest, ANewAccountStartsWithASealedEmptyNotebookAndAMarker) {
    // With neither a vault nor an older store there is nothing to open, and a call without leave
    // must fail before it creates the vault file.
    EXPECT_FALSE(migrate(false)) << "no store may be created without leave";
    EXPECT_FALSE(fs::exists(paths.rootDirectory / "clinical.vault"));

    auto container = migrate(true);
    ASSERT_TRUE(container) << container.error().description();
    EXPECT_FALSE(hasSQLiteHeader(paths.rootDirectory / "clinical.vault").value()) << "an empty sealed archive";
    EXPECT_TRUE(titles(container.value()).empty());
    EXPECT_TRUE(fs::exists(paths.rootDirectory / VaultMigration::kMarkerName));
    ASSERT_TRUE(migrate(false)) << "the next opening only checks the marker";

    // The marker stays while the vault goes. Even with leave to create a store the call must fail,
    // since a fresh empty notebook would hide the loss of the old one.
    fs::remove(paths.rootDirectory / "clinical.vault");
    auto gone = migrate(true);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().is(sealing::VaultError::invalidStore)) << "a migrated notebook is never built again";
}

TEST_F(VaultMigrationTest, AnOlderPlainStoreIsCarriedInOnceWithItsIdentifiers) {
    writeLegacyStore(3);
    // Two extra files show which ones are sealed: the templates are, while the file whose name
    // starts with a dot is not touched.
    std::ofstream(paths.rootDirectory / "insight-templates.json") << R"({"templates":[]})";
    std::ofstream(paths.rootDirectory / ".hidden-state") << "left as it is";

    auto container = migrate(true);
    ASSERT_TRUE(container) << container.error().description();
    model::ModelContext context(container.value());
    auto sessions = context.fetch<model::TranscriptionSession>().value();
    ASSERT_EQ(sessions.size(), 3u);
    for (const auto& session : sessions) {
        EXPECT_NE(std::find(legacyIds.begin(), legacyIds.end(), session->id()), legacyIds.end());
        EXPECT_EQ(session->segments().size(), 2u);
        ASSERT_NE(session->folder(), nullptr);
        EXPECT_EQ(session->folder()->name(), "Ada");
    }
    EXPECT_FALSE(fs::exists(paths.storePath)) << "the plain store is gone";
    EXPECT_FALSE(fs::exists(paths.rootDirectory / VaultMigration::kWorkingName));
    const auto templates = files::readFileNoFollow(paths.rootDirectory / "insight-templates.json").value();
    // Compares only the leading bytes, since a sealed file starts with the magic and plain JSON
    // does not.
    EXPECT_TRUE(std::equal(sealing::kVaultMagic.begin(), sealing::kVaultMagic.end(), templates.begin()))
        << "account files are sealed in place";
    // "left as it is" has 13 characters, so the file has kept its size.
    EXPECT_EQ(files::readFileNoFollow(paths.rootDirectory / ".hidden-state").value().size(), 13u);

    // The second call finds the marker and no plain store, and must still list the same three
    // sessions.
    container = migrate(true);
    ASSERT_TRUE(container);
    EXPECT_EQ(titles(container.value()).size(), 3u) << "copied once";
}

TEST_F(VaultMigrationTest, RefusalsLeaveNoMarker) {
    std::ofstream(paths.storePath) << "not a database";  // an older store that cannot be read
    auto unreadable = migrate(true);
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(fs::exists(paths.storePath)) << "kept, never deleted";
    EXPECT_FALSE(fs::exists(paths.rootDirectory / "clinical.vault"));
    // Clears the first obstacle, so that the next refusal can come only from the link.
    fs::remove(paths.storePath);

    fs::create_symlink("/etc/hostname", paths.rootDirectory / "linked");
    auto linked = migrate(true);
    ASSERT_FALSE(linked);
    EXPECT_TRUE(linked.error().is(sealing::VaultError::invalidStore));
    // Checked after both refusals, so neither the unreadable store nor the link may have left a
    // marker.
    EXPECT_FALSE(fs::exists(paths.rootDirectory / VaultMigration::kMarkerName));
    fs::remove(paths.rootDirectory / "linked");

    // The access is for account-2 while the paths belong to account-1. It still has 60 seconds to
    // run, so the locked error comes from the wrong account and not from expiry.
    auto other = std::make_shared<sealing::VaultAccess>("account-2", crypto::SymmetricKey::generate(),
                                                        clock.now().addingSeconds(60), clock);
    auto foreign = VaultMigration::migrateLegacyVault(paths, other, true, recovery);
    ASSERT_FALSE(foreign);
    EXPECT_TRUE(foreign.error().is(sealing::VaultError::locked));
}

}  // namespace
}  // namespace rizi::store
