/*
 * Tests how the record database is copied while a writer may hold it. The stepping loop is first
 * driven by scripted answers and a pause function that merely counts, so its limits are checked
 * without a database or waiting. The fixture's tests then copy a real SQLite file, look at the
 * copy's permissions, identity and account, and let a second connection block the copy for a
 * while. The last test bypasses copying and gives the verifier a sealed archive in place of a
 * database.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>

#include "backup/database_snapshot.hpp"
#include "backup/notebook_archive.hpp"
#include "backup_fixture.hpp"
#include "support/file_modes.hpp"

namespace rizi::backup {
namespace {

using namespace std::chrono_literals;
using testing::BackupTest;

// The copy's loop against scripted steps: what each step answered, the pauses it made and how
// it ended.
TEST(SnapshotStepsTest, PausesAndGivesUpAsTheRulesSay) {
    using S = SnapshotStep;
    // Makes a run of busy answers, which the table joins with others to set up exact counts on
    // either side of the limit.
    const auto busy = [](int count) { return std::vector<S>(static_cast<std::size_t>(count), S::busy); };
    const auto joined = [](std::initializer_list<std::vector<S>> parts) {
        std::vector<S> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case {
        const char* name;
        std::vector<S> steps;
        std::optional<CaptureError> capture;  // else success, or invalidStore when failing
        bool failing = false;
        int pausesOf25 = 0;
        int pausesOf1 = 0;
    };
    // A busy step is followed by a pause of 25 ms and a progressing one by 1 ms, while the last
    // step has none. So 80 busy steps make 79 pauses, about two seconds, and the 80th gives up at
    // once. With one progressing step between two runs of 79, no run reaches 80, and the pauses
    // add up to 158 long and one short.
    const Case cases[] = {
        {"progress then done", {S::progressed, S::progressed, S::done}, std::nullopt, false, 0, 2},
        {"79 busy steps in a row are waited out", joined({busy(79), {S::done}}), std::nullopt, false, 79, 0},
        {"the 80th in a row ends the copy", busy(80), CaptureError::databaseBusy, false, 79, 0},
        {"progress starts the count again", joined({busy(79), {S::progressed}, busy(79), {S::done}}), std::nullopt,
         false, 158, 1},
        {"a failed step", {S::progressed, S::failed}, std::nullopt, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t next = 0;
        int long25 = 0;
        int short1 = 0;
        SnapshotProgress progress;
        // Once the script is used up the answer is failed, so a loop that asks too often ends and
        // does not read past the vector.
        const auto result = runSnapshotSteps([&] { return next < c.steps.size() ? c.steps[next++] : S::failed; },
                                             [&](std::chrono::milliseconds pause) {
                                                 if (pause == 25ms) {
                                                     ++long25;
                                                 } else if (pause == 1ms) {
                                                     ++short1;
                                                 } else {
                                                     ADD_FAILURE() << "a pause of " << pause.count() << " ms";
                                                 }
                                             },
                                             {}, progress);
        EXPECT_EQ(next, c.steps.size()) << "every step taken, none more";
        // Counts the final step as well, whether it was done, failed or the busy one that ended
        // the copy.
        EXPECT_EQ(progress.steps, static_cast<int>(c.steps.size()));
        EXPECT_EQ(long25, c.pausesOf25);
        EXPECT_EQ(short1, c.pausesOf1);
        if (c.capture) {
            // The result is tested first, so the error is read just when there is one.
            EXPECT_TRUE(!result && result.error().is(*c.capture));
            EXPECT_EQ(progress.busyInARow, 80);
        } else if (c.failing) {
            EXPECT_TRUE(!result && result.error().is(sealing::VaultError::invalidStore));
        } else {
            EXPECT_TRUE(result);
        }
    }

    // Cancellation is seen before the first step and after a pause.
    CancellationSource source;
    int steps = 0;
    SnapshotProgress progress;
    // The step would answer busy again and again, and the first pause cancels. One step in all
    // shows that the token is looked at after the pause and before another step.
    const auto cancelled = runSnapshotSteps(
        [&] {
            ++steps;
            return S::busy;
        },
        [&](std::chrono::milliseconds) { source.cancel(); }, source.token(), progress);
    EXPECT_TRUE(!cancelled && cancelled.error().isCancelled());
    EXPECT_EQ(steps, 1);
    // The token is already cancelled and the step would finish the copy at once, so a loop that
    // stepped before looking at the token would report success here.
    EXPECT_TRUE(runSnapshotSteps([] { return S::done; }, [](auto) {}, source.token(), progress).error().isCancelled());
}

class DatabaseSnapshotTest : public BackupTest {
protected:
    void SetUp() override { makeDatabase(300, 1000); }
    // Lies outside the notebook's root and is just a path until a test writes to it; a snapshot
    // refuses a destination that already exists.
    std::filesystem::path copy = folder / "copy.vault";
};

TEST_F(DatabaseSnapshotTest, ACopyBesideTheOpenWriterHoldsTheSameRecordsOwnerOnly) {
    // `database` stays open with the notebook's lock, as the running program holds it.
    auto copied = NotebookArchive::snapshotDatabase(root / "clinical.vault", copy);
    ASSERT_TRUE(copied) << copied.error().description();
    EXPECT_EQ(rizi::testing::permissionsOf(copy), 0600u);
    EXPECT_FALSE(std::filesystem::exists(folder / "copy.vault.lock")) << "a private copy takes no lock";
    EXPECT_TRUE(NotebookArchive::verifyDatabaseCopy(copy, "account-1", key(), clock));
    EXPECT_FALSE(NotebookArchive::verifyDatabaseCopy(copy, "account-2", key(), clock)) << "labels bind the account";

    // The copy is a consistent database with the live identity, and the writer goes on saving.
    const auto identity = [](const std::filesystem::path& file) {
        // An unreadable file gives "none". Two such answers would match in the first comparison
        // below, but the comparison after the save needs the identity to change and would then
        // fail.
        return store::EncryptedRecordDatabase::recoveryIdentityWithoutLock(file).valueOr("none");
    };
    EXPECT_EQ(identity(copy), identity(root / "clinical.vault"));
    const auto before = identity(root / "clinical.vault");
    // Saving through the connection that was open during the copy shows that the snapshot left it
    // usable.
    save(300, 1);
    EXPECT_NE(identity(root / "clinical.vault"), before) << "every save changes the identity";

    // The first copy is still there, so creating the destination fails with EEXIST and the
    // existing copy is not overwritten. A missing source, further down, is reported as an invalid
    // store instead.
    auto again = NotebookArchive::snapshotDatabase(root / "clinical.vault", copy);
    ASSERT_FALSE(again) << "the destination must be new";
    ASSERT_NE(again.error().fileError(), nullptr);
    EXPECT_EQ(again.error().fileError()->errorNumber, EEXIST);
    EXPECT_TRUE(NotebookArchive::snapshotDatabase(folder / "missing.vault", folder / "other.vault")
                    .error()
                    .is(sealing::VaultError::invalidStore));
}

TEST_F(DatabaseSnapshotTest, ALockReleasedEarlierOnlyDelaysTheCopy) {
    // Another connection holds the file as a writer does; it lets go during the copy's first
    // pause after a busy step, and the copy goes on from there.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((root / "clinical.vault").c_str(), &holder), SQLITE_OK);
    // The transaction stays open, so the copy's steps answer busy until the pause function commits
    // it.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    int busyPauses = 0;
    // Returns without sleeping, so the test takes no real waiting time. Short pauses after
    // progress are ignored; the third long one releases the lock, far below the 80 busy steps that
    // would end the copy. Comparing for equality makes the commit happen once.
    const SnapshotPause pause = [&](std::chrono::milliseconds length) {
        if (length != 25ms) return;
        if (++busyPauses == 3) sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    };
    SnapshotProgress progress;
    auto copied = NotebookArchive::snapshotDatabase(root / "clinical.vault", copy, {}, &progress, pause);
    // Closed before the assertion, which would otherwise leave the connection open when it ends
    // the test.
    sqlite3_close(holder);
    ASSERT_TRUE(copied) << copied.error().description();
    EXPECT_EQ(busyPauses, 3) << "busy until the lock went, never again";
    EXPECT_TRUE(NotebookArchive::verifyDatabaseCopy(copy, "account-1", key(), clock));
}

TEST_F(DatabaseSnapshotTest, TheOlderWholeStoreArchiveIsAcceptedAsACopyUnderItsOwnLabel) {
    // These bytes are no SQLite file, so the verifier has to recognise them by unsealing them
    // under the account's archive label.
    const auto sealed = sealing::sealVaultData(encoding::asBytes("{}"), key(), sealing::labels::archive("account-1"));
    ASSERT_TRUE(files::atomicReplace(copy, sealed));
    EXPECT_TRUE(NotebookArchive::verifyDatabaseCopy(copy, "account-1", key(), clock));
    // Same content and key, but sealed under a file label: the label alone makes the difference
    // between acceptance and refusal.
    const auto other = sealing::sealVaultData(encoding::asBytes("{}"), key(), sealing::labels::file("account-1", "x"));
    ASSERT_TRUE(files::atomicReplace(copy, other));
    EXPECT_FALSE(NotebookArchive::verifyDatabaseCopy(copy, "account-1", key(), clock));
}

}  // namespace
}  // namespace rizi::backup
