#pragma once

// The tile board on screen: the tiles of the displayed layout on the 3 × 2 grid, one gutter in
// from every edge, with room kept below the grid for the transcript pill when the transcript is
// detached. Each tile is a SessionTileBody at the frame the grid gives it. The board follows its
// preferences: any stored change of its layout redraws it. Free cells stay empty for now.

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_grid.hpp"
#include "tile_board/views/session_tile_surface.hpp"

class QAction;
class QUndoStack;

namespace rizi::ui_kit {
class AnimationClock;
}

namespace rizi::tile_board {

class DeletionPoofLayer;
class SessionTileBody;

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

class SessionTileBoard final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Generates the session's card of a tile again; without it a failed card offers no retry.
        std::function<void(const std::string& tileID)> retryCard;
    };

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

    // Grows or shrinks a tile by whole blocks and stores the result; nothing while the board is
    // busy, a tile is expanded or the layout cannot take it.
    void stepResize(const std::string& id, int columnChange, int rowChange);

    // The "Delete" item of a card tile's menu: the card leaves the board with its poof and
    // "Delete Card" joins the board's undo history. Nothing while the board is busy or when the
    // tile is not on it.
    void deleteTile(const std::string& id);
    // The "Delete transcript" item: shreds the session's transcript through the session store
    // (in the layout editor only the pill's animation plays). A failure becomes retentionError.
    void shredTranscript();
    // The message of the last failed shred, for the board's alert.
    [[nodiscard]] const std::optional<std::string>& retentionError() const { return retentionError_; }
    // The board's undo history and its Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z) actions, which
    // work while the focus is in the board. The window has no Edit menu to take them yet.
    [[nodiscard]] QUndoStack& undoStack() const { return *undoStack_; }
    [[nodiscard]] QAction* undoAction() const { return undoAction_; }
    [[nodiscard]] QAction* redoAction() const { return redoAction_; }
    [[nodiscard]] DeletionPoofLayer& deletionPoofs() const { return *poofs_; }

Q_SIGNALS:
    void retentionErrorChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTiles();
    // Outlives the board when the shred does: touches it only while `alive`.
    static Task<void> runShred(SessionTileBoard* board, LifetimeWatch alive);

    std::unique_ptr<TileBoardState> state_;
    ui_kit::AnimationClock& animations_;
    Actions actions_;
    SessionTileSurfaceSetting setting_;
    bool stored_ = false;  // the first appearance stored the initial layout
    SessionTileLayout shown_;
    std::vector<std::string> order_;
    std::map<std::string, SessionTileBody*> bodies_;  // owned by this widget
    Connection preferencesWatch_;
    QUndoStack* undoStack_;     // owned by this widget
    QAction* undoAction_;       // owned by this widget
    QAction* redoAction_;       // owned by this widget
    DeletionPoofLayer* poofs_;  // owned by this widget
    std::optional<std::string> retentionError_;
    std::optional<TaskHandle<void>> shred_;
    Lifetime lifetime_;
};

}  // namespace rizi::tile_board
