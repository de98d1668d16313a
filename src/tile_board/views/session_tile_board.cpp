#include "tile_board/views/session_tile_board.hpp"

#include <QApplication>
#include <QHideEvent>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

#include "card_library/card_loading.hpp"
#include "model/session_insight_kind.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/board_cards.hpp"
#include "tile_board/session_tile_content.hpp"
#include "tile_board/tile_chrome.hpp"
#include "tile_board/up_next_board_content.hpp"
#include "tile_board/views/session_swipe_exclusion.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/tile_deletion_views.hpp"
#include "tile_board/views/tile_drag_layer.hpp"
#include "tile_board/views/transcript_pill.hpp"
#include "tile_board/views/transcript_scroll_view.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/client_detail_room_values.hpp"
#include "ui_kit/views/widget_frames.hpp"

namespace rizi::tile_board {
namespace {

bool tileBoardCardIsPending(const std::optional<model::SessionInsightCard>& card) {
    return card && (card->state == model::InsightJobState::queued || card->state == model::InsightJobState::generating);
}

// The switch between the recording board and the stored layout.
ui_kit::Animation tileBoardRecordingSwitch() {
    return ui_kit::Animation::timing(ui_kit::CubicBezier(0.22, 1.0, 0.36, 1.0), 0.32);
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
    // Where the board holds two rows of whole tile headers (a window squeezed below the program's
    // least size by a small screen), the grid keeps them and the pill moves down instead of the
    // headers being cut. A board lower still cannot show them whole whatever the grid does.
    if (showsPill && geometry.gridHeight < G::kLeastGridHeight && innerHeight >= G::kLeastGridHeight) {
        geometry.gridHeight = G::kLeastGridHeight;
        geometry.pillCentre = geometry.gridHeight + G::kGutter + G::kPillHalfHeight;
    }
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
      preferences_(preferences),
      animations_(animations),
      actions_(std::move(actions)),
      expansion_(std::make_unique<TileExpansion>(*state_)) {
    setObjectName(QString::fromStdString(state_->coordinateSpaceName()));
    // The board's empty area is the return backdrop of an expanded tile.
    setAccessibleDescription(QStringLiteral("Return to session grid"));
    setAccessibleName(state_->inputs().upNext ? QStringLiteral("Next session preparation")
                                              : QStringLiteral("Session board"));
    setFocusPolicy(Qt::ClickFocus);
    qApp->installEventFilter(this);
    swipeExclusion_ = new SessionSwipeExclusion(this);
    alert_ = std::make_unique<BoardAlert>(*this, state_->mode());
    search_ = std::make_unique<BoardTranscriptSearch>(*this);
    retention_ = std::make_unique<BoardTranscriptRetention>(*this, preferences);
    connect(retention_.get(), &BoardTranscriptRetention::transcriptExpired, this, [this] {
        resetExpansion();
        refresh();
    });
    connect(retention_.get(), &BoardTranscriptRetention::pillLeaving, this, [this] {
        stepPillDeletion();
        poofs_->pillStarted();
    });
    cardEditing_ = std::make_unique<BoardCardEditing>(*this, preferences, *alert_);
    componentEditing_ = std::make_unique<BoardComponentEditing>(*this, preferences, *alert_);
    freeCells_ = std::make_unique<BoardFreeCells>(*this, preferences, *alert_);
    // The new tile fades in on the board's spring; set before it is stored, whose change draws it.
    connect(freeCells_.get(), &BoardFreeCells::tileArriving, this, [this](const std::string& tileID) {
        if (!ui_kit::reduceMotion()) fadeIn(tileID, ui_kit::Animation::spring(0.32, 0.86));
    });
    connect(freeCells_.get(), &BoardFreeCells::tileRefused, this,
            [this](const std::string& tileID) { fadingIn_.erase(tileID); });
    headerActions_.moveTileOneBlock = [this](const std::string& id, int dx, int dy) { moveTileOneBlock(id, dx, dy); };
    headerActions_.setTranscriptRetention = [this](model::TranscriptRetentionPolicy policy) {
        retention_->setPolicy(policy);
    };
    headerActions_.deleteTile = [this](const std::string& id) { undo_->deleteTile(id); };
    headerActions_.deleteTranscript = [this] { retention_->shred(); };
    headerActions_.editComponent = [this](const std::string& id) { componentEditing_->open(id); };
    headerActions_.hasLibraryTemplate = [this](const std::string& id) {
        return libraryTemplateForTile(*state_, preferences_, id).has_value();
    };
    headerActions_.isEditingCardText = [this] { return cardEditing_->editor() != nullptr; };
    // The board redraws from what is stored, whoever stored it.
    preferencesWatch_ = preferences.observeChanges([this] { refresh(); });
    poofs_ = new DeletionPoofLayer(*this, animations_);
    undo_ = std::make_unique<BoardUndo>(*this, *poofs_);
    refresh();
    dragLayer_ = new TileDragLayer(*this);
    placeTiles();
}

SessionTileBoard::~SessionTileBoard() {
    // The window's Edit menu must not reach a history whose board is going.
    undo_->leaveWindow();
    // The board going must not lose an edit whose delayed save was still waiting.
    cardEditing_->flushOnDisappear();
    delete dragLayer_;
    // A transcript's scroll view going ends its advance in the search's follow state: it goes
    // while the board is whole, not among the children after the parts are gone.
    qDeleteAll(findChildren<TranscriptScrollView*>());
}

void SessionTileBoard::setSurfaceSetting(const SessionTileSurfaceSetting& setting) {
    setting_ = setting;
    setting_.hasPlant = ui_kit::hasClientDetailPlant(*this);
    asked_ = setting.reduceTransparency;
    setting_.reduceTransparency = asked_ || ui_kit::roomReducesTransparency(*this);
    refresh();
    for (auto* body : tileBodies()) body->update();
}

std::optional<double> SessionTileBoard::transcriptFooterCenterY() const {
    return ui_kit::transcriptFooterCenterY(*this);
}

bool SessionTileBoard::event(QEvent* event) {
    if ((event->type() == ui_kit::clientDetailRoomValuesChange() || event->type() == QEvent::ParentChange) &&
        (setting_.hasPlant != ui_kit::hasClientDetailPlant(*this) ||
         setting_.reduceTransparency != (asked_ || ui_kit::roomReducesTransparency(*this)))) {
        auto asked = setting_;
        asked.reduceTransparency = asked_;
        setSurfaceSetting(asked);
    }
    return QWidget::event(event);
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
    const bool processing = card_library::sessionTranscriptIsFinishing(session);
    const bool busyLoading = state.mode() == TileBoardMode::session && (state.isStoppingRecording() || processing);
    const auto envelope = session.insightEnvelope();
    const auto library = boardTemplateList(state, preferences_);
    // A preparation board's tiles are its record's cards, read afresh on every refresh.
    const bool preparation = state.mode() == TileBoardMode::upNext;
    const auto record = preparation ? state.inputs().upNext->record() : std::nullopt;
    const bool mayRunCards = preparation && boardCanRunCards(state, animations_.clock().now());
    cardEditing_->receiveStoredContent();
    const auto& editor = cardEditing_->editor();
    const bool switching = wasRecording_ && *wasRecording_ != recording;
    std::erase_if(fadingIn_, [](const auto& fade) { return !fade.second->isAnimating(); });

    std::map<std::string, SessionTileBody*> kept;
    std::vector<model::InsightTemplate> cardRequests;
    const bool asksCards = state.mode() == TileBoardMode::session && state.inputs().context != nullptr &&
                           static_cast<bool>(actions_.refreshBoardCard);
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
            // A tile that comes with the switch to or from the recording board fades in along
            // the switch's curve.
            if (switching && !ui_kit::reduceMotion()) fadeIn(tile.id, tileBoardRecordingSwitch());
        }
        kept[tile.id] = body;

        SessionTileBody::Content content;
        bool loading = false;
        const bool isTranscript = tile.id == model::SessionTileLayout::transcriptID && !preparation;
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
            const bool builtin = model::sessionInsightKindFromRaw(tile.id).has_value();
            content.builtin = builtin;
            content.shredded = session.transcriptShreddedAt().has_value();
            content.analysable = session.isAnalysisAvailable(animations_.clock().now());
            // A library card not generated yet still has its template; only a deleted one is gone.
            const auto libraryTemplate = builtin ? std::nullopt : libraryTemplateForTile(state, preferences_, tile.id);
            if (!content.card && !builtin && !libraryTemplate)
                content.kind = SessionTileBody::Content::Kind::missingCard;
            // Every card tile asks for its card as it first shows and as the analysis source
            // changes: a card not generated yet is drawn loading until it comes.
            // A card without a template (an imported one) is kept as it came: nothing asks for it.
            const bool keptAsItCame = content.card && !content.card->templateID;
            const auto requested =
                keptAsItCame ? std::nullopt
                : builtin    ? std::optional(model::defaultTemplate(*model::sessionInsightKindFromRaw(tile.id)))
                             : libraryTemplate;
            if (requested && asksCards &&
                cardRefreshes_.needsRequest(
                    tile.id, libraryCardRefreshKey(session.id(), requested->id, session.analysisSourceStamp())))
                cardRequests.push_back(*requested);
            // The board's own stop counts too: the session may still be marked as recording then.
            loading = state.isStoppingRecording() ||
                      card_library::sessionCardIsLoading(session, content.card, animations_.clock().now());
        } else if (preparation) {
            content.kind = SessionTileBody::Content::Kind::preparationCard;
            content.card = upNextCardForTile(record, tile.id);
            content.canGenerate = mayRunCards;
            loading = tileBoardCardIsPending(content.card);
        }
        if (!isTranscript && editor && editor->tileID == tile.id) {
            // The editor stays put while its text is written into the card.
            content.kind = SessionTileBody::Content::Kind::card;
            content.card.reset();
            content.editing = true;
        }
        auto tint = model::SessionHeaderTint::clear;
        if (auto found = shown_.headerTints.find(tile.id); found != shown_.headerTints.end()) tint = found->second;
        const auto title =
            sessionTileTitle(shown_, tile.id, preparation ? upNextTitleCards(record) : envelope, library);
        body->setState(tile, title, tint, loading, std::move(content));
        body->setEditButton(showsEditButton(tile.id), state.inputs().context != nullptr);
    }
    // Later, not now: the refresh may come from the leaving tile's own menu, still running.
    for (auto& [id, body] : bodies_) {
        body->hide();
        body->deleteLater();
    }
    bodies_ = std::move(kept);
    cardRefreshes_.keepOnly(order_);
    // The pill comes back with the stored layout's tiles.
    if (switching && state.showsTranscriptPill() && !ui_kit::reduceMotion())
        fadeIn(std::string(model::SessionTileLayout::transcriptID), tileBoardRecordingSwitch());
    refreshPill();
    followChanges();

