#include "tile_board/views/tile_drag_layer.hpp"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>

#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_expansion.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/session_tile_surface.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/continuous_corners.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/widget_frames.hpp"

namespace rizi::tile_board {
namespace {

using Edge = model::SessionTileLayout::Edge;

constexpr double kDragLayerSpringResponse = 0.32;
constexpr double kDragLayerSpringDamping = 0.86;
constexpr double kDragLayerHighlightOutset = 4;
constexpr double kDragLayerHighlightRadius = 18;  // the tile's 14 grown by the outset
constexpr double kDragLayerCornerReach = 26;      // a corner's curve and 8 points of straight side
constexpr double kDragLayerHighlightWidth = 3;
constexpr double kDragLayerShadowBlur = 6;  // the lifted tile's shadow: its spread, how far it
constexpr int kDragLayerShadowReach = 18;   // reaches, its drop and its darkness
constexpr double kDragLayerShadowDrop = 6;
constexpr double kDragLayerDraggedShadow = 0.18;
constexpr double kDragLayerExpandedShadow = 0.12;

ui_kit::Animation dragLayerSpring() {
    return ui_kit::reduceMotion() ? ui_kit::Animation::none()
                                  : ui_kit::Animation::spring(kDragLayerSpringResponse, kDragLayerSpringDamping);
}

QRectF dragLayerBoardRect(const GridRect& r) {
    const double g = SessionTileBoardGeometry::kGutter;
    return {g + r.x, g + r.y, r.width, r.height};
}

// The highlight of one edge in a rectangle, with the origin at its top left.
QPainterPath dragLayerEdgeCurve(Edge edge, double w, double h) {
    const double r = kDragLayerHighlightRadius;
    const double c = kDragLayerCornerReach;
    QPainterPath path;
    switch (edge) {
        case Edge::top:
            path.moveTo(0, r);
            path.quadTo(0, 0, r, 0);
            path.lineTo(w - r, 0);
            path.quadTo(w, 0, w, r);
            break;
        case Edge::right:
            path.moveTo(w - r, 0);
            path.quadTo(w, 0, w, r);
            path.lineTo(w, h - r);
            path.quadTo(w, h, w - r, h);
            break;
        case Edge::bottom:
            path.moveTo(0, h - r);
            path.quadTo(0, h, r, h);
            path.lineTo(w - r, h);
            path.quadTo(w, h, w, h - r);
            break;
        case Edge::left:
            path.moveTo(r, 0);
            path.quadTo(0, 0, 0, r);
            path.lineTo(0, h - r);
            path.quadTo(0, h, r, h);
            break;
        case Edge::topLeft:
            path.moveTo(0, c);
            path.lineTo(0, r);
            path.quadTo(0, 0, r, 0);
            path.lineTo(c, 0);
            break;
        case Edge::topRight:
            path.moveTo(w - c, 0);
            path.lineTo(w - r, 0);
            path.quadTo(w, 0, w, r);
            path.lineTo(w, c);
            break;
        case Edge::bottomLeft:
            path.moveTo(0, h - c);
            path.lineTo(0, h - r);
            path.quadTo(0, h, r, h);
            path.lineTo(c, h);
            break;
        case Edge::bottomRight:
            path.moveTo(w, h - c);
            path.lineTo(w, h - r);
            path.quadTo(w, h, w - r, h);
            path.lineTo(w - c, h);
            break;
    }
    return path;
}

QColor dragLayerWithAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

}  // namespace

// Beneath the tiles: the six dashed cells and the landing rectangle while an edit runs.
class TileDragLayer::Guides final : public QWidget {
public:
    Guides(TileDragLayer& layer, QWidget* parent) : QWidget(parent), layer_(layer) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName({});
    }

