#include "tile_board/views/session_tile_board.hpp"

#include <QAction>
#include <QApplication>
#include <QHideEvent>
#include <QMessageBox>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>
#include <QUndoGroup>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

#include "base/unicode.hpp"
#include "card_library/card_library.hpp"
#include "card_library/views/insight_empty_cells.hpp"
#include "card_library/views/session_component_editor.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/folder.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_insight_kind.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/board_free_cells.hpp"
#include "tile_board/session_tile_content.hpp"
#include "tile_board/tile_chrome.hpp"
#include "tile_board/tile_deletion.hpp"
#include "tile_board/up_next_board_content.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "tile_board/views/tile_deletion_views.hpp"
#include "tile_board/views/tile_drag_layer.hpp"
#include "tile_board/views/transcript_pill.hpp"
#include "tile_board/views/transcript_scroll_view.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/views/window_undo.hpp"

namespace rizi::tile_board {
namespace {

bool tileBoardCardIsPending(const std::optional<insights::SessionInsightCard>& card) {
    return card &&
           (card->state == insights::InsightJobState::queued || card->state == insights::InsightJobState::generating);
}

constexpr std::string_view kTileBoardEditFailedText = "Couldn’t save this edit: ";
constexpr std::string_view kTileBoardDelayedSaveFailedText =
    "Couldn’t save yet. Your edit is still here; press Done to retry. ";
constexpr std::string_view kTileBoardDoneFailedText = "Couldn’t save. Your edit is still here; press Done to retry. ";
constexpr std::string_view kTileBoardCardNotStoredText = "This card could not be stored.";

using card_library::InsightEditorState;

// The delayed save of card text. It holds what it needs, never the board, which may go first.
Task<void> tileBoardDelayedCardSave(Clock& clock, model::ModelContext* context,
                                    std::shared_ptr<InsightEditorState> editor) {
    try {
        co_await clock.sleep(SessionTileBoard::kCardTextSaveDelay);
        auto saved = co_await model::saveAndFlush(*context);
        if (saved) {
            editor->saveError.reset();
        } else {
            editor->saveError = std::string(kTileBoardDelayedSaveFailedText) + saved.error().description;
        }
        editor->changed();
    } catch (const CancelledError&) {
        // A newer change, "Done" or the board going took over; nothing to say.
    }
}

// "Done": write, save until settled, then `settled` (which closes the editor when the board is
// still there and still edits this card).
Task<void> tileBoardCommitCardEdit(std::shared_ptr<model::TranscriptionSession> session,
                                   std::optional<card_library::EditedUpNextRecord> upNext, model::ModelContext* context,
                                   std::shared_ptr<InsightEditorState> editor, std::function<void()> settled) {
    auto persisted = editor->persist(session, upNext, context);
    if (!persisted) {
        editor->saveError = std::string(kTileBoardDoneFailedText) + persisted.error().description;
        editor->isSaving = false;
        editor->changed();
        co_return;
    }
    auto saved = co_await model::saveAndFlushUntilSettled(*context);
    if (!saved) {
        editor->saveError = std::string(kTileBoardDoneFailedText) + saved.error().description;
        editor->isSaving = false;
        editor->changed();
        co_return;
    }
    settled();
    editor->isSaving = false;
    editor->changed();
}

// Saves the board's last write of an edit when the board goes; the outcome is the store's to
// report.
Task<void> tileBoardFlushCardEdit(model::ModelContext* context) {
    (void)co_await model::saveAndFlush(*context);
}

// Stores a change of the board's preparation record; a failure goes to the board's alert, a
// success to `stored`.
Task<void> tileBoardChangeUpNextRecord(QPointer<SessionTileBoard> board, UpNextBoardSource source,
                                       model::ModelContext* context,
                                       std::function<void(sessions::UpNextRecord&)> change,
                                       std::function<void()> stored) {
    auto updated = co_await source.updateRecord(context, change);
    if (!board) co_return;
    if (!updated) {
        board->showError(updated.error().description);
        co_return;
    }
    stored();
}

// A preparation card's component edit: the record's card takes the template, and is queued
// again when cards may run.
Task<void> tileBoardSaveUpNextComponent(QPointer<SessionTileBoard> board, UpNextBoardSource source,
                                        model::ModelContext* context, insights::InsightTemplate edited, bool canRun,
                                        std::function<void()> stored) {
    std::function<void(sessions::UpNextRecord&)> change = [edited, canRun](sessions::UpNextRecord& record) {
        for (auto& card : record.cards) {
            if (card.templateID != edited.id) continue;
            card.snapshot = edited;
            card.runID = Uuid::random();
            if (canRun) {
                card.generatedAt.reset();
                card.state = insights::InsightJobState::queued;
                record.generated = false;
            }
            return;
        }
    };
    co_await tileBoardChangeUpNextRecord(std::move(board), std::move(source), context, std::move(change),
                                         std::move(stored));
}

// A library card put on a preparation board: the record gains its queued card unless one for
// the template is there already (the list is stored all the same).
Task<void> tileBoardAddUpNextCard(QPointer<SessionTileBoard> board, UpNextBoardSource source,
                                  model::ModelContext* context, insights::InsightTemplate added,
                                  std::function<void()> stored) {
    std::function<void(sessions::UpNextRecord&)> change = [added](sessions::UpNextRecord& record) {
        for (const auto& card : record.cards) {
            if (card.templateID == added.id) return;
        }
        record.cards.push_back(insights::SessionInsightCard::placeholder(added));
        record.generated = false;
    };
    co_await tileBoardChangeUpNextRecord(std::move(board), std::move(source), context, std::move(change),
                                         std::move(stored));
}

QString tileBoardTintName(SessionHeaderTint tint) {
    QString name = QString::fromUtf8(rawValue(tint).data(), static_cast<qsizetype>(rawValue(tint).size()));
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

void tileBoardLabelTile(SessionTileLayout& layout, const std::string& tileID, const insights::InsightTemplate& edited,
                        SessionHeaderTint tint) {
    layout.labels[tileID] = edited.title;
    layout.headerTints[tileID] = tint;
}

// The switch between the recording board and the stored layout.
ui_kit::Animation tileBoardRecordingSwitch() {
    return ui_kit::Animation::timing(ui_kit::CubicBezier(0.22, 1.0, 0.36, 1.0), 0.32);
}

// The colours a new card may take: the header tints, purple first chosen.
std::vector<card_library::CardTintChoice> tileBoardTintChoices() {
    std::vector<card_library::CardTintChoice> choices;
    for (const auto tint : kAllSessionHeaderTints)
        choices.push_back({std::string(rawValue(tint)), tileBoardTintName(tint), sessionHeaderTintColor(tint)});
    return choices;
}

}  // namespace

QString tileBoardErrorTitle(TileBoardMode mode) {
    return mode == TileBoardMode::upNext ? QStringLiteral("Couldn’t update preparation")
                                         : QStringLiteral("Couldn’t update transcript");
}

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
      preferences_(preferences),
      animations_(animations),
      actions_(std::move(actions)),
      expansion_(std::make_unique<TileExpansion>(*state_)) {
    headerActions_.moveTileOneBlock = [this](const std::string& id, int dx, int dy) { moveTileOneBlock(id, dx, dy); };
    headerActions_.setTranscriptRetention = [this](model::TranscriptRetentionPolicy policy) {
        setTranscriptRetention(policy);
    };
    headerActions_.deleteTile = [this](const std::string& id) { deleteTile(id); };
    headerActions_.deleteTranscript = [this] { shredTranscript(); };
    headerActions_.editComponent = [this](const std::string& id) { editComponent(id); };
    headerActions_.hasLibraryTemplate = [this](const std::string& id) {
        return libraryTemplateForTile(id).has_value();
    };
    headerActions_.isEditingCardText = [this] { return contentEditor_ != nullptr; };
    setObjectName(QString::fromStdString(state_->coordinateSpaceName()));
    // The board's empty area is the return backdrop of an expanded tile.
    setAccessibleDescription(QStringLiteral("Return to session grid"));
    setFocusPolicy(Qt::ClickFocus);
    qApp->installEventFilter(this);
    freeCells_ = new card_library::InsightEmptyCells(
        tileBoardTintChoices(), std::string(rawValue(SessionHeaderTint::purple)),
        {[this](const insights::InsightTemplate& picked, int cell) { addCard(picked, cell); },
         [this](const insights::InsightTemplate& made, const std::string& tint, int cell) {
             createCard(made, tint, cell);
         }},
        this);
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
    // The window's Edit menu must not reach a history whose board is going.
    leaveWindowUndo();
    // The board going must not lose an edit whose delayed save was still waiting.
    flushOnDisappear();
    delete dragLayer_;
    // A transcript's scroll view going ends its advance in this board's follow state: it goes
    // while the board is whole, not among the children after the members are gone.
    qDeleteAll(findChildren<TranscriptScrollView*>());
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
    const auto library = boardTemplateList();
    // A preparation board's tiles are its record's cards, read afresh on every refresh.
    const bool preparation = state.mode() == TileBoardMode::upNext;
    const auto record = preparation ? state.inputs().upNext->record() : std::nullopt;
    const bool mayRunCards = preparation && canRunCards();
    // A generation that finished while the card is open joins the edit.
    if (contentEditor_) contentEditor_->receiveStoredContent(storedEditedContent());
    const bool switching = wasRecording_ && *wasRecording_ != recording;
    std::erase_if(fadingIn_, [](const auto& fade) { return !fade.second->isAnimating(); });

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
            // A tile that comes with the switch to or from the recording board fades in along
            // the switch's curve.
            if (switching && !ui_kit::reduceMotion()) fadeIn(tile.id, tileBoardRecordingSwitch());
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
            content.builtin = builtin;
            content.shredded = session.transcriptShreddedAt().has_value();
            content.analysable = session.isAnalysisAvailable(animations_.clock().now());
            // A library card not generated yet still has its template; only a deleted one is gone.
            if (!content.card && !builtin && !libraryTemplateForTile(tile.id))
                content.kind = SessionTileBody::Content::Kind::missingCard;
            loading = busyLoading || tileBoardCardIsPending(content.card);
        } else if (preparation) {
            content.kind = SessionTileBody::Content::Kind::preparationCard;
            content.card = upNextCardForTile(record, tile.id);
            content.canGenerate = mayRunCards;
            loading = tileBoardCardIsPending(content.card);
        }
        if (!isTranscript && contentEditor_ && contentEditor_->tileID == tile.id) {
            // The editor stays put while its text is written into the card.
            content.kind = SessionTileBody::Content::Kind::card;
            content.card.reset();
            content.editing = true;
        }
        auto tint = SessionHeaderTint::clear;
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
    // The pill comes back with the stored layout's tiles.
    if (switching && state.showsTranscriptPill() && !ui_kit::reduceMotion())
        fadeIn(std::string(SessionTileLayout::transcriptID), tileBoardRecordingSwitch());
    refreshPill();
    followChanges();

