#include "tile_board/views/session_tile_board.hpp"

#include <QApplication>
#include <QAction>
#include <QResizeEvent>
#include <QShowEvent>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

#include "model/preferences_store.hpp"
#include "model/session_insight_kind.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/session_tile_content.hpp"
#include "tile_board/up_next_board_content.hpp"
#include "tile_board/tile_chrome.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/tile_drag_layer.hpp"
#include "tile_board/views/transcript_pill.hpp"
#include "tile_board/tile_deletion.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/tile_deletion_views.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::tile_board {
namespace {

bool tileBoardCardIsPending(const std::optional<insights::SessionInsightCard>& card) {
    return card &&
           (card->state == insights::InsightJobState::queued || card->state == insights::InsightJobState::generating);
}

}  // namespace

SessionTileBoardGeometry sessionTileBoardGeometry(double width, double height, bool showsPill, bool cardInBottomRow) {
    using G = SessionTileBoardGeometry;
    if (!std::isfinite(width)) width = 0;
    if (!std::isfinite(height)) height = 0;
    G geometry;
    const double innerHeight = std::max(height - 2 * G::kGutter, 0.0);
    geometry.gridWidth = std::max(width - 2 * G::kGutter, 0.0);
    geometry.pillCentre = std::max(innerHeight - G::kPillHalfHeight, G::kPillHalfHeight);
    geometry.gridHeight =
        showsPill ? std::max(geometry.pillCentre - G::kPillHalfHeight - G::kGutter, 0.0) : innerHeight;
    // A card in the bottom row pushes the pill down, at least midway between the grid's bottom
    // and the board's; the grid keeps its height.
    if (cardInBottomRow)
        geometry.pillCentre = std::max(geometry.pillCentre, (height - G::kGutter + geometry.gridHeight) / 2);
    return geometry;
}