    // Redraws only what changed: the cells when they come or go, else the landing rectangle's
    // old and new places. The tiles above are drawn again wherever this is, so a whole-board
    // redraw on every pointer move would cost a frame.
    void follow() {
        const bool cells = !layer_.controller().dragGuideCells(layer_.canvas()).empty();
        const auto landing = layer_.drawnLanding();
        const QRect landingArea =
            landing ? dragLayerBoardRect(*landing).toAlignedRect().adjusted(-1, -1, 1, 1) : QRect();
        if (cells != cellsShown_) {
            update();
        } else if (landingArea != landingShown_) {
            update(QRegion(landingShown_) + landingArea);
        }
        cellsShown_ = cells;
        landingShown_ = landingArea;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& controller = layer_.controller();
        const auto cells = controller.dragGuideCells(layer_.canvas());
        if (cells.empty()) return;
        // The dashed cells stay put through a drag: drawn once into a layer, which is then copied.
        const QColor secondary = dragLayerWithAlpha(palette().color(QPalette::PlaceholderText), 0.28);
        const qreal ratio = devicePixelRatioF();
        if (cellsLayer_.isNull() || cellsLayer_.devicePixelRatio() != ratio ||
            cellsLayer_.size() != (QSizeF(size()) * ratio).toSize() || cells != layerCells_ ||
            secondary != layerColor_) {
            cellsLayer_ = ui_kit::transparentLayer(QSizeF(size()), ratio);
            layerCells_ = cells;
            layerColor_ = secondary;
            QPainter layer(&cellsLayer_);
            layer.setRenderHint(QPainter::Antialiasing);
            QPen dashed(secondary, 1);
            dashed.setDashPattern({4, 5});
            layer.setPen(dashed);
            layer.setBrush(Qt::NoBrush);
            // Stroked inside the border: half the line in from each edge.
            for (const auto& cell : cells) {
                layer.drawPath(ui_kit::continuousRoundedRect(dragLayerBoardRect(cell).adjusted(0.5, 0.5, -0.5, -0.5),
                                                             kSessionTileCornerRadius));
            }
        }
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), cellsLayer_);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
        if (const auto landing = layer_.drawnLanding()) {
            const QRectF rect = dragLayerBoardRect(*landing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(dragLayerWithAlpha(accent, 0.09));
            painter.drawPath(ui_kit::continuousRoundedRect(rect, kSessionTileCornerRadius));
            painter.setPen(QPen(dragLayerWithAlpha(accent, 0.35), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(
                ui_kit::continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kSessionTileCornerRadius));
        }
    }

private:
    TileDragLayer& layer_;
    bool cellsShown_ = false;
    QRect landingShown_;
    QImage cellsLayer_;
    std::vector<GridRect> layerCells_;
    QColor layerColor_;
};

// The shadow of the lifted tile (dragged, or expanded over the grid), just beneath it: one
// blurred rounded square made once and drawn in nine pieces, its corners as they are and its
// edges stretched, so a tile of any size, even one growing frame by frame, costs no new blur.
class TileDragLayer::LiftShadow final : public QWidget {
public:
    explicit LiftShadow(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tile-lift-shadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName({});
        hide();
    }