    refreshFreeCells();
    placeTiles();
}

void SessionTileBoard::refreshFreeCells() {
    // The library's first read may write the account's prompts, whose change refreshes the board
    // again: that inner pass leaves the offer to this one.
    if (refreshingFreeCells_) return;
    refreshingFreeCells_ = true;
    auto& state = *state_;
    auto cells = freeCells_->inputs();
    cells.templates = offeredTemplates();
    cells.cardTints.clear();
    for (const auto& [id, tint] : state.accountDefaultLayout().headerTints) {
        if (const auto color = sessionHeaderTintColor(tint)) cells.cardTints[id] = *color;
    }
    cells.canRun =
        state.mode() != TileBoardMode::session ||
        (state.inputs().context != nullptr && state.inputs().session->isAnalysisAvailable(animations_.clock().now()));
    freeCells_->setInputs(std::move(cells));
    refreshingFreeCells_ = false;
}

void SessionTileBoard::placeTiles() {
    const auto geometry = this->geometry();
    const auto frames = tileFrames(shown_.tiles, geometry.gridWidth, geometry.gridHeight);
    const auto expansion = expansion_->frame(animations_.now());
    const bool swapping = expansion_->isTransitioning();
    // The free cells lie under the tiles, over the grid, only while tiles may be added.
    const double gutter = SessionTileBoardGeometry::kGutter;
    auto cells = freeCells_->inputs();
    cells.cells.clear();
    for (const auto& free : freeCellFrames(shown_.tiles, geometry.gridWidth, geometry.gridHeight)) {
        cells.cells.push_back({free.cell, QRectF(free.frame.x, free.frame.y, free.frame.width, free.frame.height)});
    }
    freeCells_->setInputs(std::move(cells));
    freeCells_->setGeometry(static_cast<int>(gutter), static_cast<int>(gutter),
                            static_cast<int>(std::lround(geometry.gridWidth)),
                            static_cast<int>(std::lround(geometry.gridHeight)));
    freeCells_->setVisible(state_->canArrange() && !state_->expandedID && !state_->editingLayout);
    ui_kit::keepBeneath(*freeCells_, tileWidgets());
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
        if (id == SessionTileLayout::transcriptID && transcriptPill() != nullptr)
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
    board->stepPillDeletion();
    board->poofs_->pillStarted();
}

QMessageBox* SessionTileBoard::errorAlert() const {
    return errorAlert_.data();
}

std::vector<insights::InsightTemplate> SessionTileBoard::boardTemplateList() const {
    const auto& state = *state_;
    const auto library =
        card_library::loadTemplates(state.inputs().session->ownerUserID(), state.libraryData(), preferences_);
    const auto record = state.inputs().upNext ? state.inputs().upNext->record() : std::nullopt;
    return boardTemplates(library, record);
}

std::vector<insights::InsightTemplate> SessionTileBoard::offeredTemplates() {
    return card_library::availableInsightTemplates(boardTemplateList(), boardTileIDs(state_->displayedLayout()));
}

void SessionTileBoard::addCard(const insights::InsightTemplate& insightTemplate, int cell) {
    auto& state = *state_;
    const auto added = addingCard(state.currentLayout(), insightTemplate, cell, state.accountDefaultLayout());
    if (!added) return;
    // The new tile fades in on the board's spring; set before storing, whose change draws it.
    const auto tileID = insights::insightTileID(insightTemplate);
    if (!ui_kit::reduceMotion()) fadeIn(tileID, ui_kit::Animation::spring(0.32, 0.86));
    if (!state.storeLayout(*added)) {
        fadingIn_.erase(tileID);
        // Nothing stored, so no card is asked for a tile the board does not have.
        showError("The board\u2019s layout couldn\u2019t be saved.");
        return;
    }
    refresh();
    switch (state.mode()) {
        case TileBoardMode::upNext: {
            QPointer<SessionTileBoard> board(this);
            auto stored = [board, insightTemplate] {
                if (!board) return;
                board->refresh();
                // Generated like any of the record's cards: through the preparation's own path.
                const auto& regenerate = board->actions().regenerateCard;
                if (board->state().inputs().context != nullptr && regenerate)
                    regenerate(insights::insightTileID(insightTemplate), insightTemplate, std::nullopt);
            };
            (void)spawn(animations_.executor(),
                        tileBoardAddUpNextCard(board, *state.inputs().upNext, state.inputs().context, insightTemplate,
                                               std::move(stored)));
            break;
        }
        case TileBoardMode::session:
            if (state.inputs().context != nullptr && actions_.requestCard) actions_.requestCard(insightTemplate);
            break;
        case TileBoardMode::layoutEditor:
            break;
    }
}

void SessionTileBoard::createCard(const insights::InsightTemplate& insightTemplate, const std::string& tint, int cell) {
    auto& state = *state_;
    // A card the library refused is not put on the board: its tile would name no template.
    if (auto saved = card_library::saveTemplate(insightTemplate, state.inputs().session->ownerUserID(), preferences_);
        !saved) {
        const auto reason = insightTemplate.validationMessage();
        showError(saved.error() == card_library::SaveTemplateError::invalid && reason
                      ? *reason
                      : std::string("The card couldn\u2019t be saved."));
        return;
    }
    const auto chosen = sessionHeaderTintFromRawValue(tint).value_or(SessionHeaderTint::purple);
    // When the default cannot be written its old text stays, and the card takes the old tint.
    (void)state.storeDefaultLayout(rememberingCardLook(state.accountDefaultLayout(), insightTemplate, chosen));
    addCard(insightTemplate, cell);
}

void SessionTileBoard::showError(const std::string& message) {
    error_ = message;
    if (!errorAlert_) {
        errorAlert_ = new QMessageBox(QMessageBox::NoIcon, tileBoardErrorTitle(state_->mode()), QString(),
                                      QMessageBox::NoButton, this);
        errorAlert_->setWindowModality(Qt::WindowModal);
        errorAlert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        errorAlert_->setAttribute(Qt::WA_DeleteOnClose);
        // However the alert goes, the error goes with it.
        connect(errorAlert_, &QMessageBox::finished, this, [this] { error_.reset(); });
    }
    errorAlert_->setText(QString::fromStdString(message));
    errorAlert_->open();
}

void SessionTileBoard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    joinWindowUndo();
    if (stored_) return;
    stored_ = true;
    if (state_->storeInitialLayout()) refresh();
}