    freeCells_->refresh();
    placeTiles();
    // Last: a request may store the card at once, and the board hears that as a change.
    for (const auto& insightTemplate : cardRequests) actions_.refreshBoardCard(insightTemplate);
}

void SessionTileBoard::placeTiles() {
    const auto geometry = this->geometry();
    const auto frames = tileFrames(shown_.tiles, geometry.gridWidth, geometry.gridHeight);
    const auto expansion = expansion_->frame(animations_.now());
    const bool swapping = expansion_->isTransitioning();
    swipeExclusion_->setGeometry(rect());
    swipeExclusion_->lower();
    swipeExclusion_->setExclusionEnabled(state_->isRecordingBoard() || state_->expandedID.has_value() ||
                                         expansion_->expansionTransitionID().has_value() ||
                                         state_->editingLayout.has_value());
    freeCells_->place(geometry, shown_.tiles, tileWidgets());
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
            bringForward(*body);
        }
        body->setContentOpacity(moving ? expansion.contentOpacity : 1);
        setWidgetOpacity(*body, (moving ? 1 : expansion.othersOpacity) * fadeOf(id));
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

void SessionTileBoard::fadeIn(const std::string& id, const ui_kit::Animation& animation) {
    auto& fade = fadingIn_[id];
    fade = std::make_unique<ui_kit::AnimatedValue>(animations_, 0.0, [this, id] {
        if (id == model::SessionTileLayout::transcriptID && transcriptPill() != nullptr)
            placePill(geometry(), expansion_->frame(animations_.now()));
        auto* body = tileBody(id);
        if (body == nullptr || body->isHidden()) return;
        const auto expansion = expansion_->frame(animations_.now());
        setWidgetOpacity(*body, (expansion.movingID == id ? 1 : expansion.othersOpacity) * fadeOf(id));
    });
    fade->animate(1.0, animation);
}

