/*
 * Opens the component sheet for a tile and spreads its result over the template, the tile's label
 * and colour, and the card itself. There are three ways to save: a preparation board changes its
 * record, a built-in kind stores a template for that kind, and other tiles store a library card.
 * On a preparation board the layout is changed after an awaited save, while the other two finish
 * within the call. In each case the template comes first, so a failure there leaves the label and
 * colour as they were.
 */
#include "tile_board/views/board_component_editing.hpp"

#include <QPointer>
#include <QWidget>

#include "card_library/card_library.hpp"
#include "card_library/views/session_component_editor.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/session_insight_kind.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/board_cards.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/up_next_board_content.hpp"
#include "tile_board/views/board_alert.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/session_header_tint_color.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"

namespace rizi::tile_board {
namespace {

// Changes the given layout in place and stores nothing; the caller has to write it back.
void labelEditedTile(model::SessionTileLayout& layout, const std::string& tileID, const model::InsightTemplate& edited,
                     model::SessionHeaderTint tint) {
    layout.labels[tileID] = edited.title;
    layout.headerTints[tileID] = tint;
}

// A preparation card's component edit: the record's card takes the template, and is queued
// again when cards may run.
std::function<void(model::UpNextRecord&)> editingRecordComponent(model::InsightTemplate edited, bool canRun) {
    // The function runs later, inside the record update, so it owns its copy of the template.
    // Whether cards may run is decided when the sheet is saved and not looked up again.
    return [edited = std::move(edited), canRun](model::UpNextRecord& record) {
        for (auto& card : record.cards) {
            // Cards are matched by template id and the first match ends the search. A record
            // without such a card stays as it is.
            if (card.templateID != edited.id) continue;
            card.snapshot = edited;
            card.runID = Uuid::random();
            // When cards may not run, the card keeps its state and generation time and the record
            // its `generated` flag, so nothing is left queued.
            if (canRun) {
                card.generatedAt.reset();
                card.state = model::InsightJobState::queued;
                record.generated = false;
            }
            return;
        }
    };
}

}  // namespace

BoardComponentEditing::BoardComponentEditing(TileBoardHost& board, model::PreferencesStore& preferences,
                                             BoardAlert& alert)
    : board_(board), preferences_(preferences), alert_(alert) {}

BoardComponentEditing::~BoardComponentEditing() = default;

void BoardComponentEditing::open(const std::string& tileID) {
    if (editor_ || tileID == model::SessionTileLayout::transcriptID) return;
    auto& state = board_.state();
    const auto kind = model::sessionInsightKindFromRaw(tileID);
    const auto now = board_.animations().clock().now();
    // On a preparation board the template comes from the tile even when the tile id also names a
    // built-in kind.
    const auto edited = kind && !state.inputs().upNext ? std::optional(templateForKind(state, preferences_, now, *kind))
                                                       : libraryTemplateForTile(state, preferences_, tileID);
    if (!edited) return;
    const auto layout = state.displayedLayout();
    // A tile without a stored colour opens with `clear`.
    auto tint = model::SessionHeaderTint::clear;
    if (const auto found = layout.headerTints.find(tileID); found != layout.headerTints.end()) tint = found->second;
    editor_ = new card_library::SessionComponentEditor(
        board_.widget(), *edited, tint, boardCanRunCards(state, now),
        [this, tileID](const model::InsightTemplate& saved, model::SessionHeaderTint chosen) {
            save(tileID, saved, chosen);
        });
    // Heard by this, not the board: the sheet is the board's child and goes after this.
    connect(editor_, &card_library::SessionComponentEditor::closed, this, [this] {
        // The signal comes from the sheet itself, so deleting it right here would destroy an
        // object that is still emitting. Clearing the pointer lets `open` work again.
        editor_->deleteLater();
        editor_ = nullptr;
    });
    editor_->setReduceTransparency(board_.surfaceSetting().reduceTransparency);
    editor_->present();
}

void BoardComponentEditing::save(const std::string& tileID, const model::InsightTemplate& edited,
                                 model::SessionHeaderTint tint) {
    auto& state = board_.state();
    const auto& inputs = state.inputs();
    const auto owner = inputs.session->ownerUserID();
    const bool canRun = boardCanRunCards(state, board_.animations().clock().now());
    // Captures copies of the tile id and template because on a preparation board it is called
    // after this function has returned.
    const auto regenerate = [&board = board_, tileID, edited](std::optional<model::SessionInsightCard> card) {
        if (board.actions().regenerateCard) board.actions().regenerateCard(tileID, edited, card);
    };

    if (inputs.upNext) {
        // The record's card takes the template first; the label and colour follow once stored.
        auto stored = [&board = board_, tileID, edited, tint, regenerate] {
            // Read once the record is stored, not before the wait, so that layout changes made in
            // the meantime are kept.
            auto current = board.state().currentLayout();
            labelEditedTile(current, tileID, edited, tint);
            (void)board.state().storeLayout(current);  // one that cannot be written leaves the old
            board.refresh();
            if (board.state().inputs().context != nullptr) regenerate(std::nullopt);
        };
        (void)spawn(board_.animations().executor(),
                    storeUpNextChange(QPointer<BoardAlert>(&alert_), *inputs.upNext, inputs.context,
                                      editingRecordComponent(edited, canRun), std::move(stored)));
        return;
    }

    if (const auto kind = model::sessionInsightKindFromRaw(tileID)) {
        // Ends the save before any layout is touched, so a label never appears for a template that
        // was not stored.
        if (!model::saveTemplate(edited, *kind, owner, preferences_)) return;
        auto defaults = state.accountDefaultLayout();
        labelEditedTile(defaults, tileID, edited, tint);
        // In the layout preview this branch changes the account's default alone and leaves the
        // session's own layout as it is.
        if (!inputs.isLayoutPreview) {
            auto current = state.currentLayout();
            labelEditedTile(current, tileID, edited, tint);
            (void)state.storeLayout(current);
        }
        (void)state.storeDefaultLayout(defaults);
        // Asked also when the template did not change: saving means "generate again".
        if (canRun) regenerate(model::insightCard(*inputs.session, *kind));
        board_.refresh();
        return;
    }

    // The library's own store is used here, as the tile id names no built-in kind. Its failure is
    // shown to the user and nothing else is changed.
    if (!card_library::saveTemplate(edited, owner, preferences_)) {
        alert_.show("The card couldn\u2019t be saved.");
        return;
    }
    auto current = state.currentLayout();
    labelEditedTile(current, tileID, edited, tint);
    (void)state.storeLayout(current);
    auto defaults = state.accountDefaultLayout();
    labelEditedTile(defaults, tileID, edited, tint);
    (void)state.storeDefaultLayout(defaults);
    if (canRun) {
        // A library tile that has no card on this board gets its new template and label, but no
        // generation is asked for.
        if (const auto card = boardCardForTile(state, tileID)) regenerate(card);
    }
    board_.refresh();
}

}  // namespace rizi::tile_board
