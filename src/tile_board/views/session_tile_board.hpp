#pragma once

// The tile board on screen: the tiles of the displayed layout on the 3 × 2 grid, one gutter in
// from every edge, with room kept below the grid for the transcript pill when the transcript is
// detached. Each tile is a SessionTileBody at the frame the grid gives it. The board follows its
// preferences: any stored change of its layout redraws it. Free cells offer the card picker.

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/signal.hpp"
#include "tile_board/library_card_refreshes.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_expansion.hpp"
#include "tile_board/tile_grid.hpp"
#include "tile_board/views/board_alert.hpp"
#include "tile_board/views/board_card_editing.hpp"
#include "tile_board/views/board_component_editing.hpp"
#include "tile_board/views/board_free_cells_layer.hpp"
#include "tile_board/views/board_transcript_retention.hpp"
#include "tile_board/views/board_transcript_search.hpp"
#include "tile_board/views/board_undo.hpp"
#include "tile_board/views/session_tile_header.hpp"
#include "tile_board/views/session_tile_surface.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::tile_board {

class SessionSwipeExclusion;

class DeletionPoofLayer;
class SessionTileBody;
class TileDragLayer;
class TranscriptPill;

// The board places the tiles, expands them and draws the pill; its parts do the rest (the
// transcript's search and retention, the undo history, the card editors, the free cells and
// the alert), each reaching the board through TileBoardHost.
class SessionTileBoard final : public QWidget, public TileBoardHost {
    Q_OBJECT
public:
    using Actions = TileBoardActions;

    // How long a shredded transcript's pill takes to go.
    static constexpr double kPillDeletionDuration = 0.42;

    // The preferences and the clock outlive the board.
    SessionTileBoard(TileBoardState::Inputs inputs, model::PreferencesStore& preferences,
                     ui_kit::AnimationClock& animations, Actions actions, QWidget* parent = nullptr);
    ~SessionTileBoard() override;

    [[nodiscard]] QWidget& widget() override { return *this; }
    [[nodiscard]] TileBoardState& state() override { return *state_; }
    [[nodiscard]] const Actions& actions() const override { return actions_; }
    [[nodiscard]] ui_kit::AnimationClock& animations() const override { return animations_; }
    [[nodiscard]] const SessionTileSurfaceSetting& surfaceSetting() const override { return setting_; }
    // The scheme and Reduce Transparency; whether a plant stands behind the board is read from
    // where the board stands (`ui_kit::hasClientDetailPlant`), whatever `setting` says, and so is
    // Reduce Transparency where the room asks for it (`ui_kit::roomReducesTransparency`).
    void setSurfaceSetting(const SessionTileSurfaceSetting& setting);
    // The centre of the client room's floor band, in window coordinates, as the board's container
    // gives it; none outside the client room.
    [[nodiscard]] std::optional<double> transcriptFooterCenterY() const;

    void refresh() override;

    [[nodiscard]] SessionTileBoardGeometry geometry() const override;
    [[nodiscard]] SessionTileBody* tileBody(const std::string& id) const override;
    [[nodiscard]] std::vector<SessionTileBody*> tileBodies() const override;
    void bringForward(QWidget& widget) override;
    void stepResize(const std::string& id, int columnChange, int rowChange) override;

    // Moving and resizing tiles by pointer, drawn over and under the tiles.
    [[nodiscard]] TileDragLayer& dragLayer() const { return *dragLayer_; }
    void relayoutTiles() override { placeTiles(); }
    // --- Expansion for reading -------------------------------------------------------------
    // Escape, a click outside the expanded tile (the board's empty area, or elsewhere in the
    // window but the ignored widgets) and the accessibility actions send it back through
    // collapse.
    void expand(const std::string& id) override;
    void collapse() override;
    [[nodiscard]] const TileExpansion& expansion() const override { return *expansion_; }
    // A click inside this widget (the page's find bar) does not send an expanded tile back.
    void setOutsideClickIgnored(QWidget* widget);
    // The detached transcript's pill; none while the board shows no pill.
    [[nodiscard]] TranscriptPill* transcriptPill() const;

