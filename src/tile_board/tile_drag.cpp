/*
 * Turns a pointer gesture into at most one stored layout, in three stages: a press records a grab,
 * the first move past a minimum distance opens an edit, and the release stores the edit's last
 * valid proposal. While an edit is open its proposal is also published as the board's
 * `editingLayout`, so both are set together and must be cleared together. Stale asynchronous work
 * is turned away by identity: an animation report must carry the newest token, and a hover job
 * must carry the current generation. Hovering is ignored during a grab or an edit.
 */
#include "tile_board/tile_drag.hpp"

#include <algorithm>
#include <cmath>

namespace rizi::tile_board {
namespace {

using Edge = model::SessionTileLayout::Edge;
using Tile = model::SessionTileLayout::Tile;

// These four sizes depend on each other: the offset is half the band width, which centres the band
// on the border, and the corner side is inset plus offset. On a tile 100 wide the top row of
// handles then covers -7 to 18, 18 to 82 and 82 to 107, without a gap.
constexpr double kTileDragBandOffset = 7;    // how far a handle reaches outside the tile
constexpr double kTileDragBandWidth = 14;    // an edge band, centred on the border
constexpr double kTileDragCornerInset = 18;  // the corner's share of each side
constexpr double kTileDragCornerSide = 25;   // 18 inside + 7 outside

// A tile narrower than two corner insets gets an edge band of no length instead of a negative one:
// a width of 30 gives 30 - 36 = -6, so 0. NaN also becomes 0, since the comparison fails.
double tileDragMax0(double value) {
    return value >= 0 ? value : 0;
}

// Half-open on both axes, so a point on the border shared by two rectangles belongs to just one of
// them, and a rectangle without width or height contains no point.
bool tileDragContains(const GridRect& rect, GridPoint point) {
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() && point.y < rect.maxY();
}

}  // namespace

TileDragController::TileDragController(TileBoardState& board, Executor& main, Clock& clock)
    : board_(board), main_(main), clock_(clock) {}

TileDragController::~TileDragController() {
    // Ended first, so that a hover job already posted to the executor finds its watch dead and
    // returns before it touches this object.
    lifetime_.end();
    // A proposal must not outlive the drag that made it.
    board_.editingLayout.reset();
}

GridRect TileDragController::resizeHandleFrame(Edge edge, double width, double height) {
    const double w = width;
    const double h = height;
    const double inner = kTileDragCornerInset;
    switch (edge) {
        case Edge::top:
            return {inner, -kTileDragBandOffset, tileDragMax0(w - 2 * inner), kTileDragBandWidth};
        case Edge::right:
            return {w - kTileDragBandOffset, inner, kTileDragBandWidth, tileDragMax0(h - 2 * inner)};
        case Edge::bottom:
            return {inner, h - kTileDragBandOffset, tileDragMax0(w - 2 * inner), kTileDragBandWidth};
        case Edge::left:
            return {-kTileDragBandOffset, inner, kTileDragBandWidth, tileDragMax0(h - 2 * inner)};
        case Edge::topLeft:
            return {-kTileDragBandOffset, -kTileDragBandOffset, kTileDragCornerSide, kTileDragCornerSide};
        case Edge::topRight:
            return {w - inner, -kTileDragBandOffset, kTileDragCornerSide, kTileDragCornerSide};
        case Edge::bottomLeft:
            return {-kTileDragBandOffset, h - inner, kTileDragCornerSide, kTileDragCornerSide};
        case Edge::bottomRight:
            return {w - inner, h - inner, kTileDragCornerSide, kTileDragCornerSide};
    }
    // Reached only by a value outside the enumerators; the empty rectangle it gives can never be
    // hit.
    return {};
}

std::optional<Edge> TileDragController::resizeHandleAt(GridPoint point, double width, double height) {
    // Walks the list backwards so that the first hit is the handle that wins an overlap. On a tile
    // 30 wide the top corners span -7 to 18 and 12 to 37, so a point at x = 15, y = 0 lies in both
    // and gives the right one.
    for (auto edge = model::SessionTileLayout::allEdges.rbegin(); edge != model::SessionTileLayout::allEdges.rend();
         ++edge) {
        if (tileDragContains(resizeHandleFrame(*edge, width, height), point)) return *edge;
    }
    return std::nullopt;
}

TileCursor TileDragController::resizeCursor(Edge edge) {
    switch (edge) {
        case Edge::left:
        case Edge::right:
            return TileCursor::resizeLeftRight;
        case Edge::top:
        case Edge::bottom:
            return TileCursor::resizeUpDown;
        default:
            return TileCursor::arrow;
    }
}

bool TileDragController::canEditLayout() const {
    return board_.canArrange() && !board_.expandedID.has_value();
}

std::optional<TileDragController::Grab> TileDragController::grabAt(GridPoint point, GridSize canvas) {
    if (!canEditLayout()) return std::nullopt;
    const auto layout = board_.displayedLayout();
    const auto frames = tileFrames(layout.tiles, canvas.width, canvas.height);
    // Front to back: the front tile, then the later tiles of the list, which lie above the
    // earlier ones. Each tile's handles lie over its own body.
    std::vector<std::string> order;
    // The front tile is tried before the others, so its handles also win in the 7 points where
    // they reach over a neighbour's body.
    if (frontID_) order.push_back(*frontID_);
    for (auto tile = layout.tiles.rbegin(); tile != layout.tiles.rend(); ++tile) {
        if (tile->id != frontID_) order.push_back(tile->id);
    }
    for (const auto& id : order) {
        const auto frame = frames.find(id);
        // The front id is kept after a drag ends and may name a tile that has since left the
        // layout; such an id is passed over.
        if (frame == frames.end()) continue;
        const auto& rect = frame->second;
        // Handle zones are expressed from the tile's own top left, so the canvas point is shifted
        // before the test.
        const GridPoint local{point.x - rect.x, point.y - rect.y};
        if (const auto edge = resizeHandleAt(local, rect.width, rect.height)) {
            return Grab{id, *edge, point, canvas};
        }
        if (tileDragContains(rect, point)) return Grab{id, std::nullopt, point, canvas};
    }
    return std::nullopt;
}

void TileDragController::pointerHovered(GridPoint point, GridSize canvas) {
    if (grab_ || editing_) return;
    const auto under = grabAt(point, canvas);
    if (under && under->edge) {
        resizeHandleHoverChanged(under->id, *under->edge, true);
        return;
    }
    if (pendingHoveredEdge_ || hoveredEdge_) clearResizeHover();
    // Set after the clearing above, which resets the cursor to the arrow.
    cursor_ = under ? TileCursor::openHand : TileCursor::arrow;
}

void TileDragController::pointerLeft() {
    if (grab_ || editing_) return;
    clearResizeHover();
}

TilePointerAnswer TileDragController::pointerPressed(GridPoint point, GridSize canvas) {
    if (grab_ || editing_) return {};
    // Only the grab is recorded here. The board's layout stays untouched until the pointer has
    // moved far enough, so a plain click changes nothing.
    grab_ = grabAt(point, canvas);
    return TilePointerAnswer{grab_.has_value(), std::nullopt, std::nullopt};
}

TilePointerAnswer TileDragController::pointerDragged(GridPoint point, GridSize canvas) {
    if (!grab_) return {};
    TilePointerAnswer answer{true, std::nullopt, std::nullopt};
    // An abandoned grab still consumes the moves up to the release, so the rest of the gesture is
    // not taken for something else.
    if (grab_->abandoned) return answer;
    if (!(canvas == grab_->canvas)) {
        // The grid changed under the drag: its cells mean something else now.
        abandonEdit();
        return answer;
    }
    const GridOffset translation{point.x - grab_->start.x, point.y - grab_->start.y};
    // The distance counts only until the edit opens; afterwards the tile follows the pointer even
    // back to its start. An offset of (3, 4) has length 5 and just starts a move.
    if (!editing_) {
        const double minimum = grab_->edge ? kResizeMinimumDistance : kMoveMinimumDistance;
        if (!(std::hypot(translation.dx, translation.dy) >= minimum)) return answer;
    }
    answer.animation = updateTileEdit(*grab_, translation, canvas);
    // The update opens no edit when the board cannot be arranged, so the edit is checked again
    // before the cursor changes.
    if (editing_) {
        if (grab_->edge) {
            // Opening the edit cleared the hover, so the dragged handle is highlighted again here,
            // without the hover delay.
            hoveredEdge_ = HoveredEdge{grab_->id, *grab_->edge};
            cursor_ = resizeCursor(*grab_->edge);
        } else {
            cursor_ = TileCursor::closedHand;
        }
    }
    return answer;
}

TilePointerAnswer TileDragController::pointerReleased(GridPoint point, GridSize canvas) {
    if (!grab_) return {};
    TilePointerAnswer answer{true, std::nullopt, std::nullopt};
    if (grab_->abandoned) {
        grab_.reset();
        return answer;
    }
    if (!editing_) {
        // A release may come without the moves before it.
        const double minimum = grab_->edge ? kResizeMinimumDistance : kMoveMinimumDistance;
        if (!(std::hypot(point.x - grab_->start.x, point.y - grab_->start.y) >= minimum)) {
            grab_.reset();
            return {};  // a click, not a drag
        }
    }
    (void)pointerDragged(point, canvas);
    // Read before the grab is dropped: the last move just replayed may have abandoned it because
    // the canvas size differs.
    const bool abandoned = grab_->abandoned;
    grab_.reset();
    if (abandoned || !editing_) return answer;
    if (!canEditLayout()) {
        // The board turned busy under the drag: what it shows now is not ours to overwrite.
        abandonEdit();
        return answer;
    }
    return finishTileEdit();
}

void TileDragController::cancel() {
    abandonEdit();
}

std::optional<TileDragFeedback> TileDragController::animationFinished(const Uuid& token) {
    // With no token pending the comparison also fails, so a late or repeated report gives no
    // feedback.
    if (dragFeedbackID_ != token) return std::nullopt;
    if (feedbackKind_ == TileDragAnimation::Kind::landing) {
        // A landing sound belongs to a running edit only.
        if (!editing_) return std::nullopt;
        dragFeedbackID_.reset();
        return TileDragFeedback{ui_kit::InterfaceSounds::Effect::factReorder};
    }
    dragFeedbackID_.reset();
    return TileDragFeedback{ui_kit::InterfaceSounds::Effect::factDrop};
}

void TileDragController::beginTileEdit(const std::string& id, std::optional<Edge> edge, GridSize canvas) {
    // Called on every update, but only the first call takes effect; the starting layout and frame
    // then stay fixed for the whole drag.
    if (editing_) return;
    clearResizeHover();
    const auto layout = board_.currentLayout();
    const auto frames = tileFrames(layout.tiles, canvas.width, canvas.height);
    const auto found = frames.find(id);
    const GridRect frame = found != frames.end() ? found->second : GridRect{};
    frontID_ = id;
    dragFeedbackID_.reset();
    // Starting from the tile's own frame means that moving within its present cells announces no
    // landing; only a different destination does.
    previewDestination_ = frame;
    editing_ = TileEdit{id, edge, layout, frame, frame, layout, false, canvas};
    board_.editingLayout = layout;
}

std::optional<TileDragAnimation> TileDragController::updateTileEdit(const Grab& grab, GridOffset translation,
                                                                    GridSize canvas) {
    if (!canEditLayout()) return std::nullopt;
    beginTileEdit(grab.id, grab.edge, canvas);
    auto& edit = *editing_;
    // The live frame and the proposal both derive from the starting frame or layout plus the total
    // translation, not from the previous update. Tiles pushed aside by one proposal therefore
    // return to their places when the pointer moves on.
    const auto live = liveFrame(grab.edge, edit.frame, translation, canvas.width, canvas.height);
    const auto proposal =
        grab.edge ? resizeProposal(grab.id, *grab.edge, edit.original.tiles, translation, canvas.width, canvas.height)
                  : moveProposal(grab.id, edit.original.tiles, GridPoint{live.x, live.y}, canvas.width, canvas.height);
    std::optional<model::SessionTileLayout> placed;
    if (proposal) placed = edit.original.placingTile(*proposal);
    if (placed) {
        edit.layout = std::move(*placed);
        edit.blocked = false;
    } else {
        // The last valid layout is left in place, so it remains on display and is what a release
        // over a blocked spot stores.
        edit.blocked = true;
    }
    edit.dragFrame = live;
    board_.editingLayout = edit.layout;

    const auto frames = tileFrames(edit.layout.tiles, canvas.width, canvas.height);
    const auto landing = frames.find(grab.id);
    if (edit.blocked || landing == frames.end()) {
        // Dropping the token silences a landing animation still under way. The preview rectangle
        // stays, so coming back to the same cells starts no new animation.
        dragFeedbackID_.reset();
        return std::nullopt;
    }
    if (previewDestination_ == landing->second) return std::nullopt;
    const auto token = Uuid::random();
    // A new token replaces the previous one, so only the latest landing can still answer when it
    // finishes.
    dragFeedbackID_ = token;
    feedbackKind_ = TileDragAnimation::Kind::landing;
    previewDestination_ = landing->second;
    return TileDragAnimation{TileDragAnimation::Kind::landing, token};
}

TilePointerAnswer TileDragController::finishTileEdit() {
    if (!editing_) return {};
    const auto token = Uuid::random();
    TilePointerAnswer answer{true, TileDragAnimation{TileDragAnimation::Kind::drop, token}, std::nullopt};
    // The last valid proposal, also when released over a blocked place; the original layout
    // when no place was ever valid.
    auto stored = board_.storeLayout(editing_->layout);
    // A failed store is only reported; the edit ends the same way as after a success and the
    // proposal is withdrawn from the board.
    if (!stored) answer.storeError = stored.error();
    dragFeedbackID_.reset();
    previewDestination_.reset();
    editing_.reset();
    board_.editingLayout.reset();
    clearResizeHover();
    // Assigned after the cleanup, so the drop token supersedes any landing token left from the
    // drag.
    dragFeedbackID_ = token;
    feedbackKind_ = TileDragAnimation::Kind::drop;
    return answer;
}

void TileDragController::abandonEdit() {
    editing_.reset();
    board_.editingLayout.reset();
    previewDestination_.reset();
    dragFeedbackID_.reset();
    // The grab is marked and not removed: removing it would make the coming release look like a
    // click, and moves before it would go unconsumed.
    if (grab_) grab_->abandoned = true;
    clearResizeHover();
}

void TileDragController::resizeHandleHoverChanged(std::string_view id, Edge edge, bool hovering) {
    if (editing_) return;
    const HoveredEdge hovered{std::string(id), edge};
    const bool isCurrent = pendingHoveredEdge_ == hovered || hoveredEdge_ == hovered;
    if (!hovering) {
        // A leave for a handle that is no longer current is ignored. If the right edge is entered
        // before the top edge's leave arrives, that late leave must not clear the right edge's
        // hover.
        if (isCurrent) clearResizeHover();
        return;
    }
    // Repeated hovers over the same handle return here, so small movements on it do not restart
    // the delay.
    if (!canEditLayout() || isCurrent) return;
    clearResizeHover();
    pendingHoveredEdge_ = hovered;
    // The job keeps this number, and any later clearing raises the counter, so an outdated job no
    // longer matches.
    const auto generation = ++hoverGeneration_;
    auto watch = lifetime_.watch();
    resizeHoverTimer_ = Timer::oneShot(clock_, kResizeHoverDelay, main_, [this, watch, generation, hovered] {
        // The watch is tested first because reading the generation needs a living controller.
        if (!watch.alive() || generation != hoverGeneration_) return;
        hoverDelayElapsed(hovered);
    });
}

void TileDragController::hoverDelayElapsed(const HoveredEdge& edge) {
    // Conditions are checked anew, since the board may have turned busy or another handle may have
    // become pending during the delay.
    if (pendingHoveredEdge_ != edge || !canEditLayout() || editing_) return;
    pendingHoveredEdge_.reset();
    resizeHoverTimer_ = Timer();
    hoveredEdge_ = edge;
    cursor_ = resizeCursor(edge.edge);
    if (onChange) onChange();
}

void TileDragController::clearResizeHover() {
    // Cancelling alone does not stop a job that was already posted; raising the generation does.
    // The cursor also returns to the arrow, so callers wanting another shape set it afterwards.
    resizeHoverTimer_.cancel();
    ++hoverGeneration_;
    pendingHoveredEdge_.reset();
    hoveredEdge_.reset();
    cursor_ = TileCursor::arrow;
}

std::vector<GridRect> TileDragController::dragGuideCells(GridSize canvas) const {
    if (!editing_ || board_.expandedID) return {};
    std::vector<Tile> cells;
    for (std::int64_t cell = 0; cell < model::SessionTileLayout::cellCount; ++cell) {
        // The index runs row by row: the remainder gives the column and the quotient the row. With
        // three columns, index 4 is column 1, row 1. Ids must differ, because the frames are
        // looked up by id below.
        cells.push_back(Tile{"cell" + std::to_string(cell), cell % model::SessionTileLayout::columnCount,
                             cell / model::SessionTileLayout::columnCount, 1, 1});
    }
    const auto frames = tileFrames(cells, canvas.width, canvas.height);
    std::vector<GridRect> rects;
    for (const auto& cell : cells) rects.push_back(frames.at(cell.id));
    return rects;
}

}  // namespace rizi::tile_board