void SessionTileBoard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    leaveWindowUndo();
}

void SessionTileBoard::joinWindowUndo() {
    QUndoGroup* group = ui_kit::windowUndoGroup(*this);
    if (group == nullptr) return;
    windowUndo_ = group;
    group->addStack(undoStack_);
    group->setActiveStack(undoStack_);
    // Two shortcuts on one key fire neither: the window's Edit menu alone takes Ctrl+Z now.
    removeAction(undoAction_);
    removeAction(redoAction_);
}

void SessionTileBoard::leaveWindowUndo() {
    if (windowUndo_ == nullptr) return;
    windowUndo_->removeStack(undoStack_);
    windowUndo_ = nullptr;
    addAction(undoAction_);
    addAction(redoAction_);
}

void SessionTileBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

// --- Card text ---------------------------------------------------------------------------

bool SessionTileBoard::canRunCards() const {
    return boardCanRunCards(*state_, animations_.clock().now());
}

std::optional<card_library::EditedUpNextRecord> SessionTileBoard::editedRecord() const {
    const auto& upNext = state_->inputs().upNext;
    if (!upNext) return std::nullopt;
    return card_library::EditedUpNextRecord{upNext->client, upNext->recordID};
}

std::optional<insights::SessionInsightCard> SessionTileBoard::boardCardForTile(const std::string& tileID) const {
    const auto& inputs = state_->inputs();
    if (inputs.upNext) {
        const auto record = inputs.upNext->record();
        if (!record) return std::nullopt;
        for (const auto& card : record->cards) {
            if (insights::insightTileID(card.snapshot) == tileID) return card;
        }
        return std::nullopt;
    }
    const auto envelope = inputs.session->insightEnvelope();
    const auto id = Uuid::parse(tileID);
    if (!envelope || !id) return std::nullopt;
    for (const auto& card : envelope->cards) {
        if (card.templateID == *id) return card;
    }
    return std::nullopt;
}

