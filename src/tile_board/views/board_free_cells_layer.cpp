#include "tile_board/views/board_free_cells_layer.hpp"

#include <QPointer>
#include <QWidget>

#include <cmath>

#include "card_library/card_library.hpp"
#include "card_library/views/insight_empty_cells.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/board_cards.hpp"
#include "tile_board/board_free_cells.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/views/board_alert.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/session_header_tint_color.hpp"
#include "ui_kit/views/widget_frames.hpp"

namespace rizi::tile_board {
namespace {

// A library card put on a preparation board: the record gains its queued card unless one for
// the template is there already (the list is stored all the same).
std::function<void(model::UpNextRecord&)> addingRecordCard(model::InsightTemplate added) {
    return [added = std::move(added)](model::UpNextRecord& record) {
        for (const auto& card : record.cards) {
            if (card.templateID == added.id) return;
        }
        record.cards.push_back(model::SessionInsightCard::placeholder(added));
        record.generated = false;
    };
}

}  // namespace

BoardFreeCells::BoardFreeCells(TileBoardHost& board, model::PreferencesStore& preferences, BoardAlert& alert)
    : board_(board), preferences_(preferences), alert_(alert) {
    layer_ = new card_library::InsightEmptyCells(
        board_.animations(),
        {[this](const model::InsightTemplate& picked, int cell) { addCard(picked, cell); },
         [this](const model::InsightTemplate& made, model::SessionHeaderTint tint, int cell) {
             createCard(made, tint, cell);
         }},
        &board_.widget());
}

BoardFreeCells::~BoardFreeCells() = default;

std::vector<model::InsightTemplate> BoardFreeCells::offeredTemplates() {
    auto& state = board_.state();
    return card_library::availableInsightTemplates(boardTemplateList(state, preferences_),
                                                   boardTileIDs(state.displayedLayout()));
}

void BoardFreeCells::addCard(const model::InsightTemplate& insightTemplate, int cell) {
    auto& state = board_.state();
    const auto added = addingCard(state.currentLayout(), insightTemplate, cell, state.accountDefaultLayout());
    if (!added) return;
    const auto tileID = insights::insightTileID(insightTemplate);
    Q_EMIT tileArriving(tileID);
    if (!state.storeLayout(*added)) {
        Q_EMIT tileRefused(tileID);
        // Nothing stored, so no card is asked for a tile the board does not have.
        alert_.show("The board\u2019s layout couldn\u2019t be saved.");
        return;
    }
    board_.refresh();
    switch (state.mode()) {
        case TileBoardMode::upNext: {
            auto stored = [&board = board_, insightTemplate] {
                board.refresh();
                // Generated like any of the record's cards: through the preparation's own path.
                const auto& regenerate = board.actions().regenerateCard;
                if (board.state().inputs().context != nullptr && regenerate)
                    regenerate(insights::insightTileID(insightTemplate), insightTemplate, std::nullopt);
            };
            (void)spawn(board_.animations().executor(),
                        storeUpNextChange(QPointer<BoardAlert>(&alert_), *state.inputs().upNext, state.inputs().context,
                                          addingRecordCard(insightTemplate), std::move(stored)));
            break;
        }
        case TileBoardMode::session: {
            const auto& request = board_.actions().requestCard;
            if (state.inputs().context != nullptr && request) request(insightTemplate);
            break;
        }
        case TileBoardMode::layoutEditor:
            break;
    }
}

void BoardFreeCells::createCard(const model::InsightTemplate& insightTemplate, model::SessionHeaderTint tint,
                                int cell) {
    auto& state = board_.state();
    // A card the library refused is not put on the board: its tile would name no template.
    if (auto saved = card_library::saveTemplate(insightTemplate, state.inputs().session->ownerUserID(), preferences_);
        !saved) {
        const auto reason = insightTemplate.validationMessage();
        alert_.show(saved.error() == card_library::CardLibraryWriteError::invalid && reason
                        ? *reason
                        : std::string("The card couldn\u2019t be saved."));
        return;
    }
    // When the default cannot be written its old text stays, and the card takes the old tint.
    (void)state.storeDefaultLayout(
        card_library::rememberingCardLook(state.accountDefaultLayout(), insightTemplate, tint));
    addCard(insightTemplate, cell);
}

void BoardFreeCells::refresh() {
    // The library's first read may write the account's prompts, whose change refreshes the board
    // again: that inner pass leaves the offer to this one.
    if (refreshing_) return;
    refreshing_ = true;
    auto& state = board_.state();
    auto cells = layer_->inputs();
    cells.templates = offeredTemplates();
    cells.cardTints.clear();
    cells.cardTints = state.accountDefaultLayout().headerTints;
    cells.canRun = state.mode() != TileBoardMode::session ||
                   (state.inputs().context != nullptr &&
                    state.inputs().session->isAnalysisAvailable(board_.animations().clock().now()));
    layer_->setInputs(std::move(cells));
    layer_->setColorScheme(board_.surfaceSetting().scheme);
    layer_->setReduceTransparency(board_.surfaceSetting().reduceTransparency);
    refreshing_ = false;
}

void BoardFreeCells::place(const SessionTileBoardGeometry& geometry,
                           const std::vector<model::SessionTileLayout::Tile>& layout, const QList<QWidget*>& tiles) {
    // The free cells lie under the tiles, over the grid, only while tiles may be added.
    const double gutter = SessionTileBoardGeometry::kGutter;
    auto cells = layer_->inputs();
    cells.cells.clear();
    for (const auto& free : freeCellFrames(layout, geometry.gridWidth, geometry.gridHeight)) {
        cells.cells.push_back({free.cell, QRectF(free.frame.x, free.frame.y, free.frame.width, free.frame.height)});
    }
    layer_->setInputs(std::move(cells));
    layer_->setGeometry(static_cast<int>(gutter), static_cast<int>(gutter),
                        static_cast<int>(std::lround(geometry.gridWidth)),
                        static_cast<int>(std::lround(geometry.gridHeight)));
    const auto& state = board_.state();
    layer_->setVisible(state.canArrange() && !state.expandedID && !state.editingLayout);
    ui_kit::keepBeneath(*layer_, tiles);
}

}  // namespace rizi::tile_board
