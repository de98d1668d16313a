#pragma once

// Moving and resizing tiles with the pointer, without any drawing: the board's widget forwards
// its pointer events here and draws what this answers.
//
// Coordinates: every point and frame is in the board's grid canvas (origin at the grid's top
// left, y down, in points), and every call passes the canvas size, so that the widget never
// converts anything but its own event positions.
//
// How the widget drives it:
// - Pointer moves without a button: `pointerHovered` (and `pointerLeft` when it leaves the
//   board). An edge or corner handle under the pointer highlights after resting 0.25 s
//   (`hoveredEdge`); `onChange` tells the widget when that happens later, from the main thread.
// - Button down: `pointerPressed` grabs the tile under the pointer, by a handle (resize) or by its
//   body (move). A busy board, or one with an expanded tile, grabs nothing.
// - Button moves: `pointerDragged`. A drag begins once the pointer is 5 points away from the
//   press on a body, 2 points on a handle; from then on every call gives the dragged tile's live
//   frame (`editing()->dragFrame`), the proposal in whole cells placed by the layout model with
//   the others pushed aside (`TileBoardState::displayedLayout`, `editing()->layout`), the landing
//   rectangle (`previewDestination`) and the dashed cells (`dragGuideCells`).
// - Button up: `pointerReleased` stores the last valid proposal through
//   `TileBoardState::storeLayout` (the layout as it was, when no position was ever valid).
// - Escape, the board turning busy, its layout key changing: `cancel`, which restores the
//   layout shown before the drag and stores nothing. A canvas of another size abandons the edit
//   by itself.
// - Animations: an answer may carry a `TileDragAnimation`. The widget animates the landing
//   rectangle (`landing`) or the tiles settling (`drop`) with its spring, or at once under
//   Reduce Motion, and calls `animationFinished` with the token when the animation is done. Only
//   the newest token still answers, so a burst of landing changes gives one feedback, for the
//   last place. The feedback is an interface sound; the tap a trackpad would give has no
//   counterpart on Linux, so the sound is all there is.
// - `cursor()` is the pointer shape the state asks for, read after every call.
//
// Everything runs on the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/json.hpp"
#include "base/lifetime.hpp"
#include "base/uuid.hpp"
#include "model/session_tile_layout.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_grid.hpp"
#include "ui_kit/interface_sounds.hpp"

namespace rizi::tile_board {

enum class TileCursor { arrow, openHand, closedHand, resizeLeftRight, resizeUpDown };

struct GridSize {
    double width = 0;
    double height = 0;
    bool operator==(const GridSize&) const = default;
};

// A tile's edge or corner under the pointer.
struct HoveredEdge {
    std::string id;
    model::SessionTileLayout::Edge edge = model::SessionTileLayout::Edge::top;
    bool operator==(const HoveredEdge&) const = default;
};

// The drag or resize in progress.
struct TileEdit {
    std::string id;
    std::optional<model::SessionTileLayout::Edge> edge;  // none for a move
    model::SessionTileLayout original;                   // the layout shown when it began; proposals apply to it
    GridRect frame;                                      // the tile's frame when it began
    GridRect dragFrame;                                  // where the tile is drawn now, under the pointer
    model::SessionTileLayout layout;  // the last valid proposal, drawn meanwhile and stored at the end
    bool blocked = false;             // the latest pointer position gave no valid layout
    GridSize canvas;
};

struct TileDragAnimation {
    enum class Kind { landing, drop };
    Kind kind = Kind::landing;
    Uuid token;
};

struct TileDragFeedback {
    ui_kit::InterfaceSounds::Effect sound = ui_kit::InterfaceSounds::Effect::factReorder;
    bool operator==(const TileDragFeedback&) const = default;
};

struct TilePointerAnswer {
    // The event belongs to a grab or a drag; a release that answers false was no drag (a click).
    bool consumed = false;
    std::optional<TileDragAnimation> animation;
    // Set when the drop could not be stored; the stored layout stays as it was.
    std::optional<json::JsonError> storeError;
};

class TileDragController {
public:
    static constexpr double kMoveMinimumDistance = 5;
    static constexpr double kResizeMinimumDistance = 2;
    static constexpr Duration kResizeHoverDelay = seconds(0.25);

    // The board outlives the controller; `main` runs the hover delay's timer job.
    TileDragController(TileBoardState& board, Executor& main, Clock& clock);
    ~TileDragController();
    TileDragController(const TileDragController&) = delete;
    TileDragController& operator=(const TileDragController&) = delete;

