/*
 * Copies a live SQLite database into a newly made file while its store may go on writing.
 * snapshotDatabase opens one connection to each file, joins them in an online backup and hands
 * single steps of it to runSnapshotSteps, which decides when to pause, give up or stop. The backup
 * is finished whatever the loop's outcome, and the copy counts only if both the loop and the
 * finish succeed. After a failure the destination is left as it is, so removing it falls to the
 * caller.
 */
#include "backup/database_snapshot.hpp"

#include <fcntl.h>
#include <sqlite3.h>

#include <thread>

#include "backup/notebook_archive.hpp"
#include "store/record_database.hpp"
#include "store/sqlite.hpp"

namespace rizi::backup {
namespace {

namespace sqlite = store::sqlite;

// No notebook lock: its holder is the writer this reads beside. Every failure to open or set up
// the connection reads as the store's own.
BackupResult<sqlite::Connection> openQueryOnly(const std::filesystem::path& file) {
    auto connection = store::EncryptedRecordDatabase::openQueryOnlyConnection(file);
    if (!connection) return fail(sealing::VaultError::invalidStore);
    return std::move(connection).value();
}

// The snapshot is made 0600 before SQLite opens it, so it is never readable by others.
BackupResult<sqlite::Connection> createCopy(const std::filesystem::path& file) {
    // O_EXCL makes the destination a file that did not exist before: one already there, or a link
    // of that name, fails here and is not overwritten.
    const files::UniqueFd made(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!made.valid()) return fail(files::FileError{"create", file.string(), errno});
    // Opened without a flag to create, since the file must be the one just made with its narrow
    // mode.
    auto opened = sqlite::Connection::open(file, sqlite::kOpenReadWrite | sqlite::kOpenNoFollow);
    if (opened.resultCode != sqlite::kOk) return fail(sealing::VaultError::invalidStore);
    sqlite::Connection connection = std::move(opened.connection);
    // A copy that a crash interrupts is thrown away whole: no journal on disk, no syncing.
    if (connection.execute("PRAGMA journal_mode=MEMORY") != sqlite::kOk ||
        connection.execute("PRAGMA synchronous=OFF") != sqlite::kOk) {
        return fail(sealing::VaultError::invalidStore);
    }
    return connection;
}

// Owns one online backup; finished (once) before the connections close.
class OnlineBackup final {
public:
    explicit OnlineBackup(sqlite3_backup* backup) : backup_(backup) {}
    OnlineBackup(const OnlineBackup&) = delete;
    OnlineBackup& operator=(const OnlineBackup&) = delete;
    // Covers exits that skip the explicit finish, such as an exception from a pause. The result is
    // lost here, so snapshotDatabase calls finish itself to see it.
    ~OnlineBackup() { static_cast<void>(finish()); }

    [[nodiscard]] SnapshotStep step() {
        // Copies at most 128 pages: a database of 300 takes steps of 128, 128 and 44, and the
        // third already returns SQLITE_DONE.
        switch (sqlite3_backup_step(backup_, kSnapshotPagesPerStep)) {
            case SQLITE_OK:
                return SnapshotStep::progressed;
            case SQLITE_DONE:
                return SnapshotStep::done;
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                return SnapshotStep::busy;
            default:
                return SnapshotStep::failed;
        }
    }
    [[nodiscard]] int finish() {
        if (backup_ == nullptr) return SQLITE_OK;
        // The pointer is cleared as it is handed over, because SQLite frees the backup here. The
        // destructor's later call then finds null and does nothing.
        return sqlite3_backup_finish(std::exchange(backup_, nullptr));
    }

private:
    sqlite3_backup* backup_;
};

}  // namespace

BackupResult<void> runSnapshotSteps(const std::function<SnapshotStep()>& step, const SnapshotPause& pause,
                                    const CancellationToken& cancel, SnapshotProgress& progress) {
    progress = {};
    if (cancel.isCancelled()) return fail(Cancelled{});
    for (;;) {
        const auto stepped = step();
        ++progress.steps;
        switch (stepped) {
            case SnapshotStep::done:
                return {};
            case SnapshotStep::failed:
                return fail(sealing::VaultError::invalidStore);
            case SnapshotStep::progressed:
                // Only an unbroken run counts: 79 busy steps, one that progresses and 79 more busy
                // ones do not end the copy.
                progress.busyInARow = 0;
                pause(kPauseAfterProgress);
                break;
            case SnapshotStep::busy:
                // Busy steps 1 to 79 each pause 25 ms, 1,975 ms together. The next one finds the
                // count at 79, raises it to 80 for the report and fails without a pause.
                if (progress.busyInARow == kMostBusyPausesInARow) {
                    ++progress.busyInARow;
                    return fail(CaptureError::databaseBusy);
                }
                ++progress.busyInARow;
                pause(kPauseAfterBusy);
                break;
        }
        // Not reached after the last step, so a cancellation that arrives during it does not throw
        // away a finished copy.
        if (cancel.isCancelled()) return fail(Cancelled{});
    }
}

BackupResult<void> NotebookArchive::snapshotDatabase(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination,
                                                     const CancellationToken& cancel, SnapshotProgress* progress,
                                                     const SnapshotPause& pause) {
    // The order of declaration matters: `backup` comes after both connections and is destroyed
    // before them, as SQLite needs a backup finished before its connections close.
    auto from = openQueryOnly(source);
    if (!from) return fail(std::move(from).error());
    auto to = createCopy(destination);
    if (!to) return fail(std::move(to).error());
    sqlite3_backup* started = sqlite3_backup_init(to->get(), "main", from->get(), "main");
    if (started == nullptr) return fail(sealing::VaultError::invalidStore);
    OnlineBackup backup(started);

    SnapshotProgress seen;
    const SnapshotPause sleep = [](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); };
    auto copied = runSnapshotSteps([&backup] { return backup.step(); }, pause ? pause : sleep, cancel, seen);
    // Filled in after a failed or cancelled loop too; if opening or starting fails earlier, the
    // caller's value is left untouched.
    if (progress != nullptr) *progress = seen;
    // Finished before the loop's result is looked at, so that each outcome ends the backup. The
    // loop's error goes first, since finishing can succeed after a copy that was cancelled
    // halfway.
    const int finished = backup.finish();
    if (!copied) return copied;
    if (finished != SQLITE_OK) return fail(sealing::VaultError::invalidStore);
    return {};
}

}  // namespace rizi::backup
