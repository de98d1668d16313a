#pragma once

// The tile board on screen: the tiles of the displayed layout on the 3 × 2 grid, one gutter in
// from every edge, with room kept below the grid for the transcript pill when the transcript is
// detached. Each tile is a SessionTileBody at the frame the grid gives it. The board follows its
// preferences: any stored change of its layout redraws it. Free cells offer the card picker.

#include <QPointer>
#include <QWidget>

#include <chrono>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "card_library/editor_state.hpp"
#include "model/insight_envelope.hpp"
#include "model/insight_template.hpp"
#include "model/session_insight_kind.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_expansion.hpp"
#include "tile_board/tile_grid.hpp"
#include "tile_board/transcript_expiry.hpp"
#include "tile_board/transcript_scroll_follow.hpp"
#include "tile_board/views/session_tile_header.hpp"
#include "tile_board/views/session_tile_surface.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/interface_sounds.hpp"

class QAction;
class QMessageBox;
class QScrollArea;
class QUndoGroup;
class QUndoStack;

namespace rizi::card_library {
class InsightEmptyCells;
class SessionComponentEditor;
}  // namespace rizi::card_library

namespace rizi::tile_board {

class DeletionPoofLayer;
class SessionTileBody;
class TileDragLayer;
class TranscriptPill;

// The board's division of the space it is given.
struct SessionTileBoardGeometry {
    static constexpr double kGutter = 12;
    static constexpr double kPillHalfHeight = 22;