    // Sits under `tile` at `opacity`, or goes when there is none.
    void follow(QWidget* tile, double opacity) {
        if (tile == nullptr || opacity <= 0) {
            hide();
            return;
        }
        const int reach = kDragLayerShadowReach;
        const int drop = static_cast<int>(kDragLayerShadowDrop);
        setGeometry(tile->geometry().adjusted(-reach, -reach, reach, reach + drop));
        if (opacity != opacity_) {
            opacity_ = opacity;
            update();
        }
        ui_kit::keepJustUnder(*this, *tile);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatioF();
        const double reach = kDragLayerShadowReach;
        const double corner = 2 * reach + kSessionTileCornerRadius;  // where the edges' shade stops changing
        const double side = 2 * corner + 1;
        if (square_.isNull() || square_.devicePixelRatio() != ratio) {
            square_ = ui_kit::transparentLayer(QSizeF(side, side), ratio);
            QPainter shape(&square_);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.fillPath(ui_kit::continuousRoundedRect(QRectF(reach, reach, side - 2 * reach, side - 2 * reach),
                                                         kSessionTileCornerRadius),
                           Qt::black);
            shape.end();
            ui_kit::blurLayer(square_, kDragLayerShadowBlur);
        }
        QPainter painter(this);
        painter.setOpacity(opacity_);
        const QRectF target(0, kDragLayerShadowDrop, width(), height() - kDragLayerShadowDrop);
        // A tile smaller than the square's two corners is shrunk into them whole.
        const double cornerX = std::min(corner, target.width() / 2);
        const double cornerY = std::min(corner, target.height() / 2);
        const double xs[] = {0, cornerX, target.width() - cornerX, target.width()};
        const double ys[] = {0, cornerY, target.height() - cornerY, target.height()};
        const double sourceXs[] = {0, corner, corner + 1, side};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const QRectF to(target.left() + xs[column], target.top() + ys[row], xs[column + 1] - xs[column],
                                ys[row + 1] - ys[row]);
                if (to.width() <= 0 || to.height() <= 0) continue;
                const QRectF from(sourceXs[column] * ratio, sourceXs[row] * ratio,
                                  (sourceXs[column + 1] - sourceXs[column]) * ratio,
                                  (sourceXs[row + 1] - sourceXs[row]) * ratio);
                painter.drawImage(to, square_, from);
            }
        }
    }

private:
    QImage square_;
    double opacity_ = 0;
};

struct TileDragLayer::Glide {
    std::array<std::unique_ptr<ui_kit::AnimatedValue>, 4> values;  // x, y, width, height
    QRect target;
};

