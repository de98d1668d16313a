#pragma once

// The record database is copied through SQLite's online backup on a query-only connection of
// its own (never a store opener: those take the notebook's lock, which the running program
// holds). The copy competes with the store's writer, which keeps the file in rollback-journal
// mode, so it goes a few pages at a time and gives way when the writer has the file.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "backup/backup_failure.hpp"
#include "base/cancellation.hpp"

namespace rizi::backup {

inline constexpr int kSnapshotPagesPerStep = 128;
inline constexpr std::chrono::milliseconds kPauseAfterProgress{1};
inline constexpr std::chrono::milliseconds kPauseAfterBusy{25};
// The 80th busy or locked step in a row ends the copy.
inline constexpr int kMostBusyPausesInARow = 79;

enum class SnapshotStep { progressed, busy, done, failed };

// How the copy waits between steps; empty means a plain sleep of the calling thread (the copy
// only ever runs on a worker).
using SnapshotPause = std::function<void(std::chrono::milliseconds)>;

// How far a copy went, for whoever reports it.
struct SnapshotProgress {
    int steps = 0;
    int busyInARow = 0;
};

// The copy's loop over `step`: a step that made progress resets the busy count and pauses
// 1 ms; a busy or locked one pauses 25 ms, unless 79 such pauses were made in a row, which ends
// the copy as databaseBusy; done ends it; a failed step is invalidStore. Cancellation is looked
// at first and after every pause.
[[nodiscard]] BackupResult<void> runSnapshotSteps(const std::function<SnapshotStep()>& step, const SnapshotPause& pause,
                                                  const CancellationToken& cancel, SnapshotProgress& progress);

}  // namespace rizi::backup
