/*
 * Carries a card's text from its tile into the model and onto disk. One shared editor state is the
 * centre: beginning an edit creates it, each change is persisted from it, and closing drops it.
 * The save coroutines hold their own pointer to that state and report errors through it, so they
 * can finish after the board has gone. Writing into the card happens at once, while saving to disk
 * is awaited, and the two can fail separately.
 */
#include "tile_board/views/board_card_editing.hpp"

#include <functional>

#include "model/model_context.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_insight_kind.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/board_cards.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_expansion.hpp"
#include "tile_board/views/board_alert.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "ui_kit/animation.hpp"

namespace rizi::tile_board {
namespace {

constexpr std::string_view kCardEditFailedText = "Couldn’t save this edit: ";
constexpr std::string_view kCardEditDelayedSaveFailedText =
    "Couldn’t save yet. Your edit is still here; press Done to retry. ";
constexpr std::string_view kCardEditDoneFailedText = "Couldn’t save. Your edit is still here; press Done to retry. ";
constexpr std::string_view kCardEditNotStoredText = "This card could not be stored.";

using card_library::InsightEditorState;

// The delayed save of card text. It holds what it needs, never the board, which may go first.
Task<void> delayedCardSave(Clock& clock, model::ModelContext* context, std::shared_ptr<InsightEditorState> editor) {
    try {
        // Cancelling during the rest ends the coroutine here by `CancelledError`, before it saves
        // or touches the editor.
        co_await clock.sleep(BoardCardEditing::kSaveDelay);
        auto saved = co_await model::saveAndFlush(*context);
        if (saved) {
            // Clears the message of an earlier failed attempt, now that the text is on disk.
            editor->saveError.reset();
        } else {
            editor->saveError = std::string(kCardEditDelayedSaveFailedText) + saved.error().description;
        }
        editor->changed();
    } catch (const CancelledError&) {
        // A newer change, "Done" or the board going took over; nothing to say.
    }
}

// "Done": write, save until settled, then `settled` (which closes the editor when the board is
// still there and still edits this card).
Task<void> commitCardEdit(std::shared_ptr<model::TranscriptionSession> session,
                          std::optional<card_library::EditedUpNextRecord> upNext, model::ModelContext* context,
                          std::shared_ptr<InsightEditorState> editor, std::function<void()> settled) {
    auto persisted = editor->persist(session, upNext, context);
    if (!persisted) {
        editor->saveError = std::string(kCardEditDoneFailedText) + persisted.error().description;
        // `commit` refuses to start while this flag is set, so a failure has to clear it or "Done"
        // could not be pressed again.
        editor->isSaving = false;
        editor->changed();
        co_return;
    }
    auto saved = co_await model::saveAndFlushUntilSettled(*context);
    if (!saved) {
        editor->saveError = std::string(kCardEditDoneFailedText) + saved.error().description;
        editor->isSaving = false;
        editor->changed();
        co_return;
    }
    // Closing the editor drops the board's pointer to it; the coroutine's own pointer keeps the
    // state alive for the two lines that follow.
    settled();
    editor->isSaving = false;
    editor->changed();
}

// Saves the board's last write of an edit when the board goes; the outcome is the store's to
// report.
Task<void> flushCardEdit(model::ModelContext* context) {
    (void)co_await model::saveAndFlush(*context);
}

}  // namespace

BoardCardEditing::BoardCardEditing(TileBoardHost& board, model::PreferencesStore& preferences, BoardAlert& alert)
    : board_(board), preferences_(preferences), alert_(alert) {}

void BoardCardEditing::begin(const std::string& tileID) {
    auto& state = board_.state();
    const auto& inputs = state.inputs();
    auto* context = inputs.context;
    // One editor at a time, and none while a tile is still expanding or collapsing. The transcript
    // tile has no card to edit.
    if (context == nullptr || editor_ || board_.expansion().isTransitioning() ||
        tileID == model::SessionTileLayout::transcriptID)
        return;
    const auto kind = model::sessionInsightKindFromRaw(tileID);
    std::optional<model::SessionInsightCard> card;
    // A session board looks up a built-in kind by that kind first and falls back to the tile's
    // card. A preparation board skips this step, since its cards come from the record and not from
    // the session.
    if (!inputs.upNext && kind) card = model::insightCard(*inputs.session, *kind);
    if (!card) card = boardCardForTile(state, tileID);
    if (!card) {
        // A preparation tile without its card has nothing to edit.
        if (inputs.upNext) return;
        const auto from =
            kind ? std::optional(templateForKind(state, preferences_, board_.animations().clock().now(), *kind))
                 : libraryTemplateForTile(state, preferences_, tileID);
        if (!from) return;
        auto made = model::SessionInsightCard::placeholder(*from);
        // The text of this card will come from the editor and no generation is started here, so it
        // is marked ready.
        made.state = model::InsightJobState::ready;
        auto envelope = inputs.session->insightEnvelope().value_or(model::SessionInsightEnvelope{});
        // The whole list is written back, so the new card is added to the existing ones; a session
        // without an envelope starts from an empty one.
        envelope.cards.push_back(made);
        if (!inputs.session->updateInsightEnvelope(static_cast<int>(envelope.version), envelope.cards)) {
            alert_.show(std::string(kCardEditNotStoredText));
            return;
        }
        if (auto saved = context->save(); !saved) {
            alert_.show(saved.error().description);
            return;
        }
        card = std::move(made);
    }
    // Reached for a new card only after it was written and saved. The editor is set before the
    // refresh, so that `editor()` already returns it when the board redraws.
    editor_ = std::make_shared<InsightEditorState>(*card, tileID);
    board_.refresh();
    // The card opens over the grid for editing.
    if (!state.expandedID) board_.expand(tileID);
}

void BoardCardEditing::save() {
    auto& state = board_.state();
    auto* context = state.inputs().context;
    if (!editor_ || context == nullptr) return;
    auto persisted = editor_->persist(state.inputs().session, editedRecord(state), context);
    if (!persisted) {
        editor_->saveError = std::string(kCardEditFailedText) + persisted.error().description;
        editor_->changed();
        return;
    }
    // Each change restarts the wait. With changes at 0 and 400 ms, the first timer is dropped and
    // the save starts at about 1000 ms. A failed write returns above and leaves an earlier timer
    // running.
    saveTask_.cancel();
    auto& animations = board_.animations();
    saveTask_ = spawn(animations.executor(), delayedCardSave(animations.clock(), context, editor_));
}

void BoardCardEditing::commit() {
    auto& state = board_.state();
    auto* context = state.inputs().context;
    const auto editor = editor_;
    if (!editor || context == nullptr || editor->isSaving) return;
    saveTask_.cancel();
    // Set before the coroutine is spawned, so a second "Done" is turned away from this moment on.
    editor->isSaving = true;
    editor->changed();
    // The board may go while the save runs, so `this` is touched only after `alive()` confirms it
    // is still there.
    auto settled = [this, alive = lifetime_.watch(), editor] {
        if (alive()) close(editor);
    };
    (void)spawn(board_.animations().executor(),
                commitCardEdit(state.inputs().session, editedRecord(state), context, editor, settled));
}

void BoardCardEditing::close(const std::shared_ptr<InsightEditorState>& editor) {
    // A save that finishes late must not close an editor that has since been opened for another
    // card.
    if (!editor_ || editor_->id != editor->id) return;
    editor_.reset();
    board_.refresh();
    board_.collapse();
}

void BoardCardEditing::flushOnDisappear() {
    if (!editor_) return;
    saveTask_.cancel();
    auto& state = board_.state();
    auto* context = state.inputs().context;
    auto persisted = editor_->persist(state.inputs().session, editedRecord(state), context);
    if (!persisted) {
        editor_->saveError = persisted.error().description;
        editor_->changed();
        return;
    }
    // The coroutine gets the context alone, as this object and its editor may be gone before the
    // save ends.
    if (context != nullptr) (void)spawn(board_.animations().executor(), flushCardEdit(context));
}

void BoardCardEditing::receiveStoredContent() {
    if (!editor_) return;
    std::vector<model::SessionInsightCard> cards;
    const auto& inputs = board_.state().inputs();
    if (const auto& upNext = inputs.upNext) {
        if (auto record = upNext->record()) cards = std::move(record->cards);
    } else if (auto envelope = inputs.session->insightEnvelope()) {
        cards = std::move(envelope->cards);
    }
    // Stays empty when the edited card is no longer in the list, and the editor is told that too.
    // Cards are matched by id, not by tile.
    std::optional<model::InsightContent> stored;
    for (auto& card : cards) {
        if (card.id == editor_->id) {
            stored = std::move(card.content);
            break;
        }
    }
    editor_->receiveStoredContent(stored);
}

}  // namespace rizi::tile_board
