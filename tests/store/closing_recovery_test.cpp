/*
 * Checks how changes that could not be written before a lock reach the store at its next opening.
 * Between `beginCapturing` and `endCapturing`, `capture` keeps a sealed archive together with the
 * account and the hash of the store file it was taken from. `recover` later compares the file on
 * disk with that hash and with the archive itself, and either leaves the archive's state in place
 * and drops the entry, or fails and keeps both file and entry as they were.
 */
#include "store/closing_recovery.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "base/encoding.hpp"
#include "notebook_fixture.hpp"
#include "store/whole_store_archive.hpp"
#include "support/file_modes.hpp"

namespace rizi::store {
namespace {

using testing::NotebookTest;

class ClosingRecoveryTest : public NotebookTest {
protected:
    std::shared_ptr<model::ModelContainer> openRecovering(bool createIfMissing,
                                                          std::shared_ptr<sealing::VaultAccess> access = {}) {
        if (!access) access = newAccess();
        auto configuration =
            EncryptedStoreConfiguration::make(model::appSchemaV1(), file(), std::move(access), createIfMissing);
        // Set before `makeContainer`, since recovery is part of the opening: a refused entry makes
        // the opening fail and this function return null, with the reason in `lastOpenFailure`.
        configuration->closingRecovery = &recovery;
        auto container = makeContainer(configuration);
        lastOpenFailure = container ? std::nullopt : std::optional(container.error().description());
        return container ? container.value() : nullptr;
    }

    Result<void, StoreFailure> recover(const std::string& account, const sealing::VaultAccess& access) {
        return recovery.io().sync([&] { return recovery.recover(file(), account, access); });
    }

    // Each call gives different bytes even for equal titles, because the ids are random, so a test
    // that compares bytes or hashes must seal once and reuse the result.
    std::vector<std::uint8_t> sealedState(std::vector<std::string> titles) {
        std::vector<model::Snapshot> snapshots;
        for (auto& title : titles) {
            model::Snapshot snapshot;
            snapshot.identifier =
                model::PersistentIdentifier::permanent("DedoRerurudVault-account-1", "TranscriptionSession");
            snapshot.attributes = {{"id", Uuid::random()}, {"customName", title}};
            snapshots.push_back(std::move(snapshot));
        }
        return sealArchive(snapshots, *newAccess()).value();
    }

    void captureEntry(std::optional<std::string> originalHash, std::vector<std::uint8_t> ciphertext,
                      const std::string& account = "account-1") {
        // Outside this pair of calls `capture` leaves no entry. `originalHash` is passed in and
        // not read from the file here, so a test can claim any origin; null means there was no
        // file.
        recovery.beginCapturing(file());
        recovery.io().sync([&] { recovery.capture(file(), account, originalHash, ciphertext); });
        recovery.endCapturing(file());
    }

    std::filesystem::path entryFile() {
        return recovery.io().sync([&] { return recovery.entryPath(file()); }).value();
    }