std::optional<insights::InsightTemplate> SessionTileBoard::libraryTemplateForTile(const std::string& tileID) const {
    if (const auto card = boardCardForTile(tileID)) return card->snapshot;
    for (const auto& candidate : boardTemplateList()) {
        if (insights::insightTileID(candidate) == tileID) return candidate;
    }
    return std::nullopt;
}

insights::InsightTemplate SessionTileBoard::templateForKind(insights::SessionInsightKind kind) {
    const auto& session = *state_->inputs().session;
    std::optional<insights::InsightTemplate> found;
    if (canRunCards()) {
        if (const auto card = insights::insightCard(session, kind))
            found = card->pendingTemplate.value_or(card->snapshot);
    }
    if (!found) found = insights::resolvedTemplate(kind, session.ownerUserID(), preferences_);
    const auto layout = state_->displayedLayout();
    if (const auto label = layout.labels.find(std::string(insights::rawValue(kind))); label != layout.labels.end()) {
        found->title = label->second;
    }
    return *found;
}

std::optional<insights::InsightContent> SessionTileBoard::storedEditedContent() const {
    if (!contentEditor_) return std::nullopt;
    std::vector<insights::SessionInsightCard> cards;
    if (const auto& upNext = state_->inputs().upNext) {
        if (auto record = upNext->record()) cards = std::move(record->cards);
    } else if (auto envelope = state_->inputs().session->insightEnvelope()) {
        cards = std::move(envelope->cards);
    }
    for (auto& card : cards) {
        if (card.id == contentEditor_->id) return std::move(card.content);
    }
    return std::nullopt;
}

