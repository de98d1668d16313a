/*
 * Writes real notebook files through model contexts and opens them again in further containers, to
 * see what reached the disk and what the store refuses. Failures are provoked by appending a byte
 * to a row or by holding SQLite's write lock from a second connection; timing is controlled by
 * blocking the writer's queue. Saves are synchronous until a test switches the store to
 * asynchronous ones, after which a save only hands its change over and a flush tells whether it
 * was written. The tests at the end check the older archive form and the record identifiers on
 * their own, without a notebook.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/encoding.hpp"
#include "notebook_fixture.hpp"
#include "store/record_database.hpp"
#include "store/store_test_support.hpp"
#include "store/whole_store_archive.hpp"

namespace rizi::store {
namespace {

using testing::NotebookTest;
using testing::NoticeCounter;

// Appends a byte to a record's row, as another program changing the file would.
bool changeRow(const std::filesystem::path& file, const model::PersistentIdentifier& identifier) {
    // The id is made of hex digits only, so it can stand between the quotes of the statement
    // without escaping. When no id can be formed, the statement is not run and the result is
    // false.
    const auto id = recordID(identifier);
    return id && testing::alterWithShell(
                     file, "UPDATE records SET payload = payload || X'00' WHERE id = '" + id.value() + "'");
}

// The title of the one session with this identifier, or nothing when the read fails or finds
// another number of sessions.
std::optional<std::string> titleOf(model::ModelContext& context, const model::PersistentIdentifier& identifier) {
    // The predicate limits the read to one record. The tests below depend on this: a changed row
    // elsewhere in the file must not be touched by asking for this title.
    model::FetchDescriptor<model::TranscriptionSession> byID;
    byID.predicate = model::Predicate<model::TranscriptionSession>::identifierIs(identifier);
    auto read = context.fetch(byID);
    // The size is checked before front(), which is undefined on an empty list.
    if (!read || read->size() != 1) return std::nullopt;
    return read->front()->displayTitle();
}

// The inner scope drops the first container and its context, so the titles compared after it come
// from the file and not from objects still in memory.
TEST_F(NotebookTest, ANewNotebookIsCreatedByItsFirstSaveAndReadsBackInAnotherContainer) {
    {
        auto container = open(true);
        model::ModelContext context(container);
        EXPECT_TRUE(titles(container).empty());
        EXPECT_FALSE(std::filesystem::exists(file())) << "nothing written yet";
        addSession(context, "Intake");
        addSession(context, "Follow-up");
        ASSERT_TRUE(context.save());  // a new store saves synchronously
        EXPECT_TRUE(std::filesystem::exists(file()));
    }
    auto reopened = open(false);
    // The titles come back sorted, so "Follow-up" stands before "Intake" although it was added
    // second.
    EXPECT_EQ(titles(reopened), (std::vector<std::string>{"Follow-up", "Intake"}));
    // A new access works here because the fixture makes each one from the same key bytes.
    EXPECT_TRUE(EncryptedRecordDatabase::openReadOnly(file(), newAccess()));
}

TEST_F(NotebookTest, ARecordHoldingANonFiniteNumberStillSavesAndReadsBack) {
    auto container = open(true);
    model::ModelContext context(container);
    auto session = addSession(context, "odd");
    // NaN and infinity are the two kinds of non-finite double; both go into one record, so a
    // single save has to carry them.
    session->setCachedDuration(std::nan(""));
    session->setTranscriptionCheckpointOffset(HUGE_VAL);
    ASSERT_TRUE(context.save());
    addSession(context, "after");
    ASSERT_TRUE(context.save()) << "one odd value must not make every later save fail";

    model::ModelContext fresh(open(false));
    auto sessions = fresh.fetch<model::TranscriptionSession>();
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 2u);
    for (const auto& read : *sessions) {
        if (read->displayTitle() != "odd") continue;
        // NaN is unequal even to itself, so EXPECT_EQ would fail on a correct copy. Infinity
        // equals itself and can be compared directly.
        EXPECT_TRUE(std::isnan(*read->cachedDuration()));
        EXPECT_EQ(read->transcriptionCheckpointOffset(), HUGE_VAL);
    }
}

TEST_F(NotebookTest, ARecordIsReadWhenFirstUsedAndARowChangedAfterOpeningIsRefusedThen) {
    model::PersistentIdentifier intake;
    model::PersistentIdentifier followUp;
    {
        auto container = open(true);
        model::ModelContext context(container);
        addSession(context, "Intake");
        addSession(context, "Follow-up");
        ASSERT_TRUE(context.save());
    }
    // The identifiers are collected from a notebook that was saved and reopened. The container
    // opened further down has a store of its own, so what this context has read does not serve it.
    model::ModelContext first(open(false));
    auto sessions = first.fetch<model::TranscriptionSession>();
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 2u);
    for (const auto& session : *sessions) {
        (session->displayTitle() == "Intake" ? intake : followUp) = session->persistentModelID();
    }

    // Opened and verified, nothing read yet; then another program changes one row.
    auto container = open(false);
    // The change has to come after the opening: the opening checks the file as a whole and would
    // refuse it, as the end of this test shows.
    ASSERT_TRUE(changeRow(file(), intake));

    model::ModelContext context(container);
    // The untouched row still reads, so the refusal that follows is due to the changed row and not
    // to the file having changed at all.
    EXPECT_EQ(titleOf(context, followUp), "Follow-up");
    // Without a predicate the fetch needs both sessions. One bad row fails the whole fetch; it
    // does not return the good session alone.
    EXPECT_FALSE(context.fetch<model::TranscriptionSession>()) << "the changed row is refused when first read";

    auto configuration = EncryptedStoreConfiguration::make(model::appSchemaV1(), file(), newAccess(), false);
    container.reset();
    EXPECT_FALSE(makeContainer(configuration)) << "and the next opening refuses the file";
}

TEST_F(NotebookTest, ALongRecordIsDecodedAsTheOpeningReadsItAndServedFromThatReading) {
    const std::string longName(40'000, 'n');  // longer than a b-tree page holds of a row
    model::PersistentIdentifier intake;
    model::PersistentIdentifier longOne;
    {
        auto container = open(true);
        model::ModelContext context(container);
        addSession(context, "Intake");
        addSession(context, longName);
        ASSERT_TRUE(context.save());
    }
    {
        model::ModelContext first(open(false));
        auto sessions = first.fetch<model::TranscriptionSession>();
        ASSERT_TRUE(sessions);
        for (const auto& session : *sessions) {
            (session->displayTitle() == "Intake" ? intake : longOne) = session->persistentModelID();
        }
    }

    auto container = open(false);
    // Both rows get the same extra byte after the opening, so the different outcomes below come
    // from the length of the row alone.
    ASSERT_TRUE(changeRow(file(), intake));
    ASSERT_TRUE(changeRow(file(), longOne));
    model::ModelContext context(container);
    EXPECT_EQ(titleOf(context, longOne), longName)
        << "the long row was verified and decoded at the opening, before the change";
    EXPECT_FALSE(context.fetch<model::TranscriptionSession>()) << "the short one is read, and refused, when used";
}

TEST_F(NotebookTest, AMissingNotebookIsNotCreatedUnlessAsked) {
    auto configuration = EncryptedStoreConfiguration::make(model::appSchemaV1(), file(), newAccess(), false);
    auto container = makeContainer(configuration);
    // With createIfMissing false, an absent file is an error and not an empty notebook, so a lost
    // file cannot pass for a new one.
    ASSERT_FALSE(container);
    EXPECT_TRUE(container.error().is(sealing::VaultError::invalidStore));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(NotebookTest, DeferredSavesWaitForTheFlushAndAnnounceNothingWhenNothingFailed) {
    auto container = open(true);
    model::ModelContext context(container);
    addSession(context, "first");
    ASSERT_TRUE(context.save());
    auto& store = storeOf(container);
    // Switched on only after the first save, which has already created the file synchronously.
    store.setAsynchronousSaves(true);

    // Counting starts here, so notices from the first save would not be included.
    NoticeCounter notices;
    const auto before = store.acceptedRevision();
    addSession(context, "second");
    ASSERT_TRUE(saveAndFlush(context));
    // One accepted save moves the revision by exactly one; the flush adds nothing to it.
    EXPECT_EQ(store.acceptedRevision(), before + 1);
    EXPECT_EQ(notices.recoveries.load(), 0) << "a save that follows no failure recovers from nothing";
    EXPECT_EQ(titles(open(false)), (std::vector<std::string>{"first", "second"}));
}

// The writer's queue does the saving: sealing, the inventory's digest, the transaction and the
// disk. While it is busy, the main thread reads records not read yet, its save returns and its
// save-and-flush only suspends, so the main thread goes on with other work; the gate's wait would
// time out if the main thread waited on the queue.
TEST_F(NotebookTest, TheMainThreadNeverWaitsForTheWriterToSave) {
    {
        auto made = open(true);
        model::ModelContext context(made);
        addSession(context, "first");
        ASSERT_TRUE(context.save());
    }
    // A reopened container is needed: in the one that made the records, they could be served from
    // memory and the read below would prove nothing.
    auto container = open(false);  // its records are read when first used
    model::ModelContext context(container);
    auto& store = storeOf(container);
    store.setAsynchronousSaves(true);

    std::mutex mutex;
    std::condition_variable gate;
    bool released = false;
    bool timedOut = false;
    // This task occupies the queue until the test releases it. The predicate makes the wait immune
    // to spurious wake-ups and to a release that comes before the wait begins; the result is false
    // only when 60 seconds pass without one.
    store.writer().queue().async([&] {
        std::unique_lock lock(mutex);
        timedOut = !gate.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
    });

    EXPECT_EQ(titles(container), std::vector<std::string>{"first"}) << "a record is read without the writer";
    addSession(context, "saved in the background");
    ASSERT_TRUE(context.save()) << "an asynchronous save hands its change over and returns";
    addSession(context, "saved and flushed");
    // Spawned directly and not through the fixture's helper, which turns the executor until the
    // task is done and would sit here until the gate timed out.
    auto flushed = spawn(main, model::saveAndFlush(context));
    bool otherWorkRan = false;
    // Posted after the flush was started, so it runs only if the suspended flush has given the
    // executor back.
    main.post([&] { otherWorkRan = true; });
    main.runUntilIdle();
    EXPECT_TRUE(otherWorkRan);
    EXPECT_FALSE(flushed.isDone()) << "the flush waits for the writer without holding the main thread";
    {
        // Set under the mutex the waiting task uses; otherwise the change could fall between its
        // check of the flag and its sleep, and the wake-up would be lost.
        std::lock_guard lock(mutex);
        released = true;
    }
    gate.notify_all();

    ASSERT_TRUE(main.runUntil([&] { return flushed.isDone(); }));
    EXPECT_TRUE(flushed.hasValue() && flushed.value());
    {
        // The queue's thread wrote this flag, so it is read under the same lock.
        std::lock_guard lock(mutex);
        EXPECT_FALSE(timedOut);
    }
    EXPECT_EQ(titles(open(false)), (std::vector<std::string>{"first", "saved and flushed", "saved in the background"}));
}

TEST_F(NotebookTest, ABlockedWriterAnnouncesFailureThenRecoveryAndLosesNothing) {
    auto container = open(true);
    model::ModelContext context(container);
    addSession(context, "before");
    ASSERT_TRUE(context.save());
    storeOf(container).setAsynchronousSaves(true);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without writing anything. Other connections
    // can still read, but none can start a write until the rollback.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    NoticeCounter notices;
    addSession(context, "while blocked");
    ASSERT_TRUE(context.save()) << "an asynchronous save returns before the disk";
    // The save has already reported success, so the disk's refusal can only show up in the flush.
    auto flushed = spawn(main, storeOf(container).writer().flushAsync());
    ASSERT_TRUE(main.runUntil([&] { return flushed.isDone(); }));
    EXPECT_FALSE(flushed.value()) << "the other connection holds the write lock";
    EXPECT_EQ(notices.failures.load(), 1);

    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    addSession(context, "after");
    // This flush writes two sessions: "after" and the earlier "while blocked", which the writer
    // kept when its transaction failed. The last line would lack a title if the failed change had
    // been dropped.
    ASSERT_TRUE(saveAndFlush(context));
    EXPECT_EQ(notices.failures.load(), 1);
    EXPECT_EQ(notices.recoveries.load(), 1) << "one recovery, the writer's: the save itself had not failed";
    EXPECT_EQ(titles(open(false)), (std::vector<std::string>{"after", "before", "while blocked"}));
}

TEST_F(NotebookTest, ASaveAndFlushThatFailedAnnouncesItsOwnRecoveryOnce) {
    // Asynchronous saves stay off in this test, so the failure belongs to the save itself and not
    // to a later write in the background.
    auto container = open(true);
    model::ModelContext context(container);
    addSession(context, "before");
    ASSERT_TRUE(context.save());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    NoticeCounter notices;
    addSession(context, "while blocked");
    EXPECT_FALSE(saveAndFlush(context));
    EXPECT_EQ(notices.failures.load(), 1);
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // Nothing was added since the failure. The pending change is tried again, and its success is
    // what announces the recovery.
    ASSERT_TRUE(saveAndFlush(context));
    EXPECT_EQ(notices.recoveries.load(), 1);
    addSession(context, "after");
    ASSERT_TRUE(saveAndFlush(context));
    EXPECT_EQ(notices.recoveries.load(), 1) << "saving had recovered already";
    EXPECT_EQ(titles(open(false)), (std::vector<std::string>{"after", "before", "while blocked"}));
}

TEST_F(NotebookTest, ASynchronousSaveThatCannotWriteChangesNothing) {
    auto container = open(true);
    model::ModelContext context(container);
    addSession(context, "kept");
    ASSERT_TRUE(context.save());
    auto& store = storeOf(container);
    // Taken after the good save, as the value a failed save must leave alone.
    const auto revision = store.acceptedRevision();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    addSession(context, "not yet");
    EXPECT_FALSE(context.save());
    // The change stays pending in the context, which is why the retry below needs no second
    // insertion.
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(store.acceptedRevision(), revision);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_TRUE(context.save()) << "the same change goes through once the file is free";
    EXPECT_EQ(titles(open(false)), (std::vector<std::string>{"kept", "not yet"}));
}

TEST_F(NotebookTest, LockingEmptiesTheStoreAndClosesTheWriter) {
    // Kept in a variable because the test invalidates this very access. The checks at the end use
    // accesses of their own, which the invalidation does not reach.
    auto access = newAccess();
    auto container = open(true, access);
    model::ModelContext context(container);
    addSession(context, "private");
    ASSERT_TRUE(context.save());
    storeOf(container).setAsynchronousSaves(true);

    access->invalidate();
    // Reading is refused as soon as the access is invalid, without waiting for the clean-up.
    model::ModelContext after(container);
    auto fetched = after.fetch<model::TranscriptionSession>();
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().description, "Unlock your data to continue.");

    // The clean-up runs in the background; once it has, a late save reaches nothing.
    const auto held = [&] {
        // A refused read counts as nothing held, so the loop below ends whether the store answers
        // with an empty list or with an error.
        auto all = storeOf(container).allSnapshots();
        return all ? all->size() : 0;
    };
    // The test has no signal to wait for, so it polls. The bound keeps a clean-up that does not
    // come from hanging the test; the assertion after the loop then fails.
    for (int spins = 0; spins < 10'000'000 && held() != 0; ++spins) std::this_thread::yield();
    ASSERT_EQ(held(), 0u);
    NoticeCounter notices;
    // What the late save returns is left open. What counts is that the flush is refused, that the
    // two together announce a single failure, and that the file still holds only "private".
    addSession(context, "late");
    (void)context.save();
    auto refused = spawn(main, storeOf(container).writer().flushAsync());
    ASSERT_TRUE(main.runUntil([&] { return refused.isDone(); }));
    EXPECT_FALSE(refused.value()) << "a closed writer refuses";
    EXPECT_EQ(notices.failures.load(), 1);
    EXPECT_TRUE(EncryptedRecordDatabase::openReadOnly(file(), newAccess())) << "the file keeps its last state";
    EXPECT_EQ(titles(open(false)), (std::vector<std::string>{"private"}));
}

TEST_F(NotebookTest, AnOlderArchiveIsReadAndTurnedIntoARecordDatabaseAtTheFirstWrite) {
    // A notebook kept as one sealed archive of its records.
    model::Snapshot session;
    session.identifier = model::PersistentIdentifier::permanent("DedoRerurudVault-account-1", "TranscriptionSession");
    session.attributes = {{"id", Uuid::random()}, {"customName", std::string("From the archive")}};
    auto sealed = sealArchive({session}, *newAccess());
    ASSERT_TRUE(sealed);
    // The archive is put in place directly, bypassing the store, so the opening meets a file it
    // did not write.
    ASSERT_TRUE(files::atomicReplace(file(), sealed.value()));
    // Taken over the sealed bytes, exactly as they lie in the file.
    const auto archiveHash = encoding::hexEncode(crypto::sha256(sealed.value()));

    auto container = open(false);
    model::ModelContext context(container);
    EXPECT_EQ(titles(container), (std::vector<std::string>{"From the archive"}));
    // The identity is asked for on the writer's own queue, so the call does not run beside the
    // writer's other work.
    auto identity =
        storeOf(container).writer().queue().sync([&] { return storeOf(container).writer().recoveryIdentity(); });
    // Still the archive's hash after the titles were read: opening and reading do not convert the
    // file.
    EXPECT_EQ(identity, archiveHash);

    addSession(context, "New");
    ASSERT_TRUE(context.save());
    auto isDatabase = hasSQLiteHeader(file());
    ASSERT_TRUE(isDatabase);
    EXPECT_TRUE(isDatabase.value());
    identity = storeOf(container).writer().queue().sync([&] { return storeOf(container).writer().recoveryIdentity(); });
    ASSERT_TRUE(identity);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(identity->rfind("v2:", 0), 0u);
    EXPECT_EQ(titles(open(false)), (std::vector<std::string>{"From the archive", "New"}));
}

TEST(WholeStoreArchiveTest, FormAndRefusals) {
    EXPECT_EQ(encodeArchive({}).value(), R"({"version":1,"snapshots":[]})");
    // The list of snapshots is required; leaving it out is not read as an empty archive.
    EXPECT_FALSE(decodeArchive(R"({"version":1})"));
    auto future = decodeArchive(R"({"version":2,"snapshots":[]})");
    ASSERT_TRUE(future) << "the version is checked by the opener";

    SystemClock clock;
    const auto key = crypto::SymmetricKey::generate();
    auto sealed = sealArchive({}, key, "account-1");
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(openArchive(sealed.value(), key, "account-1"));
    // The key and the bytes are the ones that just opened, so the account alone causes the
    // refusal.
    EXPECT_FALSE(openArchive(sealed.value(), key, "account-2")) << "bound to its account";
}

TEST(RecordIdTest, IsTheDigestOfTheIdentifiersSortedKeyJson) {
    // The fields are given as store, entity, key, while the digested JSON has entityName,
    // primaryKey, storeIdentifier and no spaces. Another order or spacing would give another
    // digest, and with it another id for every record.
    const model::PersistentIdentifier identifier{"Store-1", "Folder", "ABC"};
    auto id = recordID(identifier);
    ASSERT_TRUE(id);
    EXPECT_EQ(id.value(), encoding::hexEncode(crypto::sha256(
                              R"({"entityName":"Folder","primaryKey":"ABC","storeIdentifier":"Store-1"})")));
    // SHA-256 gives 32 bytes, and each takes two hex digits.
    EXPECT_EQ(id->size(), 64u);
}

}  // namespace
}  // namespace rizi::store