    // --- The parts ---------------------------------------------------------------------------
    [[nodiscard]] BoardTranscriptSearch& transcriptSearch() override { return *search_; }
    // The header rows' move is the board's own (one block, pushing others aside; nothing while
    // the board is busy or a tile is expanded); the rest lead to the parts.
    [[nodiscard]] SessionTileHeader::Actions& headerActions() override { return headerActions_; }
    [[nodiscard]] BoardTranscriptRetention& retention() const { return *retention_; }
    [[nodiscard]] BoardUndo& undo() const { return *undo_; }
    [[nodiscard]] DeletionPoofLayer& deletionPoofs() const { return *poofs_; }
    [[nodiscard]] BoardCardEditing& cardEditing() override { return *cardEditing_; }
    [[nodiscard]] BoardComponentEditing& componentEditing() const { return *componentEditing_; }
    [[nodiscard]] BoardFreeCells& freeCells() const { return *freeCells_; }
    [[nodiscard]] BoardAlert& alert() const { return *alert_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeTiles();
    void placePill(const SessionTileBoardGeometry& geometry, const TileExpansionFrame& expansion);
    [[nodiscard]] QList<QWidget*> tileWidgets() const;
    // A tile that comes onto the board (an added card, the switch from the recording board)
    // fades in; its opacity now, 1 when it is not fading.
    void fadeIn(const std::string& id, const ui_kit::Animation& animation);
    [[nodiscard]] double fadeOf(const std::string& id) const;
    void stepExpansion();
    // Back to the grid at once, with no frame to come (the recording board came or went, the
    // transcript went).
    void resetExpansion();
    void refreshPill();
    // The shredded transcript's pill fading out, frame by frame, until it goes.
    void stepPillDeletion();
    void followChanges();
    void moveTileOneBlock(const std::string& id, int dx, int dy);
    [[nodiscard]] bool showsEditButton(const std::string& tileID) const;

    std::unique_ptr<TileBoardState> state_;
    model::PreferencesStore& preferences_;
    ui_kit::AnimationClock& animations_;
    Actions actions_;
    SessionTileSurfaceSetting setting_;
    bool asked_ = false;   // Reduce Transparency as the caller gave it
    bool stored_ = false;  // the first appearance stored the initial layout
    model::SessionTileLayout shown_;
    std::vector<std::string> order_;
    LibraryCardRefreshes cardRefreshes_;
    std::map<std::string, SessionTileBody*> bodies_;  // owned by this widget
    Connection preferencesWatch_;
    TileDragLayer* dragLayer_ = nullptr;  // owned by this widget; goes before the state it drives
    // Behind everything: scrolling over the board keeps to the board while a tile is expanded, being
    // expanded, dragged or resized, and on the recording board.
    SessionSwipeExclusion* swipeExclusion_ = nullptr;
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
    std::vector<QPointer<QWidget>> outsideClickIgnored_;
    std::optional<bool> fillsBoard_;  // last reported
    std::optional<bool> wasRecording_;
    bool wasShredded_ = false;
    SessionTileHeader::Actions headerActions_;
    DeletionPoofLayer* poofs_ = nullptr;  // owned by this widget
    // The parts go before the state they read; their widgets are this widget's children.
    std::unique_ptr<BoardAlert> alert_;
    std::unique_ptr<BoardTranscriptSearch> search_;
    std::unique_ptr<BoardTranscriptRetention> retention_;
    std::unique_ptr<BoardUndo> undo_;
    std::unique_ptr<BoardCardEditing> cardEditing_;
    std::unique_ptr<BoardComponentEditing> componentEditing_;
    std::unique_ptr<BoardFreeCells> freeCells_;
};

}  // namespace rizi::tile_board