    VaultClosingRecovery recovery{std::nullopt, folder.path() / "support"};
    std::optional<std::string> lastOpenFailure;
};

TEST_F(ClosingRecoveryTest, AFailedCheckpointIsPreservedAndTheNextOpeningAppliesIt) {
    auto access = newAccess();
    {
        auto container = openRecovering(true, access);
        model::ModelContext context(container);
        addSession(context, "saved");
        ASSERT_TRUE(context.save());
        auto& store = storeOf(container);
        // From here `save()` can succeed before the data is on disk, so the refused write shows up
        // in the flush and not in the second save.
        store.setAsynchronousSaves(true);

        sqlite3* other = nullptr;  // the disk cannot be written: the flush fails
        ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        addSession(context, "not yet on disk");
        ASSERT_TRUE(context.save());
        auto flushed = spawn(main, store.writer().flushAsync());
        ASSERT_TRUE(main.runUntil([&] { return flushed.isDone(); }));
        ASSERT_FALSE(flushed.value());

        // Must come while the access is still valid, since the pending state has to be sealed for
        // the entry; the access is invalidated only afterwards.
        auto preserved = spawn(main, store.preservePendingForLock());
        ASSERT_TRUE(main.runUntil([&] { return preserved.isDone(); }));
        ASSERT_TRUE(preserved.value());
        EXPECT_EQ(rizi::testing::permissionsOf(entryFile()), 0600u);
        EXPECT_EQ(rizi::testing::permissionsOf(entryFile().parent_path()), 0700u);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        access->invalidate();  // the lock ends the access; the pending change is dropped with it
    }
    auto reopened = openRecovering(false);
    ASSERT_NE(reopened, nullptr) << *lastOpenFailure;
    EXPECT_EQ(titles(reopened), (std::vector<std::string>{"not yet on disk", "saved"}));
    EXPECT_FALSE(std::filesystem::exists(entryFile())) << "applied once, then gone";

    model::ModelContext context(reopened);
    addSession(context, "after");
    ASSERT_TRUE(context.save());
    // Recovery puts a whole-store archive where the database was, so a file that opens as a record
    // database shows that it was converted back.
    EXPECT_TRUE(EncryptedRecordDatabase::openReadOnly(file(), newAccess())) << "rebuilt as a record database";
}

TEST_F(ClosingRecoveryTest, OnlyAStoreBeingPreservedLeavesAnEntry) {
    recovery.io().sync([&] { recovery.capture(file(), "account-1", std::nullopt, sealedState({"x"})); });
    EXPECT_FALSE(std::filesystem::exists(entryFile()));
    EXPECT_FALSE(recovery.hasPendingEntries());
    EXPECT_TRUE(recover("account-1", *newAccess())) << "nothing to do";
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(ClosingRecoveryTest, DecisionByTheFileOnDisk) {
    const auto captured = sealedState({"captured"});
    const auto other = sealedState({"other"});
    const auto hashOf = [](const std::vector<std::uint8_t>& bytes) {
        return encoding::hexEncode(crypto::sha256(bytes));
    };
    // `recorded` is the hash the entry claims for the file it was taken from; a null `onDisk` or
    // `afterwards` means no file.
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> onDisk;
        std::optional<std::string> recorded;
        bool succeeds;
        std::optional<std::vector<std::uint8_t>> afterwards;
    };
    // With `other` on disk and its hash recorded, the file has not changed since the capture and
    // is replaced. With `v2:feed` recorded, the same file matches neither the hash nor the
    // archive, so it stays and the entry is refused. With `captured` on disk the recorded hash
    // does not matter, as the state is already there.
    const Case cases[] = {
        {"no file, taken before any file", std::nullopt, std::nullopt, true, captured},
        {"no file, but taken from one", std::nullopt, hashOf(other), false, std::nullopt},
        {"file already the captured state", captured, std::nullopt, true, captured},
        {"file of unknown origin", other, std::nullopt, false, other},
        {"file as it was taken", other, hashOf(other), true, captured},
        {"file saved since, to the captured state", captured, hashOf(other), true, captured},
        {"file saved since, to something else", other, "v2:feed", false, other},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file());
        if (c.onDisk) {
            ASSERT_TRUE(files::atomicReplace(file(), *c.onDisk));
        }
        captureEntry(c.recorded, captured);
        EXPECT_EQ(static_cast<bool>(recover("account-1", *newAccess())), c.succeeds) << c.name;
        const auto disk = files::readFileIfPresent(file()).value();
        EXPECT_EQ(disk, c.afterwards) << c.name;
        EXPECT_EQ(std::filesystem::exists(entryFile()), !c.succeeds) << c.name << ": a refused entry is kept";
        (void)recovery.io().sync([&] { return recovery.discard(file()); });
    }
}

TEST_F(ClosingRecoveryTest, AnEntryOfAnotherAccountOrATamperedOneIsRefusedAndKept) {
    // The archive is valid and sealed with the usual key; only the account recorded with the entry
    // differs from the one recovering.
    captureEntry(std::nullopt, sealedState({"mine"}), "account-2");
    auto refused = recover("account-1", *newAccess());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(sealing::VaultError::invalidStore));
    EXPECT_TRUE(std::filesystem::exists(entryFile()));
    // Even with `createIfMissing` true, the opening must not start an empty store while an entry
    // is refused.
    EXPECT_FALSE(openRecovering(true)) << "the opening ends with the recovery's failure";
    EXPECT_EQ(lastOpenFailure, "The encrypted data store could not be read. It has not been replaced or reset.");

    auto tampered = sealedState({"mine"});
    tampered.back() ^= 0x01;
    captureEntry(std::nullopt, tampered);
    EXPECT_FALSE(recover("account-1", *newAccess()));
    EXPECT_TRUE(std::filesystem::exists(entryFile()));
    EXPECT_FALSE(std::filesystem::exists(file())) << "nothing unverified replaces the store";

    auto locked = newAccess();
    // The archive is sealed through another access, so the entry is good and the lock alone causes
    // the refusal: the error must be `locked`, not `invalidStore`.
    captureEntry(std::nullopt, sealedState({"mine"}));
    locked->invalidate();
    auto whileLocked = recover("account-1", *locked);
    ASSERT_FALSE(whileLocked);
    EXPECT_TRUE(whileLocked.error().is(sealing::VaultError::locked));
}

}  // namespace
}  // namespace rizi::store