bool SessionTileBoard::showsEditButton(const std::string& tileID) const {
    auto& state = *state_;
    if (state.inputs().isLayoutPreview || tileID == SessionTileLayout::transcriptID || contentEditor_) return false;
    if (state.mode() != TileBoardMode::session) return true;
    return !state.isRecordingBoard() && !state.isStoppingRecording() &&
           !sessionTranscriptIsProcessing(*state.inputs().session);
}

void SessionTileBoard::beginEditing(const std::string& tileID) {
    auto& inputs = state_->inputs();
    auto* context = inputs.context;
    if (context == nullptr || contentEditor_ || expansion_->isTransitioning() ||
        tileID == SessionTileLayout::transcriptID)
        return;
    const auto kind = insights::sessionInsightKindFromRaw(tileID);
    std::optional<insights::SessionInsightCard> card;
    if (!inputs.upNext && kind) card = insights::insightCard(*inputs.session, *kind);
    if (!card) card = boardCardForTile(tileID);
    if (!card) {
        // A preparation tile without its card has nothing to edit.
        if (inputs.upNext) return;
        const auto from = kind ? std::optional(templateForKind(*kind)) : libraryTemplateForTile(tileID);
        if (!from) return;
        auto made = insights::SessionInsightCard::placeholder(*from);
        made.state = insights::InsightJobState::ready;
        auto envelope = inputs.session->insightEnvelope().value_or(insights::SessionInsightEnvelope{});
        envelope.cards.push_back(made);
        if (!inputs.session->updateInsightEnvelope(static_cast<int>(envelope.version), envelope.cards)) {
            showError(std::string(kTileBoardCardNotStoredText));
            return;
        }
        if (auto saved = context->save(); !saved) {
            showError(saved.error().description);
            return;
        }
        card = std::move(made);
    }
    contentEditor_ = std::make_shared<InsightEditorState>(*card, tileID);
    refresh();
    // The card opens over the grid for editing.
    if (!state_->expandedID) expand(tileID);
}

