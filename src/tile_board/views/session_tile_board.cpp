#include "tile_board/views/session_tile_board.hpp"

#include <QMessageBox>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

#include "card_library/card_library.hpp"
#include "card_library/views/insight_empty_cells.hpp"
#include "model/preferences_store.hpp"
#include "model/session_insight_kind.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/board_free_cells.hpp"
#include "tile_board/session_tile_content.hpp"
#include "tile_board/views/session_tile_body.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::tile_board {
namespace {

bool tileBoardCardIsPending(const std::optional<insights::SessionInsightCard>& card) {
    return card &&
           (card->state == insights::InsightJobState::queued || card->state == insights::InsightJobState::generating);
}

// The colours a new card may take: the header tints, purple first chosen.
std::vector<card_library::CardTintChoice> tileBoardTintChoices() {
    std::vector<card_library::CardTintChoice> choices;
    for (const auto tint : kAllSessionHeaderTints) {
        auto name = QString::fromUtf8(rawValue(tint).data(), static_cast<qsizetype>(rawValue(tint).size()));
        name[0] = name[0].toUpper();
        choices.push_back({std::string(rawValue(tint)), name, sessionHeaderTintColor(tint)});
    }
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
      animations_(animations),
      actions_(std::move(actions)),
      preferences_(preferences) {
    setObjectName(QString::fromStdString(state_->coordinateSpaceName()));
    freeCells_ = new card_library::InsightEmptyCells(
        tileBoardTintChoices(), std::string(rawValue(SessionHeaderTint::purple)),
        {[this](const insights::InsightTemplate& picked, int cell) { addCard(picked, cell); },
         [this](const insights::InsightTemplate& made, const std::string& tint, int cell) {
             createCard(made, tint, cell);
         }},
        this);
    // The board redraws from what is stored, whoever stored it.
    preferencesWatch_ = preferences.observeChanges([this] { refresh(); });
    refresh();
}

SessionTileBoard::~SessionTileBoard() = default;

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
        const bool isTranscript = tile.id == SessionTileLayout::transcriptID;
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
        }
        auto tint = SessionHeaderTint::clear;
        if (auto found = shown_.headerTints.find(tile.id); found != shown_.headerTints.end()) tint = found->second;
        body->setState(tile, sessionTileTitle(shown_, tile.id, envelope, library), tint, loading, std::move(content));
    }
    for (auto& [id, body] : bodies_) delete body;
    bodies_ = std::move(kept);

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
    freeCells_->lower();
    for (const auto& [id, body] : bodies_) {
        const auto frame = frames.find(id);
        if (frame == frames.end()) {
            body->hide();
            continue;
        }
        const auto& r = frame->second;
        const double g = SessionTileBoardGeometry::kGutter;
        // Whole pixels: the grid's edges land on the same pixel for neighbouring tiles.
        const int left = static_cast<int>(std::lround(g + r.minX()));
        const int top = static_cast<int>(std::lround(g + r.minY()));
        const int right = static_cast<int>(std::lround(g + r.maxX()));
        const int bottom = static_cast<int>(std::lround(g + r.maxY()));
        body->setGeometry(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
        body->show();
    }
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

std::vector<insights::InsightTemplate> SessionTileBoard::offeredTemplates() {
    auto& state = *state_;
    const auto library =
        card_library::loadTemplates(state.inputs().session->ownerUserID(), state.libraryData(), preferences_);
    const auto record = state.inputs().upNext ? state.inputs().upNext->record() : std::nullopt;
    return card_library::availableInsightTemplates(boardTemplates(library, record),
                                                   boardTileIDs(state.displayedLayout()));
}

void SessionTileBoard::addCard(const insights::InsightTemplate& insightTemplate, int cell) {
    auto& state = *state_;
    const auto added = addingCard(state.currentLayout(), insightTemplate, cell, state.accountDefaultLayout());
    if (!added) return;
    if (!state.storeLayout(*added)) {
        // Nothing stored, so no card is asked for a tile the board does not have.
        showError("The board\u2019s layout couldn\u2019t be saved.");
        return;
    }
    refresh();
    switch (state.mode()) {
        case TileBoardMode::upNext:
            if (actions_.addUpNextCard) actions_.addUpNextCard(insightTemplate);
            break;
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
    if (stored_) return;
    stored_ = true;
    if (state_->storeInitialLayout()) refresh();
}

void SessionTileBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

}  // namespace rizi::tile_board
