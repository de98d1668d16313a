#pragma once

// The tile board without its drawing: its inputs, the preferences it keeps its layouts under,
// the rules derived from them (the recording board, the layout shown, the transcript pill,
// whether the board may be arranged) and the one path by which it writes a layout. The board's
// widget drives it; everything here runs on the main thread.
//
// One board serves three modes for its whole life: a session's board, a client's preparation
// board (given an up-next source) and the editor of the account's default layout in the
// settings (over a sample session, without a model context).

#include <memory>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "model/session_tile_layout.hpp"
#include "model/transcript_values.hpp"
#include "tile_board/up_next_board_source.hpp"

namespace rizi::model {
class ModelContext;
class PreferencesStore;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::tile_board {

enum class TileBoardMode { session, upNext, layoutEditor };

// "com.varnel.zudovadudod.card-library.<account lower-cased, or local>".
[[nodiscard]] std::string cardLibraryKey(std::optional<std::string_view> account);

class TileBoardState {
public:
    struct Inputs {
        std::shared_ptr<model::TranscriptionSession> session;  // the source session on a preparation board
        model::ModelContext* context = nullptr;                // none in the editor
        std::optional<UpNextBoardSource> upNext;
        bool isLayoutPreview = false;
    };

    // `retentionCheckDate` starts at the clock's now. Never both an up-next source and the editor.
    TileBoardState(Inputs inputs, model::PreferencesStore& preferences, const Clock& clock);

    [[nodiscard]] TileBoardMode mode() const;
    [[nodiscard]] const Inputs& inputs() const { return inputs_; }

    // The page's report that the workspace is finishing the recording of this very session.
    [[nodiscard]] bool isStoppingRecording() const { return isStoppingRecording_; }
    void setStoppingRecording(bool stopping) { isStoppingRecording_ = stopping; }

    // --- Preference keys (account = the session's owner) -------------------------------------
    // The board's own layout: the session's key, the client's preparation key, or in the
    // editor the account default's key.
    [[nodiscard]] std::string layoutStorageKey() const;
    // The account default: the preparation default's key on a preparation board.
    [[nodiscard]] std::string defaultLayoutKey() const;
    [[nodiscard]] std::string transcriptRetentionKey() const;
    [[nodiscard]] std::string cardLibraryKey() const;

    // --- Preferences ---------------------------------------------------------------------
    // The stored layout texts; empty when nothing is stored.
    [[nodiscard]] std::string savedLayoutData() const;
    [[nodiscard]] std::string defaultLayoutData() const;
    // The account's default retention; thirty days when nothing or an unknown name is stored.
    [[nodiscard]] model::TranscriptRetentionPolicy defaultTranscriptRetention() const;
    // The account's custom card templates as stored; empty when none.
    [[nodiscard]] std::string libraryData() const;

    // --- Transient state that the rules read (the parts that set it come later) ----------
    // Transcript availability is judged no earlier than this; the retention wait moves it.
    [[nodiscard]] Date retentionCheckDate() const { return retentionCheckDate_; }
    void setRetentionCheckDate(Date date) { retentionCheckDate_ = date; }
    // Set while the pill's deletion animation runs: the pill stays on screen meanwhile.
    std::optional<Date> transcriptDeletionStartedAt;
    // The tile shown over the whole grid ("transcript" for the transcript).
    std::optional<std::string> expandedID;
    // The proposed layout of a drag or resize in progress.
    std::optional<model::SessionTileLayout> editingLayout;
    // The message of a failed retention change or purge, for the board's alert.
    std::optional<std::string> retentionError;

    // --- Derived, afresh on every read ---------------------------------------------------
    [[nodiscard]] bool isTranscriptAvailable() const;
    // The session's board while its session records: not the editor or a preparation board,
    // the transcript available, the session active, not being finished and not in
    // post-session processing.
    [[nodiscard]] bool isRecordingBoard() const;
    // Session board and editor: the stored layout (the board's own, else the account default)
    // with the transcript detached, or while recording the transcript over the whole grid with
    // the stored tints. Preparation board: the stored layout (own, else the account default)
    // when usable, else the standard preparation layout.
    [[nodiscard]] model::SessionTileLayout currentLayout();
    // The drag's or resize's proposal while one runs, otherwise currentLayout.
    [[nodiscard]] model::SessionTileLayout displayedLayout();
    [[nodiscard]] model::SessionTileLayout accountDefaultLayout() const;
    [[nodiscard]] bool showsTranscriptPill();
    [[nodiscard]] bool transcriptFillsBoard() const;
    // Whether tiles may be moved, resized, expanded or added: always on a preparation board;
    // otherwise not while the board records, the recording is being finished or the transcript
    // is still being processed ("busy").
    [[nodiscard]] bool canArrange() const;
    // "session-tiles-<SESSION-UUID>".
    [[nodiscard]] std::string coordinateSpaceName() const;

    // --- The one write path --------------------------------------------------------------
    // Stores the layout under layoutStorageKey. A layout that cannot be encoded is not stored:
    // the text already there stays, and the failure is returned.
    Result<void, json::JsonError> storeLayout(const model::SessionTileLayout& layout);
    // Stores the layout as the account default (a card created on the board, a template edited).
    Result<void, json::JsonError> storeDefaultLayout(const model::SessionTileLayout& layout);
    // When the board comes on screen and whenever isRecordingBoard changes: outside the editor,
    // for a session neither recording nor being finished, with nothing stored under the board's
    // key, stores currentLayout there; from then on later changes of the account default leave
    // this board as it is. Otherwise nothing. True when it stored.
    bool storeInitialLayout();

private:
    [[nodiscard]] std::optional<std::string> owner() const;

    Inputs inputs_;
    model::PreferencesStore& preferences_;
    const Clock& clock_;
    bool isStoppingRecording_ = false;
    Date retentionCheckDate_;
    model::SessionLayoutCache layoutCache_;
};

}  // namespace rizi::tile_board
