/*
 * Drives a writer that collects record changes and puts them into an encrypted database file,
 * either on a later flush or at once in a synchronous save. Flushes, saves and loads run inside
 * the writer's queue through sync, while enqueue and close are called directly from the test.
 * Results are read by opening the file anew with another access, so the checks see what reached
 * the disk and not what the writer still holds.
 */
#include "store/store_writer.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "notebook_fixture.hpp"

namespace rizi::store {
namespace {

using testing::NotebookTest;

// Only the key varies in the identifier, so two calls with the same key give two versions of one
// record, as with the old and new "C" below.
std::shared_ptr<const model::Snapshot> record(const std::string& key, const std::string& name) {
    model::Snapshot snapshot;
    snapshot.identifier = model::PersistentIdentifier{"DedoRerurudVault-account-1", "Folder", key};
    snapshot.attributes = {{"name", name}};
    return std::make_shared<const model::Snapshot>(std::move(snapshot));
}

class StoreWriterTest : public NotebookTest {
protected:
    // Sorts the decoded names so that a comparison does not depend on the order in which rows are
    // loaded.
    std::vector<std::string> storedNames() {
        auto database = EncryptedRecordDatabase::open(file(), newAccess(), false);
        EXPECT_TRUE(database);
        if (!database) return {};
        auto rows = database.value()->load();
        EXPECT_TRUE(rows);
        std::vector<std::string> names;
        for (const auto& row : rows.value()) {
            auto snapshot = model::decodeSnapshot(row.payload);
            names.push_back(std::get<std::string>(snapshot->attributes.at("name")));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Blocks until the flush has run on the writer's queue and hands its result back to the test.
    Result<void, StoreFailure> flush(EncryptedStoreWriter& writer) {
        return writer.queue().sync([&] { return writer.flush(); });
    }
};

TEST_F(StoreWriterTest, OneFlushWritesTheLastChangeOfEachRecord) {
    EncryptedStoreWriter writer(file(), newAccess());
    ASSERT_TRUE(flush(writer));
    EXPECT_FALSE(std::filesystem::exists(file())) << "nothing pending: nothing created";

    const auto gone = record("A", "written then deleted");
    const auto back = record("B", "deleted then written");
    // Three changes pile up before one flush. A is written and then deleted, so it is absent; B is
    // deleted and then written, so it is present; C is written twice and keeps "new".
    writer.enqueue({{gone, record("C", "old")}, {}}, false);
    writer.enqueue({{}, {gone->identifier, back->identifier}}, false);
    writer.enqueue({{back, record("C", "new")}, {}}, false);
    ASSERT_TRUE(flush(writer));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"deleted then written", "new"}));
}

TEST_F(StoreWriterTest, AFailedSynchronousSaveTakesBackOnlyItsOwnChange) {
    EncryptedStoreWriter writer(file(), newAccess());
    ASSERT_TRUE(writer.queue().sync([&] { return writer.saveSynchronously({{record("A", "first")}, {}}); }));
    writer.enqueue({{record("B", "handed over earlier")}, {}}, false);

    sqlite3* other = nullptr;  // another connection holds the write lock
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write, so the
    // save below meets a file it cannot write to.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto failed = writer.queue().sync([&] { return writer.saveSynchronously({{record("C", "failed save")}, {}}); });
    ASSERT_FALSE(failed);
    // The lock has to go before the next flush, or that flush would fail for the same reason as
    // the save.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_TRUE(flush(writer));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"first", "handed over earlier"}))
        << "the earlier change is written; the failed save's own change is not written twice";
}

TEST_F(StoreWriterTest, AClosedWriterRefusesWorkAndNeverRebuildsFromAPartialChange) {
    EncryptedStoreWriter first(file(), newAccess());
    first.enqueue({{record("A", "a"), record("B", "b")}, {}}, true);
    ASSERT_TRUE(flush(first));

    EncryptedStoreWriter writer(file(), newAccess());
    EncryptedRecordDatabase::RowVisitor checkOnly;
    // The writer has loaded the two stored records by now, so the refusal below comes from the
    // close and not from a file it could not open.
    ASSERT_TRUE(writer.queue().sync([&] { return writer.loadDatabase(checkOnly); }));
    writer.close();
    writer.enqueue({{record("C", "after close")}, {}}, true);
    auto refused = flush(writer);
    ASSERT_FALSE(refused);
    // The enqueue after the close reports nothing itself; the refusal shows only here, at the
    // flush.
    EXPECT_TRUE(refused.error().is(sealing::VaultError::locked));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"a", "b"})) << "the file keeps every record";
}

TEST_F(StoreWriterTest, AChangeTakenButNotWrittenBeforeTheCloseIsReportedUnwritten) {
    // A lock closes the writer between a deferred save and its flush.
    EncryptedStoreWriter writer(file(), newAccess());
    writer.enqueue({{record("A", "taken before the lock")}, {}}, false);
    writer.close();
    auto flushed = flush(writer);
    ASSERT_FALSE(flushed) << "the dropped change was never written";
    EXPECT_TRUE(flushed.error().is(sealing::VaultError::locked));
    // The first write would have created the file, so its absence shows that nothing was written
    // on closing either.
    EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
}  // namespace rizi::store