SessionTileBoard::SessionTileBoard(TileBoardState::Inputs inputs, model::PreferencesStore& preferences,
                                   ui_kit::AnimationClock& animations, Actions actions, QWidget* parent)
    : QWidget(parent),
      state_(std::make_unique<TileBoardState>(std::move(inputs), preferences, animations.clock())),
      animations_(animations),
      actions_(std::move(actions)),
      expansion_(std::make_unique<TileExpansion>(*state_)),
      preferences_(preferences) {
    headerActions_.moveTileOneBlock = [this](const std::string& id, int dx, int dy) { moveTileOneBlock(id, dx, dy); };
    headerActions_.setTranscriptRetention = [this](model::TranscriptRetentionPolicy policy) {
        setTranscriptRetention(policy);
    };
    headerActions_.deleteTile = [this](const std::string& id) { deleteTile(id); };
    headerActions_.deleteTranscript = [this] { shredTranscript(); };
    setObjectName(QString::fromStdString(state_->coordinateSpaceName()));
    // The board's empty area is the return backdrop of an expanded tile.
    setAccessibleDescription(QStringLiteral("Return to session grid"));
    setFocusPolicy(Qt::ClickFocus);
    qApp->installEventFilter(this);
    // The board redraws from what is stored, whoever stored it.
    preferencesWatch_ = preferences.observeChanges([this] { refresh(); });
    undoStack_ = new QUndoStack(this);
    undoAction_ = undoStack_->createUndoAction(this);
    undoAction_->setShortcut(QKeySequence::Undo);
    redoAction_ = undoStack_->createRedoAction(this);
    redoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    for (QAction* action : {undoAction_, redoAction_}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    poofs_ = new DeletionPoofLayer(*this, animations_);
    refresh();
    dragLayer_ = new TileDragLayer(*this);
    placeTiles();
}

SessionTileBoard::~SessionTileBoard() {
    delete dragLayer_;
    // The wait unwinds on the main executor at its next step, touching nothing of this board.
    expiryWait_.cancel();
    lifetime_.end();
    if (shred_) shred_->cancel();  // a shred under way runs to its end in the session store
}

void SessionTileBoard::setSurfaceSetting(const SessionTileSurfaceSetting& setting) {
    setting_ = setting;
    refresh();
    for (auto* body : tileBodies()) body->update();
}

SessionTileBoardGeometry SessionTileBoard::geometry() const {
    return sessionTileBoardGeometry(width(), height(), state_->showsTranscriptPill(),
                                    hasCardInBottomRow(state_->currentLayout().tiles));
}

void SessionTileBoard::refresh() {
    auto& state = *state_;
    shown_ = state.displayedLayout();
    const auto& session = *state.inputs().session;
    const bool recording = state.isRecordingBoard();
    const bool processing = sessionTranscriptIsProcessing(session);
    const bool busyLoading = state.mode() == TileBoardMode::session && (state.isStoppingRecording() || processing);
    const auto envelope = session.insightEnvelope();
    const auto library = decodeLibraryTemplates(state.libraryData());
    // A preparation board's tiles are its record's cards, read afresh on every refresh.
    const bool preparation = state.mode() == TileBoardMode::upNext;
    const auto record = preparation ? state.inputs().upNext->record() : std::nullopt;
    const bool canRunCards = preparation && boardCanRunCards(state, animations_.clock().now());

    std::map<std::string, SessionTileBody*> kept;
    order_.clear();
    for (const auto& tile : shown_.tiles) {
        if (kept.count(tile.id) != 0) continue;  // the first tile of an id is the one shown
        order_.push_back(tile.id);
        SessionTileBody* body = nullptr;
        if (auto found = bodies_.find(tile.id); found != bodies_.end()) {
            body = found->second;
            bodies_.erase(found);
        } else {
            body = new SessionTileBody(*this, tile, this);
            body->show();
        }
        kept[tile.id] = body;

        SessionTileBody::Content content;
        bool loading = false;
        const bool isTranscript = tile.id == SessionTileLayout::transcriptID && !preparation;
        if (isTranscript) {
            content.kind = SessionTileBody::Content::Kind::transcript;
            content.recording = recording;
            content.processing = processing;
            content.shredded = session.transcriptShreddedAt().has_value();
            if (recording) {
                content.lines = state.inputs().session->transcriptItems();
            } else {
                content.lines = session.preparedPresentation();
            }
            loading = busyLoading;
        } else if (state.mode() == TileBoardMode::session) {
            content.card = cardForTile(envelope, tile.id);
            const bool builtin = insights::sessionInsightKindFromRaw(tile.id).has_value();
            if (!content.card && !builtin) content.kind = SessionTileBody::Content::Kind::missingCard;
            loading = busyLoading || tileBoardCardIsPending(content.card);
        } else if (preparation) {
            content.kind = SessionTileBody::Content::Kind::preparationCard;
            content.card = upNextCardForTile(record, tile.id);
            content.canGenerate = canRunCards;
            loading = tileBoardCardIsPending(content.card);
        }
        auto tint = SessionHeaderTint::clear;
        if (auto found = shown_.headerTints.find(tile.id); found != shown_.headerTints.end()) tint = found->second;
        const auto title =
            sessionTileTitle(shown_, tile.id, preparation ? upNextTitleCards(record) : envelope, library);
        body->setState(tile, title, tint, loading, std::move(content));
    }
    for (auto& [id, body] : bodies_) delete body;
    bodies_ = std::move(kept);
    refreshPill();
    followChanges();
    placeTiles();
}

void SessionTileBoard::placeTiles() {
    const auto geometry = this->geometry();
    const auto frames = tileFrames(shown_.tiles, geometry.gridWidth, geometry.gridHeight);
    const auto expansion = expansion_->frame(animations_.now());
    const bool swapping = expansion_->isTransitioning();
    for (const auto& [id, body] : bodies_) {
        const auto frame = frames.find(id);
        if (frame == frames.end()) {
            body->hide();
            continue;
        }
        auto r = frame->second;
        // The dragged tile follows the pointer instead of its cells.
        if (dragLayer_) {
            if (const auto live = dragLayer_->liveFrame(id)) r = *live;
        }
        const double g = SessionTileBoardGeometry::kGutter;
        // The expanded tile covers the grid; the others fade out and take no clicks.
        const bool moving = expansion.movingID == id;
        if (moving) {
            const double t = expansion.expansion;
            r = {r.x * (1 - t), r.y * (1 - t), r.width + (geometry.gridWidth - r.width) * t,
                 r.height + (geometry.gridHeight - r.height) * t};
            body->raise();
        }
        body->setContentOpacity(moving ? expansion.contentOpacity : 1);
        setWidgetOpacity(*body, moving ? 1 : expansion.othersOpacity);
        body->setAttribute(Qt::WA_TransparentForMouseEvents, swapping || (!moving && expansion.othersOpacity < 1));
        if (!moving && expansion.othersOpacity <= 0) {
            body->hide();
            continue;
        }
        // Whole pixels: the grid's edges land on the same pixel for neighbouring tiles.
        const int left = static_cast<int>(std::lround(g + r.minX()));
        const int top = static_cast<int>(std::lround(g + r.minY()));
        const int right = static_cast<int>(std::lround(g + r.maxX()));
        const int bottom = static_cast<int>(std::lround(g + r.maxY()));
        body->setGeometry(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
        body->show();
    }
    if (dragLayer_) dragLayer_->restack();
    placePill(geometry, expansion);
}

SessionTileBody* SessionTileBoard::tileBody(const std::string& id) const {
    const auto found = bodies_.find(id);
    return found == bodies_.end() ? nullptr : found->second;
}

std::vector<SessionTileBody*> SessionTileBoard::tileBodies() const {
    std::vector<SessionTileBody*> result;
    for (const auto& id : order_) result.push_back(bodies_.at(id));
    return result;
}

void SessionTileBoard::stepResize(const std::string& id, int columnChange, int rowChange) {
    auto& state = *state_;
    if (!state.canArrange() || state.expandedID) return;
    // The stored layout, not a drag's proposal.
    const auto stepped = steppingTileSize(state.currentLayout(), id, columnChange, rowChange);
    if (!stepped) return;
    (void)state.storeLayout(*stepped);  // a layout that cannot be written leaves the stored one
    refresh();
}

void SessionTileBoard::moveTileOneBlock(const std::string& id, int dx, int dy) {
    auto& state = *state_;
    if (!state.canArrange() || state.expandedID) return;
    const auto moved = movingTileOneBlock(state.currentLayout(), id, dx, dy);
    if (!moved) return;
    (void)state.storeLayout(*moved);  // a layout that cannot be written leaves the stored one
    refresh();
}

void SessionTileBoard::setTranscriptRetention(model::TranscriptRetentionPolicy policy) {
    auto& state = *state_;
    const auto& inputs = state.inputs();
    auto change = changeTranscriptRetention(state.mode(), inputs.session, inputs.context, preferences_,
                                            animations_.clock(), policy);
    // The board may be gone when the change ends; the change itself runs to its end.
    auto report = [](Task<Result<RetentionChange, model::StoreError>> work, LifetimeWatch alive,
                     SessionTileBoard* board) -> Task<void> {
        auto result = co_await std::move(work);
        if (!alive()) co_return;
        if (!result) board->reportRetentionError(result.error().description);
        board->refresh();
    };
    retentionTask_ = spawn(animations_.executor(), report(std::move(change), lifetime_.watch(), this));
}

void SessionTileBoard::reportRetentionError(std::string message) {
    state_->retentionError = std::move(message);
    Q_EMIT retentionErrorChanged();
    if (actions_.retentionFailed) actions_.retentionFailed(*state_->retentionError);
}

void SessionTileBoard::deleteTile(const std::string& id) {
    // The tile's last picture shrinks and fades under the poof.
    QPixmap snapshot;
    if (auto* body = tileBody(id)) snapshot = body->grab();
    auto deletion = deleteCardTile(*state_, poofs_->deletingTiles(), id, animations_.now());
    if (!deletion) return;
    poofs_->started(id, std::move(snapshot));
    undoStack_->push(new CardDeletionCommand(*state_, std::move(*deletion), [this] { refresh(); }));
    refresh();
}

void SessionTileBoard::shredTranscript() {
    shred_ = spawn(animations_.executor(), runShred(this, lifetime_.watch()));
}

Task<void> SessionTileBoard::runShred(SessionTileBoard* board, LifetimeWatch alive) {
    auto& clock = board->animations_.clock();
    auto done = co_await deleteTranscript(*board->state_, clock, alive);
    if (!alive()) co_return;
    if (!done) {
        board->reportRetentionError(done.error().description);
        co_return;
    }
    if (*done == TranscriptDeletion::shredded) board->refresh();
}

void SessionTileBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stored_) return;
    stored_ = true;
    if (state_->storeInitialLayout()) refresh();
}

void SessionTileBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

}  // namespace rizi::tile_board
