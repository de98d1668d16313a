#pragma once

// Dragging and resizing tiles on the drawn board. The layer listens to the board's pointer
// events (a press that the tile's own controls leave unclaimed, on a body or one of its eight
// handles), feeds them to a TileDragController in grid coordinates, and draws what it answers:
// beneath the tiles the six dashed cells and the landing rectangle, above them the highlight of
// the hovered or dragged edge; the dragged tile follows the pointer above the others with its
// shadow while the rest spring to their proposed places. The landing rectangle moves with the board's
// spring (at once under Reduce Motion); when a move settles the controller may ask for a sound,
// which goes to the board's `playInterfaceSound`. Outside a drag too, a tile whose cells change
// springs to them: the layer keeps every tile's drawn frame. The layer takes no clicks itself.

#include <QSize>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tile_board/tile_drag.hpp"

namespace rizi::ui_kit {
class AnimatedValue;
}

namespace rizi::tile_board {

class TileBoardHost;

class TileDragLayer final : public QWidget {
    Q_OBJECT
public:
    // A child of the board, over all of it.
    explicit TileDragLayer(TileBoardHost& board);
    ~TileDragLayer() override;

    [[nodiscard]] TileDragController& controller() { return *controller_; }
    [[nodiscard]] const TileDragController& controller() const { return *controller_; }
    // The grid's size now, the canvas every pointer position is measured in.
    [[nodiscard]] GridSize canvas() const;
    // Where the dragged tile is drawn, in grid coordinates; none for a tile not being dragged.
    [[nodiscard]] std::optional<GridRect> liveFrame(const std::string& id) const;
    // The landing rectangle as drawn now (it may be on its way), in grid coordinates.
    [[nodiscard]] std::optional<GridRect> drawnLanding() const;
    // The shape of the board's pointer for what the controller asks.
    [[nodiscard]] static Qt::CursorShape cursorShape(TileCursor cursor);

    // Called by the board after it placed its tiles: keeps the guides beneath the tiles, the
    // dragged or front tile above the others (with its shadow while dragged) and this layer on
    // top; abandons an edit whose grid changed size.
    void restack();
    // Abandons a drag or resize without storing and clears the hover (the board turning busy, its
    // layout key changing, a tile expanding); the tiles go back to what is stored.
    void cancel() { cancelEdit(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Guides;
    class LiftShadow;
    struct Glide;  // one tile on its way to its cells

    void glideTiles();
    void showGlide(const std::string& id);

    [[nodiscard]] GridPoint gridPoint(QPointF boardPoint) const;
    void handle(const TilePointerAnswer& answer);
    void animateLanding(const TileDragAnimation& animation);
    void settle(const TileDragAnimation& animation);
    void finished(const Uuid& token);
    void cancelEdit();
    void followController();
    // The hovered or dragged edge and the rectangle its line runs round, in board coordinates.
    [[nodiscard]] std::optional<std::pair<model::SessionTileLayout::Edge, QRectF>> highlight() const;
    void followHighlight();

    TileBoardHost& board_;
    std::unique_ptr<TileDragController> controller_;
    Guides* guides_;       // owned by the board, beneath its tiles
    LiftShadow* shadow_;   // owned by the board, beneath the dragged tile
    QRect highlightArea_;  // where the highlight was last drawn
    std::optional<model::SessionTileLayout::Edge> highlightEdge_;
    // The landing rectangle drawn: x, y, width, height.
    std::unique_ptr<ui_kit::AnimatedValue> landing_[4];
    bool landingShown_ = false;
    std::optional<Uuid> waiting_;                  // the animation whose end the controller awaits
    std::unique_ptr<ui_kit::AnimatedValue> drop_;  // the tiles settling after a drop
    model::SessionTileLayout drawn_;               // the layout the board last laid out for a drag
    std::map<std::string, std::unique_ptr<Glide>> glides_;
    // What the last placement saw: a new size of the board or the end of an expansion places
    // the tiles at once.
    std::optional<QSize> glidedSize_;
    bool expandedBefore_ = false;
    bool jumpNext_ = false;  // a cancelled drag: the next placement is at once
};

}  // namespace rizi::tile_board