double SessionTileBoard::fadeOf(const std::string& id) const {
    const auto found = fadingIn_.find(id);
    return found == fadingIn_.end() ? 1.0 : std::clamp(found->second->value(), 0.0, 1.0);
}

SessionTileBody* SessionTileBoard::tileBody(const std::string& id) const {
    const auto found = bodies_.find(id);
    return found == bodies_.end() ? nullptr : found->second;
}

void SessionTileBoard::bringForward(QWidget& widget) {
    if (dragLayer_) {
        ui_kit::keepJustUnder(widget, *dragLayer_);
    } else {
        ui_kit::keepOnTop(widget);
    }
}

QList<QWidget*> SessionTileBoard::tileWidgets() const {
    QList<QWidget*> result;
    for (const auto& [id, body] : bodies_) result.push_back(body);
    return result;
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

void SessionTileBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    undo_->joinWindow();
    if (stored_) return;
    stored_ = true;
    if (state_->storeInitialLayout()) refresh();
}

void SessionTileBoard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    undo_->leaveWindow();
}

void SessionTileBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

bool SessionTileBoard::showsEditButton(const std::string& tileID) const {
    auto& state = *state_;
    if (state.inputs().isLayoutPreview || tileID == model::SessionTileLayout::transcriptID || cardEditing_->editor())
        return false;
    if (state.mode() != TileBoardMode::session) return true;
    return !state.isRecordingBoard() && !state.isStoppingRecording() &&
           !card_library::sessionTranscriptIsFinishing(*state.inputs().session);
}

}  // namespace rizi::tile_board