TileDragLayer::TileDragLayer(TileBoardHost& board)
    : QWidget(&board.widget()),
      board_(board),
      controller_(std::make_unique<TileDragController>(board.state(), board.animations().executor(),
                                                       board.animations().clock())) {
    setObjectName(QStringLiteral("tile-drag-layer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    guides_ = new Guides(*this, &board.widget());
    shadow_ = new LiftShadow(&board.widget());
    for (auto& value : landing_) {
        value = std::make_unique<ui_kit::AnimatedValue>(board.animations(), 0.0, [this] {
            guides_->follow();
            const bool moving = std::any_of(std::begin(landing_), std::end(landing_),
                                            [](const auto& v) { return v && v->isAnimating(); });
            if (!moving && waiting_) finished(*waiting_);
        });
    }
    drop_ = std::make_unique<ui_kit::AnimatedValue>(board.animations(), 0.0, [this] {
        if (!drop_->isAnimating() && waiting_) finished(*waiting_);
    });
    // A hover that settles later (the highlight after its delay) redraws from here.
    controller_->onChange = [this] { followController(); };
    // Hover needs moves without a button; the tiles' own controls pass on what they leave.
    board.widget().setMouseTracking(true);
    board.widget().installEventFilter(this);
    setGeometry(board.widget().rect());
    guides_->setGeometry(board.widget().rect());
    guides_->lower();
    guides_->show();
    raise();
    show();
}

TileDragLayer::~TileDragLayer() {
    board_.widget().removeEventFilter(this);
    QCoreApplication::instance()->removeEventFilter(this);
    delete guides_;  // it draws from this layer
    delete shadow_;
    // The controller lets go of the board's proposal when it goes.
    controller_.reset();
}

GridSize TileDragLayer::canvas() const {
    const auto geometry = board_.geometry();
    return {geometry.gridWidth, geometry.gridHeight};
}

std::optional<GridRect> TileDragLayer::liveFrame(const std::string& id) const {
    const auto& editing = controller_->editing();
    if (!editing || editing->id != id) return std::nullopt;
    return editing->dragFrame;
}

std::optional<GridRect> TileDragLayer::drawnLanding() const {
    if (!landingShown_ || !controller_->editing() || !controller_->previewDestination()) return std::nullopt;
    return GridRect{landing_[0]->value(), landing_[1]->value(), landing_[2]->value(), landing_[3]->value()};
}

Qt::CursorShape TileDragLayer::cursorShape(TileCursor cursor) {
    switch (cursor) {
        case TileCursor::arrow:
            return Qt::ArrowCursor;
        case TileCursor::openHand:
            return Qt::OpenHandCursor;
        case TileCursor::closedHand:
            return Qt::ClosedHandCursor;
        case TileCursor::resizeLeftRight:
            return Qt::SizeHorCursor;
        case TileCursor::resizeUpDown:
            return Qt::SizeVerCursor;
    }
    return Qt::ArrowCursor;
}

GridPoint TileDragLayer::gridPoint(QPointF boardPoint) const {
    const double g = SessionTileBoardGeometry::kGutter;
    return {boardPoint.x() - g, boardPoint.y() - g};
}

void TileDragLayer::restack() {
    setGeometry(board_.widget().rect());
    guides_->setGeometry(board_.widget().rect());
    const auto& editing = controller_->editing();
    if (editing && !(editing->canvas == canvas())) {
        // The board changed size under the drag: its cells mean something else now.
        cancelEdit();
        return;
    }
    QList<QWidget*> tiles;
    for (auto* body : board_.tileBodies()) tiles.push_back(body);
    ui_kit::keepBeneath(*guides_, tiles);
    const auto front = editing ? std::optional<std::string>(editing->id) : controller_->frontID();
    if (front) {
        if (auto* body = board_.tileBody(*front)) board_.bringForward(*body);
    }
    ui_kit::keepOnTop(*this);
    glideTiles();
    // The dragged tile, else an expanded card, carries the shadow.
    const auto& expanded = board_.state().expandedID;
    if (editing) {
        shadow_->follow(board_.tileBody(editing->id), kDragLayerDraggedShadow);
    } else if (expanded && *expanded != model::SessionTileLayout::transcriptID) {
        auto* body = board_.tileBody(*expanded);
        shadow_->follow(body != nullptr && body->isVisible() ? body : nullptr, kDragLayerExpandedShadow);
    } else {
        shadow_->follow(nullptr, 0);
    }
    followHighlight();
    guides_->follow();
}

std::optional<std::pair<Edge, QRectF>> TileDragLayer::highlight() const {
    const auto& hovered = controller_->hoveredEdge();
    if (!hovered || !controller_->canEditLayout()) return std::nullopt;
    std::optional<GridRect> frame = liveFrame(hovered->id);
    if (!frame) {
        const auto size = canvas();
        const auto frames = tileFrames(board_.state().displayedLayout().tiles, size.width, size.height);
        const auto found = frames.find(hovered->id);
        if (found == frames.end()) return std::nullopt;
        frame = found->second;
    }
    // The line runs 4 points outside the tile.
    return std::pair{hovered->edge,
                     dragLayerBoardRect(*frame).adjusted(-kDragLayerHighlightOutset, -kDragLayerHighlightOutset,
                                                         kDragLayerHighlightOutset, kDragLayerHighlightOutset)};
}

void TileDragLayer::followHighlight() {
    // Only the highlight's old and new places are drawn again.
    const auto now = highlight();
    const int reach = static_cast<int>(std::ceil(kDragLayerHighlightWidth)) + 1;
    const QRect area = now ? now->second.toAlignedRect().adjusted(-reach, -reach, reach, reach) : QRect();
    const std::optional<Edge> edge = now ? std::optional<Edge>(now->first) : std::nullopt;
    if (area != highlightArea_ || edge != highlightEdge_) update(QRegion(highlightArea_) + area);
    highlightArea_ = area;
    highlightEdge_ = edge;
}

void TileDragLayer::glideTiles() {
    // A tile whose place changes springs there: a stored change (a keyboard move or resize, an
    // undone deletion), the others making room during a drag, the dropped tile going into its
    // cell. At once: the dragged tile (it follows the pointer), a new size of the board, its first
    // placement, an expansion's frames (driven frame by frame elsewhere) and the return from a
    // cancelled drag. The recording board shares no tile with the stored layout: its switch is
    // the board's fade.
    const auto& editing = controller_->editing();
    const bool visible = board_.widget().isVisible();
    const bool expanding = board_.expansion().isTransitioning() || board_.state().expandedID.has_value();
    const bool jump = !visible || glidedSize_ != std::optional<QSize>(board_.widget().size()) || expanding ||
                      expandedBefore_ || jumpNext_;
    const auto spring = dragLayerSpring();
    glidedSize_ = board_.widget().size();
    expandedBefore_ = expanding;
    jumpNext_ = false;
    std::map<std::string, std::unique_ptr<Glide>> kept;
    for (auto* body : board_.tileBodies()) {
        if (body->isHidden()) continue;
        const std::string id = body->tile().id;
        const QRect target = body->geometry();
        auto found = glides_.find(id);
        if (found == glides_.end()) {
            auto glide = std::make_unique<Glide>();
            glide->target = target;
            const std::array<double, 4> at{double(target.x()), double(target.y()), double(target.width()),
                                           double(target.height())};
            for (std::size_t index = 0; index < at.size(); ++index) {
                glide->values[index] = std::make_unique<ui_kit::AnimatedValue>(board_.animations(), at[index],
                                                                               [this, id] { showGlide(id); });
            }
            kept[id] = std::move(glide);
            continue;
        }
        auto glide = std::move(found->second);
        glides_.erase(found);
        if (target != glide->target) {
            glide->target = target;
            const bool follows = editing && editing->id == id;
            const auto how = jump || follows ? ui_kit::Animation::none() : spring;
            const std::array<double, 4> to{double(target.x()), double(target.y()), double(target.width()),
                                           double(target.height())};
            for (std::size_t index = 0; index < to.size(); ++index) glide->values[index]->animate(to[index], how);
        }
        kept[id] = std::move(glide);
    }
    glides_ = std::move(kept);
    for (const auto& [id, glide] : glides_) showGlide(id);
}

void TileDragLayer::showGlide(const std::string& id) {
    const auto found = glides_.find(id);
    auto* body = board_.tileBody(id);
    if (found == glides_.end() || body == nullptr || body->isHidden()) return;
    const auto& v = found->second->values;
    const int left = static_cast<int>(std::lround(v[0]->value()));
    const int top = static_cast<int>(std::lround(v[1]->value()));
    const int right = static_cast<int>(std::lround(v[0]->value() + v[2]->value()));
    const int bottom = static_cast<int>(std::lround(v[1]->value() + v[3]->value()));
    body->setGeometry(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

bool TileDragLayer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        controller_->editing()) {
        cancelEdit();
        return true;
    }
    if (watched != &board_.widget()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            const auto answer = controller_->pointerPressed(gridPoint(mouse->position()), canvas());
            if (!answer.consumed) return false;
            // Escape ends the drag wherever the keyboard's focus is: the application's keys
            // are heard until the button comes up.
            QCoreApplication::instance()->installEventFilter(this);
            handle(answer);
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() == Qt::NoButton) {
                // Most moves change nothing drawn: the board is redrawn only when they do.
                const auto highlighted = controller_->hoveredEdge();
                const auto cursor = controller_->cursor();
                controller_->pointerHovered(gridPoint(mouse->position()), canvas());
                if (controller_->hoveredEdge() != highlighted || controller_->cursor() != cursor) followController();
                return false;
            }
            if (!(mouse->buttons() & Qt::LeftButton)) return false;
            const auto answer = controller_->pointerDragged(gridPoint(mouse->position()), canvas());
            if (!answer.consumed) return false;
            handle(answer);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            QCoreApplication::instance()->removeEventFilter(this);
            const auto answer = controller_->pointerReleased(gridPoint(mouse->position()), canvas());
            handle(answer);
            return answer.consumed;
        }
        case QEvent::Leave: {
            const bool highlighted = controller_->hoveredEdge().has_value();
            controller_->pointerLeft();
            if (highlighted) followController();
            board_.widget().setCursor(cursorShape(controller_->cursor()));
            return false;
        }
        case QEvent::ToolTip:
            if (controller_->hoveredEdge() || controller_->pendingHoveredEdge()) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                                   QStringLiteral("Drag the edge to resize by whole grid blocks."), &board_.widget());
                return true;
            }
            return false;
        default:
            return false;
    }
}