void SessionTileBoard::saveCardEdit() {
    auto* context = state_->inputs().context;
    if (!contentEditor_ || context == nullptr) return;
    auto persisted = contentEditor_->persist(state_->inputs().session, editedRecord(), context);
    if (!persisted) {
        contentEditor_->saveError = std::string(kTileBoardEditFailedText) + persisted.error().description;
        contentEditor_->changed();
        return;
    }
    contentSaveTask_.cancel();
    contentSaveTask_ =
        spawn(animations_.executor(), tileBoardDelayedCardSave(animations_.clock(), context, contentEditor_));
}

void SessionTileBoard::commitCardEdit() {
    auto* context = state_->inputs().context;
    const auto editor = contentEditor_;
    if (!editor || context == nullptr || editor->isSaving) return;
    contentSaveTask_.cancel();
    editor->isSaving = true;
    editor->changed();
    QPointer<SessionTileBoard> board(this);
    auto settled = [board, editor] {
        if (board) board->closeCardEditor(editor);
    };
    (void)spawn(animations_.executor(),
                tileBoardCommitCardEdit(state_->inputs().session, editedRecord(), context, editor, settled));
}

void SessionTileBoard::closeCardEditor(const std::shared_ptr<InsightEditorState>& editor) {
    if (!contentEditor_ || contentEditor_->id != editor->id) return;
    contentEditor_.reset();
    refresh();
    collapse();
}

void SessionTileBoard::flushOnDisappear() {
    if (!contentEditor_) return;
    contentSaveTask_.cancel();
    auto* context = state_->inputs().context;
    auto persisted = contentEditor_->persist(state_->inputs().session, editedRecord(), context);
    if (!persisted) {
        contentEditor_->saveError = persisted.error().description;
        contentEditor_->changed();
        return;
    }
    if (context != nullptr) (void)spawn(animations_.executor(), tileBoardFlushCardEdit(context));
}