    // A handle's hit zone in tile coordinates (origin at the tile's top left): edges are
    // 14-point bands centred on the border, 18 points short of each corner; corners are 25-point
    // squares reaching 7 points outside.
    [[nodiscard]] static GridRect resizeHandleFrame(model::SessionTileLayout::Edge edge, double width, double height);
    // The handle under a point in tile coordinates; where zones overlap the later one in
    // model::SessionTileLayout::allEdges wins (corners over edges, right over left, bottom over top).
    [[nodiscard]] static std::optional<model::SessionTileLayout::Edge> resizeHandleAt(GridPoint point, double width,
                                                                                      double height);
    // Left and right: left-right; top and bottom: up-down; corners: the arrow.
    [[nodiscard]] static TileCursor resizeCursor(model::SessionTileLayout::Edge edge);

    // Whether tiles may be moved or resized now: the board may be arranged and no tile is expanded.
    [[nodiscard]] bool canEditLayout() const;

    // --- Pointer events (board canvas coordinates) ------------------------------------------
    void pointerHovered(GridPoint point, GridSize canvas);
    void pointerLeft();
    TilePointerAnswer pointerPressed(GridPoint point, GridSize canvas);
    TilePointerAnswer pointerDragged(GridPoint point, GridSize canvas);
    TilePointerAnswer pointerReleased(GridPoint point, GridSize canvas);
    // Abandons a grab or an edit without storing; the hover is cleared too.
    void cancel();
    // The feedback to play when this animation's token is still the newest; otherwise nothing.
    [[nodiscard]] std::optional<TileDragFeedback> animationFinished(const Uuid& token);

    // --- The hover of one handle, for a widget that tracks the handles itself -----------------
    void resizeHandleHoverChanged(std::string_view id, model::SessionTileLayout::Edge edge, bool hovering);
    void clearResizeHover();

    // --- What to draw -------------------------------------------------------------------------
    [[nodiscard]] const std::optional<TileEdit>& editing() const { return editing_; }
    [[nodiscard]] const std::optional<GridRect>& previewDestination() const { return previewDestination_; }
    // The six cells as 1×1 tiles, while an edit runs; none otherwise.
    [[nodiscard]] std::vector<GridRect> dragGuideCells(GridSize canvas) const;
    // The highlighted edge, and the one waiting for its delay.
    [[nodiscard]] const std::optional<HoveredEdge>& hoveredEdge() const { return hoveredEdge_; }
    [[nodiscard]] const std::optional<HoveredEdge>& pendingHoveredEdge() const { return pendingHoveredEdge_; }
    // The tile drawn above the others: the last one grabbed.
    [[nodiscard]] const std::optional<std::string>& frontID() const { return frontID_; }
    [[nodiscard]] TileCursor cursor() const { return cursor_; }

    // Called when the state changed outside a call of the widget's (a hover that settled).
    std::function<void()> onChange;

private:
    struct Grab {
        std::string id;
        std::optional<model::SessionTileLayout::Edge> edge;
        GridPoint start;
        GridSize canvas;
        bool abandoned = false;  // the rest of the gesture changes nothing
    };

    [[nodiscard]] std::optional<Grab> grabAt(GridPoint point, GridSize canvas);
    void beginTileEdit(const std::string& id, std::optional<model::SessionTileLayout::Edge> edge, GridSize canvas);
    std::optional<TileDragAnimation> updateTileEdit(const Grab& grab, GridOffset translation, GridSize canvas);
    TilePointerAnswer finishTileEdit();
    void abandonEdit();
    void hoverDelayElapsed(const HoveredEdge& edge);

    TileBoardState& board_;
    Executor& main_;
    Clock& clock_;
    std::optional<Grab> grab_;
    std::optional<TileEdit> editing_;
    std::optional<GridRect> previewDestination_;
    std::optional<Uuid> dragFeedbackID_;
    TileDragAnimation::Kind feedbackKind_ = TileDragAnimation::Kind::landing;
    std::optional<HoveredEdge> hoveredEdge_;
    std::optional<HoveredEdge> pendingHoveredEdge_;
    Timer resizeHoverTimer_;
    std::uint64_t hoverGeneration_ = 0;  // a settled timer whose job was already posted must not act
    std::optional<std::string> frontID_;
    TileCursor cursor_ = TileCursor::arrow;
    Lifetime lifetime_;
};

}  // namespace rizi::tile_board