void TileDragLayer::handle(const TilePointerAnswer& answer) {
    if (answer.animation) {
        if (answer.animation->kind == TileDragAnimation::Kind::landing) {
            animateLanding(*answer.animation);
        } else {
            settle(*answer.animation);
        }
    }
    followController();
}

void TileDragLayer::animateLanding(const TileDragAnimation& animation) {
    const auto& target = controller_->previewDestination();
    if (!target) return;
    waiting_ = animation.token;
    const std::array<double, 4> values{target->x, target->y, target->width, target->height};
    const auto spring = dragLayerSpring();
    for (std::size_t index = 0; index < values.size(); ++index) landing_[index]->animate(values[index], spring);
    if (spring.isInstant()) finished(animation.token);
}

void TileDragLayer::settle(const TileDragAnimation& animation) {
    waiting_ = animation.token;
    // The tiles glide on springs of their own; this one, the same, times the drop's sound.
    drop_->set(0);
    const auto spring = dragLayerSpring();
    drop_->animate(1, spring);
    if (spring.isInstant()) finished(animation.token);
}

void TileDragLayer::finished(const Uuid& token) {
    if (waiting_ != token) return;
    waiting_.reset();
    const auto feedback = controller_->animationFinished(token);
    if (feedback && board_.actions().playInterfaceSound) board_.actions().playInterfaceSound(feedback->sound);
}