// --- Components --------------------------------------------------------------------------

void SessionTileBoard::editComponent(const std::string& tileID) {
    if (componentEditor_ || tileID == SessionTileLayout::transcriptID) return;
    const auto kind = insights::sessionInsightKindFromRaw(tileID);
    const auto edited =
        kind && !state_->inputs().upNext ? std::optional(templateForKind(*kind)) : libraryTemplateForTile(tileID);
    if (!edited) return;
    const auto layout = state_->displayedLayout();
    auto tint = SessionHeaderTint::clear;
    if (const auto found = layout.headerTints.find(tileID); found != layout.headerTints.end()) tint = found->second;
    std::vector<card_library::ComponentColorChoice> colors;
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < kAllSessionHeaderTints.size(); ++i) {
        const auto colour = sessionHeaderTintColor(kAllSessionHeaderTints[i]);
        colors.push_back({tileBoardTintName(kAllSessionHeaderTints[i]), colour ? ui_kit::toQColor(*colour) : QColor()});
        if (kAllSessionHeaderTints[i] == tint) chosen = i;
    }
    componentEditor_ = new card_library::SessionComponentEditor(
        *this, *edited, std::move(colors), chosen, canRunCards(),
        [this, tileID](const insights::InsightTemplate& saved, std::size_t color) {
            saveComponent(tileID, saved, kAllSessionHeaderTints.at(color));
        });
    connect(componentEditor_, &card_library::SessionComponentEditor::closed, this, [this] {
        componentEditor_->deleteLater();
        componentEditor_ = nullptr;
    });
    componentEditor_->present();
}

void SessionTileBoard::saveComponent(const std::string& tileID, const insights::InsightTemplate& edited,
                                     SessionHeaderTint tint) {
    auto& state = *state_;
    const auto& inputs = state.inputs();
    const auto owner = inputs.session->ownerUserID();
    const bool canRun = canRunCards();
    const auto regenerate = [this, tileID, edited](std::optional<insights::SessionInsightCard> card) {
        if (actions_.regenerateCard) actions_.regenerateCard(tileID, edited, card);
    };

    if (inputs.upNext) {
        // The record's card takes the template first; the label and colour follow once stored.
        QPointer<SessionTileBoard> board(this);
        auto stored = [board, tileID, edited, tint, regenerate] {
            if (!board) return;
            auto current = board->state().currentLayout();
            tileBoardLabelTile(current, tileID, edited, tint);
            (void)board->state().storeLayout(current);  // one that cannot be written leaves the old
            board->refresh();
            if (board->state().inputs().context != nullptr) regenerate(std::nullopt);
        };
        (void)spawn(animations_.executor(),
                    tileBoardSaveUpNextComponent(board, *inputs.upNext, inputs.context, edited, canRun, stored));
        return;
    }

    if (const auto kind = insights::sessionInsightKindFromRaw(tileID)) {
        if (!insights::saveTemplate(edited, *kind, owner, preferences_)) return;
        auto defaults = state.accountDefaultLayout();
        tileBoardLabelTile(defaults, tileID, edited, tint);
        if (!inputs.isLayoutPreview) {
            auto current = state.currentLayout();
            tileBoardLabelTile(current, tileID, edited, tint);
            (void)state.storeLayout(current);
        }
        (void)state.storeDefaultLayout(defaults);
        // Asked also when the template did not change: saving means "generate again".
        if (canRun) regenerate(insights::insightCard(*inputs.session, *kind));
        refresh();
        return;
    }

    if (!card_library::saveTemplate(edited, owner, preferences_)) {
        showError("The card couldn\u2019t be saved.");
        return;
    }
    auto current = state.currentLayout();
    tileBoardLabelTile(current, tileID, edited, tint);
    (void)state.storeLayout(current);
    auto defaults = state.accountDefaultLayout();
    tileBoardLabelTile(defaults, tileID, edited, tint);
    (void)state.storeDefaultLayout(defaults);
    if (canRun) {
        if (const auto card = boardCardForTile(tileID)) regenerate(card);
    }
    refresh();
}

}  // namespace rizi::tile_board