    double gridWidth = 0;
    double gridHeight = 0;
    double pillCentre = 0;  // the pill's vertical centre line, in the grid's coordinates
};

// `showsPill`: the detached transcript's pill lies below the grid; `cardInBottomRow`: a card
// reaches the grid's second row, which pushes the pill down but leaves the grid as it is.
[[nodiscard]] SessionTileBoardGeometry sessionTileBoardGeometry(double width, double height, bool showsPill,
                                                                bool cardInBottomRow);

// The title of the board's error alert: "Couldn’t update preparation" on a preparation board,
// "Couldn’t update transcript" otherwise.
[[nodiscard]] QString tileBoardErrorTitle(TileBoardMode mode);

class SessionTileBoard final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Generates the session's card of a tile again; without it a failed card offers no retry.
        // On a preparation board: the record's card of the tile.
        std::function<void(const std::string& tileID)> retryCard;
        // Plays an interface sound (a tile landing after a drag); without it the board is silent.
        std::function<void(ui_kit::InterfaceSounds::Effect)> playInterfaceSound;
        // A tile starts expanding: the expand sound.
        std::function<void()> expandFeedback;
        // The transcript now fills the board (recording or expanded) or no longer does: the page
        // opens or closes its find bar.
        std::function<void(bool fills)> transcriptFillsBoardChanged;
        // The purge after the retention deadline failed: the message for the board's alert.
        std::function<void(const std::string& message)> retentionFailed;
        // Generates a card again after its component was edited, with the edited template (for
        // a built-in card: once the session's earlier work ran, and only while its card is the
        // one given, by id and run). Without it an edit regenerates nothing.
        std::function<void(const std::string& tileID, const insights::InsightTemplate& edited,
                           const std::optional<insights::SessionInsightCard>& cardNow)>
            regenerateCard;
        // A card was added to a session board that has a model context: the embedder asks the
        // generation coordinator for the template's card on the session.
        std::function<void(const insights::InsightTemplate&)> requestCard;
    };

    // How long card text rests before it is saved to disk.
    static constexpr std::chrono::milliseconds kCardTextSaveDelay{600};
    // How long a shredded transcript's pill takes to go.
    static constexpr double kPillDeletionDuration = 0.42;

    // The preferences and the clock outlive the board.
    SessionTileBoard(TileBoardState::Inputs inputs, model::PreferencesStore& preferences,
                     ui_kit::AnimationClock& animations, Actions actions, QWidget* parent = nullptr);
    ~SessionTileBoard() override;

    [[nodiscard]] TileBoardState& state() { return *state_; }
    [[nodiscard]] const Actions& actions() const { return actions_; }
    [[nodiscard]] ui_kit::AnimationClock& animations() const { return animations_; }
    [[nodiscard]] const SessionTileSurfaceSetting& surfaceSetting() const { return setting_; }
    void setSurfaceSetting(const SessionTileSurfaceSetting& setting);

    // Reads the layout, the session's cards and its transcript again.
    void refresh();

    [[nodiscard]] SessionTileBoardGeometry geometry() const;
    // The body of a tile on the grid; none when the tile is not shown.
    [[nodiscard]] SessionTileBody* tileBody(const std::string& id) const;
    // The bodies in layout order.
    [[nodiscard]] std::vector<SessionTileBody*> tileBodies() const;
    [[nodiscard]] QList<QWidget*> tileWidgets() const;
    // Puts `widget` above the tiles, under the drag layer's highlight.
    void bringForward(QWidget& widget);

    // Grows or shrinks a tile by whole blocks and stores the result; nothing while the board is
    // busy, a tile is expanded or the layout cannot take it.
    void stepResize(const std::string& id, int columnChange, int rowChange);

    // Moving and resizing tiles by pointer, drawn over and under the tiles.
    [[nodiscard]] TileDragLayer& dragLayer() const { return *dragLayer_; }
    // Places the tiles again without reading them (a dragged tile follows the pointer).
    void relayoutTiles() { placeTiles(); }
    // --- Expansion for reading -------------------------------------------------------------
    // Expands a tile over the grid ("transcript" for the pill) in the three animated phases;
    // nothing while busy, dragging, expanded or mid-swap. Escape, a click outside the expanded
    // tile (the board's empty area, or elsewhere in the window but the ignored widgets) and the
    // accessibility actions send it back through collapse.
    void expand(const std::string& id);
    void collapse();
    [[nodiscard]] const TileExpansion& expansion() const { return *expansion_; }
    // A click inside this widget (the page's find bar) does not send an expanded tile back.
    void setOutsideClickIgnored(QWidget* widget);
    // The detached transcript's pill; none while the board shows no pill.
    [[nodiscard]] TranscriptPill* transcriptPill() const;

    // --- The transcript's scrolling ---------------------------------------------------------
    [[nodiscard]] TranscriptScrollFollow& transcriptScroll() { return transcriptScroll_; }
    // The page's find-in-transcript state as the board reads it.
    void setTranscriptSearch(std::string query, std::optional<Uuid> selected);
    [[nodiscard]] bool isSearchingTranscript() const;
    [[nodiscard]] const std::optional<Uuid>& transcriptSearchSelection() const { return searchSelection_; }
    [[nodiscard]] const std::string& transcriptSearchQuery() const { return searchQuery_; }
    // Scrolls the selected line to the middle again (a step of the find bar).
    void scrollToSelectedSearchResult();
    // A scroll area showing the transcript's lines was filled (the recording tile, the pill).
    void transcriptContentShown(QScrollArea& area);

    // What the tiles' header rows do. The move and the retention choice are the board's own;
    // the others are filled by whoever owns them (empty: their menu item is disabled).
    [[nodiscard]] SessionTileHeader::Actions& headerActions() { return headerActions_; }
    // Moves a tile by one block (dx, dy each -1, 0 or +1), pushing others aside, and stores the
    // result (also when the tile stays at the grid's edge); nothing while the board is busy or a
    // tile is expanded.
    void moveTileOneBlock(const std::string& id, int dx, int dy);
    // The "Delete after" choice: the account default in the editor, otherwise the session's own
    // period (saved, made the default, purged at once when already run out). A failure lands in
    // the state's retentionError.
    void setTranscriptRetention(model::TranscriptRetentionPolicy policy);
    // The latest retention change, for waiting on it.
    [[nodiscard]] const TaskHandle<void>& retentionTask() const { return retentionTask_; }
    // The "Delete" item of a card tile's menu: the card leaves the board with its poof and
    // "Delete Card" joins the board's undo history. Nothing while the board is busy or when the
    // tile is not on it.
    void deleteTile(const std::string& id);
    // The "Delete transcript" item: shreds the session's transcript through the session store
    // (in the layout editor only the pill's animation plays). A failure becomes retentionError.
    void shredTranscript();
    // The last failure of the transcript's retention (a purge at the deadline, a shred, a
    // changed period), for the board's alert; none when none.
    [[nodiscard]] const std::optional<std::string>& retentionError() const { return state_->retentionError; }
    // Records a retention failure: the state's retentionError, the signal, Actions::retentionFailed.
    void reportRetentionError(std::string message);
    // The board's undo history and its Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z) actions, which
    // work while the focus is in the board. In a window with its own undo (ui_kit's window undo)
    // the history is the window's active one while the board is shown, and the window's Edit menu
    // takes the keys instead.
    [[nodiscard]] QUndoStack& undoStack() const { return *undoStack_; }
    [[nodiscard]] QAction* undoAction() const { return undoAction_; }
    [[nodiscard]] QAction* redoAction() const { return redoAction_; }
    [[nodiscard]] DeletionPoofLayer& deletionPoofs() const { return *poofs_; }

    // --- Editing a card's text in its tile ---------------------------------------------------
    // Whether the board's cards may be generated now.
    [[nodiscard]] bool canRunCards() const;
    // Opens the tile's card in its editor (the edit button's action). A session tile without a
    // card gets an empty ready card first, saved at once. Nothing without a model context,
    // while an editor is open, or for a tile that has no card and no template.
    void beginEditing(const std::string& tileID);
    [[nodiscard]] const std::shared_ptr<card_library::InsightEditorState>& contentEditor() const {
        return contentEditor_;
    }
    // Every change of the edited text: written into the card at once, saved to disk once the
    // text has rested kCardTextSaveDelay.
    void saveCardEdit();
    // "Done": writes and saves until the store has settled, then closes the editor; a failure
    // keeps it open with its message. A second "Done" while one saves does nothing.
    void commitCardEdit();
    // The board goes: the open edit is written once more and saved in the background; the
    // pending delayed save is dropped. The destructor runs it too.
    void flushOnDisappear();

    // --- Editing a card's component (label, colour, prompt) ---------------------------------
    // Opens the "Edit Component" sheet of a card tile; nothing for the transcript or a tile
    // without a template.
    void editComponent(const std::string& tileID);
    [[nodiscard]] card_library::SessionComponentEditor* componentEditor() const { return componentEditor_; }
    // The sheet's save: stores the template, the label and colour into the board's layout and,
    // on a session board, the account's default; then asks for regeneration when cards may run.
    void saveComponent(const std::string& tileID, const insights::InsightTemplate& edited, SessionHeaderTint tint);

    // The free cells' handlers: a library card into an empty cell (nothing when the cell is
    // taken, the card is on the board already or the layout cannot be stored), and a new card
    // saved into the library, its tint and title remembered in the account default, then added.
    void addCard(const insights::InsightTemplate& insightTemplate, int cell);
    void createCard(const insights::InsightTemplate& insightTemplate, const std::string& tint, int cell);
    // The templates the free cells offer now.
    [[nodiscard]] std::vector<insights::InsightTemplate> offeredTemplates();
    // The free-cell layer; hidden while the board may not be arranged, a tile is expanded or a
    // drag runs.
    [[nodiscard]] card_library::InsightEmptyCells& freeCells() const { return *freeCells_; }

    // The board's alert: shows `message` until dismissed with "OK"; a later message replaces it.
    void showError(const std::string& message);
    [[nodiscard]] const std::optional<std::string>& errorMessage() const { return error_; }
    [[nodiscard]] QMessageBox* errorAlert() const;