void TileDragLayer::cancelEdit() {
    // The tiles go back to their cells at once.
    if (controller_->editing()) jumpNext_ = true;
    controller_->cancel();
    followController();
}

void TileDragLayer::followController() {
    const auto& editing = controller_->editing();
    if (editing && !landingShown_) {
        // The landing rectangle starts where the tile lay.
        landingShown_ = true;
        const std::array<double, 4> values{editing->frame.x, editing->frame.y, editing->frame.width,
                                           editing->frame.height};
        for (std::size_t index = 0; index < values.size(); ++index) landing_[index]->set(values[index]);
        if (const auto& target = controller_->previewDestination(); target && !(*target == editing->frame)) {
            // No animation asked for it (a blocked first position): drawn where the controller says.
            landing_[0]->set(target->x);
            landing_[1]->set(target->y);
            landing_[2]->set(target->width);
            landing_[3]->set(target->height);
        }
    }
    if (!editing) landingShown_ = false;
    board_.widget().setCursor(cursorShape(controller_->cursor()));
    // Only a new proposal needs the tiles read again; a move of the pointer places them anew.
    const model::SessionTileLayout shown = editing ? editing->layout : model::SessionTileLayout{};
    if (editing.has_value() != !drawn_.tiles.empty() || !(shown == drawn_)) {
        drawn_ = shown;
        board_.refresh();
    } else {
        board_.relayoutTiles();
    }
}

void TileDragLayer::paintEvent(QPaintEvent*) {
    const auto shown = highlight();
    if (!shown) return;
    const auto& [edge, around] = *shown;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(dragLayerWithAlpha(palette().color(QPalette::Active, QPalette::Highlight), 0.85),
             kDragLayerHighlightWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.translate(around.topLeft());
    painter.drawPath(dragLayerEdgeCurve(edge, around.width(), around.height()));
}

}  // namespace rizi::tile_board
