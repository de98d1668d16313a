/*
 * Plays the short animation that follows a deletion, and gives the undo history its step for one.
 * Starting a tile or the pill shows the layer and enters tick(), which drops entries past their
 * lifetime, repaints and asks for the next frame until nothing is left to play, then hides the
 * layer. Painting keeps no progress of its own: it works out place, scale and fade from the start
 * times and the board's current layout. The undo command does not touch the layer; it changes the
 * board through its CardDeletion and then calls the callback it was given.
 */
#include "tile_board/views/tile_deletion_views.hpp"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>

#include "tile_board/tile_board_state.hpp"
#include "tile_board/views/poof_particles.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "tile_board/views/transcript_pill.hpp"

namespace rizi::tile_board {
namespace {

constexpr double kPillPoofWidth = 456;  // the pill's puff once the pill has its full width

}  // namespace

DeletionPoofLayer::DeletionPoofLayer(TileBoardHost& board, ui_kit::AnimationClock& animations)
    : QWidget(&board.widget()), board_(board), animations_(animations) {
    setObjectName(QStringLiteral("deletion-poofs"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(board.widget().rect());
    board.widget().installEventFilter(this);
    hide();
}

// The entry for `id` must already be in deletingTiles(): with no entry and no pill dust, the
// tick() below clears the snapshot just stored and hides the layer again.
void DeletionPoofLayer::started(const std::string& id, QPixmap snapshot) {
    snapshots_[id] = std::move(snapshot);
    setGeometry(board_.widget().rect());
    show();
    raise();
    tick();
}

void DeletionPoofLayer::pillStarted() {
    setGeometry(board_.widget().rect());
    show();
    raise();
    tick();
}

bool DeletionPoofLayer::pillDusting() const {
    const auto& startedAt = board_.state().transcriptDeletionStartedAt;
    return startedAt.has_value() && !ui_kit::reduceMotion() &&
           animations_.clock().now().secondsSince(*startedAt) < kDeletingTileLifetime;
}

bool DeletionPoofLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &board_.widget() && event->type() == QEvent::Resize) setGeometry(board_.widget().rect());
    return QWidget::eventFilter(watched, event);
}

void DeletionPoofLayer::tick() {
    const auto now = animations_.now();
    // An entry lives 0.42 s from its deletion, whether or not its poof could be drawn.
    std::vector<std::string> ended;
    // The ids are gathered first because removeDeletingTile changes the list this loop walks.
    for (const auto& entry : deleting_) {
        if (ui_kit::secondsBetween(entry.startedAt, now) >= kDeletingTileLifetime) ended.push_back(entry.tile.id);
    }
    for (const auto& id : ended) {
        removeDeletingTile(deleting_, id);
        snapshots_.erase(id);
    }
    // The pill has no entry in deleting_, so it is asked about separately; without that its dust
    // would stop at the first tick.
    if (deleting_.empty() && !pillDusting()) {
        frame_.reset();
        snapshots_.clear();
        hide();
        return;
    }
    raise();  // tiles put back meanwhile must not cover the poof
    update();
    frame_ = animations_.requestFrame(now, [this] { tick(); });
}

void DeletionPoofLayer::paintEvent(QPaintEvent*) {
    const bool pill = pillDusting();
    if (deleting_.empty() && !pill) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto geometry = board_.geometry();
    if (pill) {
        // A wide, low puff centred on the pill.
        const double width = geometry.gridWidth;
        const auto frame = transcriptPillFrame(width, geometry.gridHeight, geometry.pillCentre, 0);
        // On a grid narrower than the pill's full width the puff scales with it: 300 wide gives
        // 360 by 90.
        const QSizeF size(width < kTranscriptPillMaxWidth ? 1.2 * width : kPillPoofWidth,
                          0.3 * std::min(width, kTranscriptPillMaxWidth));
        const QPointF centre(SessionTileBoardGeometry::kGutter + frame.x + frame.width / 2,
                             SessionTileBoardGeometry::kGutter + frame.y + frame.height / 2);
        // pillDusting() was true above, so the start time is set. The age is read from the same
        // clock as there, while the tiles use the animation time that tick() ends them by.
        const double t = animations_.clock().now().secondsSince(*board_.state().transcriptDeletionStartedAt);
        const DeletionPoof poof{t, size, true};
        poof.paint(painter, centre - QPointF(size.width() / 2, size.height() / 2));
    }
    const auto displayed = board_.state().displayedLayout();
    const bool still = ui_kit::reduceMotion();
    const auto now = animations_.now();
    const double gutter = SessionTileBoardGeometry::kGutter;
    for (const auto& entry : deleting_) {
        const auto frame = deletedTileFrame(entry, displayed, geometry.gridWidth, geometry.gridHeight);
        // A tile without a usable frame is only skipped here; tick() still removes its entry on
        // time.
        if (!frame || frame->width <= 0 || frame->height <= 0) continue;
        const double t = ui_kit::secondsBetween(entry.startedAt, now);
        const auto motion = deletedTileMotion(t, still);
        const QRectF rect(gutter + frame->x, gutter + frame->y, frame->width, frame->height);

        if (const auto found = snapshots_.find(entry.tile.id); found != snapshots_.end() && !found->second.isNull()) {
            painter.save();
            painter.setOpacity(motion.opacity);
            // Scales about the tile's centre: with the centre at x = 100 and a scale of 0.5, an
            // edge at 60 is drawn at 80.
            painter.translate(rect.center());
            painter.scale(motion.scale, motion.scale);
            painter.translate(-rect.center());
            painter.drawPixmap(rect, found->second, QRectF(found->second.rect()));
            painter.restore();
        }
        if (motion.showsParticles) {
            // The dust fills a square around the centre, sized by the shorter side: a 300 by 200
            // tile gets 240 by 240.
            const double side = 1.2 * std::min(rect.width(), rect.height());
            const DeletionPoof poof{t, QSizeF(side, side), false};
            poof.paint(painter, rect.center() - QPointF(side / 2, side / 2));
        }
    }
}

CardDeletionCommand::CardDeletionCommand(TileBoardState& board, CardDeletion deletion, std::function<void()> changed)
    : board_(board), deletion_(std::move(deletion)), changed_(std::move(changed)) {
    setText(
        QString::fromUtf8(CardDeletion::actionName.data(), static_cast<qsizetype>(CardDeletion::actionName.size())));
}

void CardDeletionCommand::undo() {
    // A layout that cannot be written leaves the stored one; the board shows what is stored.
    (void)deletion_.undo(board_);
    if (changed_) changed_();
}

void CardDeletionCommand::redo() {
    // Pushing the command must not delete the card a second time: the deletion is stored.
    if (!pushed_) {
        // QUndoStack calls redo() as it takes the command in; only that call is swallowed, and
        // later ones delete again.
        pushed_ = true;
        return;
    }
    (void)deletion_.redo(board_);
    if (changed_) changed_();
}

}  // namespace rizi::tile_board
