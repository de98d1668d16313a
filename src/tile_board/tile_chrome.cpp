/*
 * Answers what a tile's header offers and carries out a change of the retention period.
 * tileChromeInputs condenses the board into plain facts, and the help text, cursor, buttons and
 * menu are computed from those facts and what the caller says about the tile. Transcript, built-in
 * and other card tiles are told apart by their id. The keyboard move leaves the given layout as it
 * is and returns a proposal for the caller to store. Only changeTranscriptRetention has lasting
 * effects, either on the account default or through the session manager.
 */
#include "tile_board/tile_chrome.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/session_manager.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/session_tile_content.hpp"

namespace rizi::tile_board {
namespace {

constexpr double kTileChromeSecondsPerDay = 86'400;
constexpr double kTileChromeSecondsPerHour = 3'600;

bool tileChromeIsTranscript(std::string_view tileID) {
    return tileID == model::SessionTileLayout::transcriptID;
}

// A tile is built in when its id parses as the raw name of an insight kind, so a card whose id
// equals such a name is treated as built in.
bool tileChromeIsBuiltIn(std::string_view tileID) {
    return model::sessionInsightKindFromRaw(tileID).has_value();
}

}  // namespace

TileChromeInputs tileChromeInputs(const TileBoardState& state, bool editingCardText) {
    const auto& session = *state.inputs().session;
    TileChromeInputs inputs;
    inputs.mode = state.mode();
    inputs.canArrange = state.canArrange();
    inputs.isRecordingBoard = state.isRecordingBoard();
    inputs.anyTileExpanded = state.expandedID.has_value();
    inputs.hasModelContext = state.inputs().context != nullptr;
    inputs.sessionIsActive = session.isActive();
    inputs.editingCardText = editingCardText;
    // In the editor the session is only a sample, so the period shown is the account default that
    // a change there would write.
    inputs.currentRetention = inputs.mode == TileBoardMode::layoutEditor ? state.defaultTranscriptRetention()
                                                                         : session.transcriptRetentionPolicy();
    return inputs;
}

// The first match wins: a recording board with an expanded tile still says "Live transcript".
std::string tileHeaderHelpText(const TileChromeInputs& inputs) {
    if (inputs.mode == TileBoardMode::layoutEditor) return "Drag to arrange the default session layout.";
    if (inputs.isRecordingBoard) return "Live transcript";
    if (inputs.anyTileExpanded) return "Click outside the tile to return to the grid.";
    return "Drag to move to another grid block; click to expand.";
}

bool tileHeaderShowsHandCursor(const TileChromeInputs& inputs) {
    return inputs.canArrange && !inputs.anyTileExpanded;
}

TileAccessory tileAccessory(const TileChromeInputs& inputs, std::string_view tileID) {
    TileAccessory accessory;
    const bool transcript = tileChromeIsTranscript(tileID);
    // The transcript keeps its options menu on a busy board, since its retention period can be
    // changed there; other tiles offer nothing then.
    if (!inputs.canArrange && !transcript) return accessory;
    const bool preparation = inputs.mode == TileBoardMode::upNext;
    const bool builtIn = tileChromeIsBuiltIn(tileID);
    // At most one copy button results. A built-in tile on a session board that can be arranged
    // gets this one, the same tile on a preparation board gets the card button.
    accessory.builtInCopyButton = !preparation && inputs.canArrange && builtIn;
    accessory.cardCopyButton = !transcript && (preparation || (inputs.canArrange && !builtIn));
    accessory.optionsMenu = true;
    accessory.optionsMenuEnabled = !inputs.editingCardText;
    return accessory;
}

std::string_view layoutEditorSampleText(model::SessionInsightKind kind) {
    switch (kind) {
        case model::SessionInsightKind::clinicalNote:
            return "The client described difficulty finding time to pause during the week. The therapist explored a "
                   "brief daily check-in, and the client expressed interest in trying it. The plan is to practice a "
                   "daily check-in and discuss the experience next session.";
        case model::SessionInsightKind::summary:
            return "The client reflected on their week and identified a small goal to practice before the next "
                   "session.\n\nThe session focused on finding time for a brief daily check-in.";
        case model::SessionInsightKind::actionItems:
            break;
    }
    return "\u2022 Make time for a short daily check-in.\n\u2022 Reflect on the experience at the next session.";
}

std::string builtInCardCopyText(TileBoardMode mode, const std::optional<model::SessionInsightEnvelope>& envelope,
                                model::SessionInsightKind kind) {
    if (mode == TileBoardMode::layoutEditor) return std::string(layoutEditorSampleText(kind));
    return cardCopyText(cardForTile(envelope, model::rawValue(kind)));
}

std::string cardCopyText(const std::optional<model::SessionInsightCard>& card) {
    if (!card || !card->content) return {};
    return card->content->plainText();
}

TileOptionsMenu tileOptionsMenu(const TileChromeInputs& inputs, std::string_view tileID, std::string_view title,
                                bool hasLibraryTemplate) {
    using ItemKind = TileOptionsMenu::ItemKind;
    TileOptionsMenu menu;
    menu.accessibleLabel = std::string(title) + " options";
    const bool transcript = tileChromeIsTranscript(tileID);
    const bool editor = inputs.mode == TileBoardMode::layoutEditor;
    if (transcript) {
        menu.helpText = "Delete after: " + std::string(model::label(inputs.currentRetention)) +
                        ". Changes apply to this transcript and future sessions.";
        // The picker is filled in before the return for a busy board, so the period stays
        // selectable while recording. Outside the editor it needs a model context, without which
        // changeTranscriptRetention does nothing.
        menu.retention = TileOptionsMenu::RetentionPicker{inputs.currentRetention, editor || inputs.hasModelContext};
    } else {
        menu.helpText = menu.accessibleLabel;
    }
    if (!inputs.canArrange) return menu;
    if (transcript) {
        // Deleting in the editor removes nothing real, so neither the context nor an active
        // session matters there.
        const bool enabled = editor || (inputs.hasModelContext && !inputs.sessionIsActive);
        menu.items.push_back({ItemKind::deleteTranscript, "Delete transcript", true, enabled});
        return menu;
    }
    const bool builtInEditor = inputs.mode != TileBoardMode::upNext && tileChromeIsBuiltIn(tileID);
    // Outside a preparation board a built-in card can be edited without a library template;
    // otherwise one must have been found.
    if (builtInEditor || hasLibraryTemplate)
        menu.items.push_back({ItemKind::editComponent, "Edit Component", false, true});
    menu.items.push_back({ItemKind::deleteTile, "Delete", true, true});
    return menu;
}

// Column and row are clamped separately, so a diagonal move against one edge still slides along
// it. A tile at column 0 with dx -1 stays at 0, and a dx of 5 counts as 1. The upper limit is the
// grid size less the span, which keeps the tile's far edge inside as well.
std::optional<model::SessionTileLayout> movingTileOneBlock(const model::SessionTileLayout& layout, std::string_view id,
                                                           int dx, int dy) {
    const auto found =
        std::find_if(layout.tiles.begin(), layout.tiles.end(), [&](const auto& tile) { return tile.id == id; });
    if (found == layout.tiles.end()) return std::nullopt;
    auto proposal = *found;
    // Spans come range-checked from the decoder; the clamp keeps the tile on the grid.
    proposal.column = std::min(model::SessionTileLayout::columnCount - proposal.columnSpan,
                               std::max<std::int64_t>(0, proposal.column + std::clamp(dx, -1, 1)));
    proposal.row = std::min(model::SessionTileLayout::rowCount - proposal.rowSpan,
                            std::max<std::int64_t>(0, proposal.row + std::clamp(dy, -1, 1)));
    return layout.placingTile(proposal);
}

std::optional<std::string> retentionCountdownText(double secondsLeft) {
    if (!std::isfinite(secondsLeft) || secondsLeft <= 0) return std::nullopt;
    // The unit changes at exactly one day: 86,400 seconds give 1 day, 86,399 give ceil(23.9997) =
    // 24 hours, 90,000 give 2 days, and a single second still gives 1 hour.
    const bool days = secondsLeft >= kTileChromeSecondsPerDay;
    const double count = std::ceil(secondsLeft / (days ? kTileChromeSecondsPerDay : kTileChromeSecondsPerHour));
    const char* unit = days ? (count == 1 ? "day" : "days") : (count == 1 ? "hour" : "hours");
    // Plain digits, also for a deadline absurdly far away.
    char digits[400];
    // The largest finite double has 309 digits before the point, so 400 characters hold the number
    // and its terminator without truncation.
    std::snprintf(digits, sizeof digits, "%.0f", count);
    return "Deleting in " + std::string(digits) + " " + unit;
}

std::optional<std::string> retentionCountdown(const TileBoardState& state, Date date) {
    if (state.mode() == TileBoardMode::layoutEditor)
        return retentionCountdownText(model::durationSeconds(state.defaultTranscriptRetention()));
    const auto deadline = state.inputs().session->transcriptRetentionDeadline();
    // A missing deadline is passed on as zero, which yields no countdown, just like a deadline
    // already reached.
    return retentionCountdownText(deadline ? deadline->secondsSince(date) : 0);
}

// Runs as a coroutine: the shared session stays alive across the wait, while context, preferences
// and clock are only referred to and must outlive the task.
Task<Result<RetentionChange, model::StoreError>> changeTranscriptRetention(
    TileBoardMode mode, std::shared_ptr<model::TranscriptionSession> session, model::ModelContext* context,
    model::PreferencesStore& preferences, Clock& clock, model::TranscriptRetentionPolicy policy) {
    if (mode == TileBoardMode::layoutEditor) {
        const auto owner = session->ownerUserID();
        model::storeAccountDefault(policy, owner ? std::optional<std::string_view>(*owner) : std::nullopt, preferences);
        co_return RetentionChange::storedAsDefault;
    }
    // A preparation board shows no transcript, so it has no period to change.
    if (context == nullptr || mode == TileBoardMode::upNext) co_return RetentionChange::nothing;
    auto changed = co_await model::SessionManager::setTranscriptRetentionPolicy(policy, std::move(session), *context,
                                                                                clock.now(), clock, preferences);
    // The store's error is handed on, so the caller can tell a failed change from a board that had
    // nothing to change.
    if (!changed) co_return fail(std::move(changed).error());
    co_return RetentionChange::applied;
}

}  // namespace rizi::tile_board