Q_SIGNALS:
    void retentionErrorChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeTiles();
    void placePill(const SessionTileBoardGeometry& geometry, const TileExpansionFrame& expansion);
    // A tile that comes onto the board (an added card, the switch from the recording board)
    // fades in; its opacity now, 1 when it is not fading.
    void fadeIn(const std::string& id, const ui_kit::Animation& animation);
    [[nodiscard]] double fadeOf(const std::string& id) const;
    void stepExpansion();
    void refreshPill();
    // The shredded transcript's pill fading out, frame by frame, until it goes.
    void stepPillDeletion();
    void followChanges();
    void restartExpiryWait();
    // Outlives the board when the shred does: touches it only while `alive`.
    static Task<void> runShred(SessionTileBoard* board, LifetimeWatch alive);
    [[nodiscard]] std::optional<card_library::EditedUpNextRecord> editedRecord() const;
    // The board's card of a tile: on a session board the first card whose template is the
    // tile's; on a preparation board the record's card whose template gives the tile's id.
    [[nodiscard]] std::optional<insights::SessionInsightCard> boardCardForTile(const std::string& tileID) const;
    [[nodiscard]] std::optional<insights::InsightTemplate> libraryTemplateForTile(const std::string& tileID) const;
    // The account's card library as the board lists it (a preparation board's own cards first).
    [[nodiscard]] std::vector<insights::InsightTemplate> boardTemplateList() const;
    // A built-in card's template as its component sheet shows it, titled by the layout's label.
    [[nodiscard]] insights::InsightTemplate templateForKind(insights::SessionInsightKind kind);
    [[nodiscard]] std::optional<insights::InsightContent> storedEditedContent() const;
    [[nodiscard]] bool showsEditButton(const std::string& tileID) const;
    void closeCardEditor(const std::shared_ptr<card_library::InsightEditorState>& editor);
    void refreshFreeCells();
    // The history joins the window's undo while the board is shown and leaves it when hidden.
    void joinWindowUndo();
    void leaveWindowUndo();

    std::unique_ptr<TileBoardState> state_;
    model::PreferencesStore& preferences_;
    ui_kit::AnimationClock& animations_;
    Actions actions_;
    SessionTileSurfaceSetting setting_;
    bool stored_ = false;  // the first appearance stored the initial layout
    SessionTileLayout shown_;
    std::vector<std::string> order_;
    std::map<std::string, SessionTileBody*> bodies_;  // owned by this widget
    Connection preferencesWatch_;
    TileDragLayer* dragLayer_ = nullptr;  // owned by this widget; goes before the state it drives
    std::unique_ptr<TileExpansion> expansion_;
    ui_kit::AnimationClock::FrameRequest expansionFrame_;
    ui_kit::AnimationClock::FrameRequest pillDeletionFrame_;
    TranscriptPill* pill_ = nullptr;  // owned by this widget
    std::map<std::string, std::unique_ptr<ui_kit::AnimatedValue>> fadingIn_;
    // The pill's centre line as drawn, and what it last followed: it eases to a new line when a
    // card enters or leaves the bottom row, and is there at once for any other change.
    std::unique_ptr<ui_kit::AnimatedValue> pillCentre_;
    std::optional<bool> pillBottomRow_;
    QSize pillBoardSize_;
    TranscriptScrollFollow transcriptScroll_;
    std::string searchQuery_;
    std::optional<Uuid> searchSelection_;
    std::vector<QPointer<QWidget>> outsideClickIgnored_;
    std::optional<bool> fillsBoard_;  // last reported
    std::optional<bool> wasRecording_;
    bool wasShredded_ = false;
    std::optional<TranscriptExpiry> expiry_;
    TaskHandle<void> expiryWait_;
    SessionTileHeader::Actions headerActions_;
    TaskHandle<void> retentionTask_;
    QUndoStack* undoStack_;     // owned by this widget
    QAction* undoAction_;       // owned by this widget
    QAction* redoAction_;       // owned by this widget
    DeletionPoofLayer* poofs_;  // owned by this widget
    std::optional<TaskHandle<void>> shred_;
    // The window's undo while the board's history is in it.
    QPointer<QUndoGroup> windowUndo_;
    Lifetime lifetime_;
    std::shared_ptr<card_library::InsightEditorState> contentEditor_;
    TaskHandle<void> contentSaveTask_;
    card_library::SessionComponentEditor* componentEditor_ = nullptr;  // owned by this widget
    card_library::InsightEmptyCells* freeCells_ = nullptr;             // a child, under the tiles
    bool refreshingFreeCells_ = false;
    std::optional<std::string> error_;
    QPointer<QMessageBox> errorAlert_;
};

}  // namespace rizi::tile_board
