#pragma once

// The transcript's retention on the board: the "Delete after" choice, the shred of "Delete
// transcript", the wait for the retention deadline, and the last failure of any of them for the
// board's alert. Work under way may outlive this; it touches the board only while this is alive.

#include <QObject>

#include <optional>
#include <string>

#include "base/lifetime.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "model/transcript_values.hpp"
#include "tile_board/transcript_expiry.hpp"

namespace rizi::model {
class PreferencesStore;
}

namespace rizi::tile_board {

class TileBoardHost;

class BoardTranscriptRetention final : public QObject {
    Q_OBJECT
public:
    // The preferences outlive this.
    BoardTranscriptRetention(TileBoardHost& board, model::PreferencesStore& preferences);
    ~BoardTranscriptRetention() override;

    // The "Delete after" choice: the account default in the editor, otherwise the session's own
    // period (saved, made the default, purged at once when already run out). A failure lands in
    // error().
    void setPolicy(model::TranscriptRetentionPolicy policy);
    // The latest retention change, for waiting on it.
    [[nodiscard]] const TaskHandle<void>& task() const { return task_; }
    // The "Delete transcript" item: shreds the session's transcript through the session store
    // (in the layout editor only the pill's animation plays). A failure becomes error().
    void shred();
    // The last failure of the transcript's retention (a purge at the deadline, a shred, a
    // changed period), for the board's alert; none when none.
    [[nodiscard]] const std::optional<std::string>& error() const;
    // Records a failure: the state's retentionError, errorChanged, Actions::retentionFailed.
    void reportError(std::string message);
    // Starts the wait for the deadline again when the session or its deadline changed.
    void followExpiry();

Q_SIGNALS:
    void errorChanged();
    // The deadline passed: the board returns to the grid at once.
    void transcriptExpired();
    // The shred ended (in the editor: its animation began): the pill's poof plays.
    void pillLeaving();

private:
    static Task<void> runShred(BoardTranscriptRetention* retention, LifetimeWatch alive);

    TileBoardHost& board_;
    model::PreferencesStore& preferences_;
    TaskHandle<void> task_;
    std::optional<TaskHandle<void>> shred_;
    std::optional<TranscriptExpiry> expiry_;
    TaskHandle<void> expiryWait_;
    Lifetime lifetime_;
};

}  // namespace rizi::tile_board
