/*
 * Derives what a tile board shows and permits from its inputs, the stored layout texts and a few
 * transient fields. The mode comes first: it selects the storage keys, and through them the texts
 * that currentLayout turns into a layout. Whether the board records then decides how a session's
 * layout is built, whether the pill appears and whether tiles may move. Reading is kept apart from
 * writing, so a layout made up from defaults stays unsaved until one of the store methods is
 * called.
 */
#include "tile_board/tile_board_state.hpp"

#include <algorithm>

#include "base/contracts.hpp"
#include "base/unicode.hpp"
#include "card_library/card_library.hpp"
#include "card_library/card_loading.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "model/up_next_default_layout.hpp"
#include "tile_board/session_tile_content.hpp"

namespace rizi::tile_board {
std::string cardLibraryKey(std::optional<std::string_view> account) {
    return card_library::cardLibraryKey(account);
}

TileBoardState::TileBoardState(Inputs inputs, model::PreferencesStore& preferences, const Clock& clock)
    : inputs_(std::move(inputs)), preferences_(preferences), clock_(clock), retentionCheckDate_(clock.now()) {
    // The owner, the keys and the coordinate space name dereference the session unchecked,
    // whatever the mode.
    RIZI_EXPECTS(inputs_.session != nullptr);
    // mode() asks for the up-next source first, so with both set the editor flag would silently be
    // ignored.
    RIZI_EXPECTS(!(inputs_.upNext && inputs_.isLayoutPreview));
}

TileBoardMode TileBoardState::mode() const {
    if (inputs_.upNext) return TileBoardMode::upNext;
    if (inputs_.isLayoutPreview) return TileBoardMode::layoutEditor;
    return TileBoardMode::session;
}

std::optional<std::string> TileBoardState::owner() const {
    return inputs_.session->ownerUserID();
}

std::string TileBoardState::layoutStorageKey() const {
    switch (mode()) {
        case TileBoardMode::upNext:
            return inputs_.upNext->layoutKey();
        case TileBoardMode::layoutEditor:
            return model::SessionTileLayout::defaultStorageKey(owner());
        case TileBoardMode::session:
            break;
    }
    return model::SessionTileLayout::sessionStorageKey(inputs_.session->id(), owner());
}

// In the editor this equals layoutStorageKey, so storeLayout and storeDefaultLayout write the same
// text there.
std::string TileBoardState::defaultLayoutKey() const {
    if (mode() == TileBoardMode::upNext) return model::upNextDefaultsKey(owner());
    return model::SessionTileLayout::defaultStorageKey(owner());
}

std::string TileBoardState::transcriptRetentionKey() const {
    return model::defaultsKey(owner());
}

std::string TileBoardState::cardLibraryKey() const {
    return tile_board::cardLibraryKey(owner());
}

std::string TileBoardState::savedLayoutData() const {
    // Nothing stored and an empty stored text look alike to the callers, which test only for
    // empty.
    return preferences_.stringForKey(layoutStorageKey()).value_or(std::string());
}

std::string TileBoardState::defaultLayoutData() const {
    return preferences_.stringForKey(defaultLayoutKey()).value_or(std::string());
}

model::TranscriptRetentionPolicy TileBoardState::defaultTranscriptRetention() const {
    return model::accountDefault(owner(), preferences_);
}

std::string TileBoardState::libraryData() const {
    return preferences_.stringForKey(cardLibraryKey()).value_or(std::string());
}

bool TileBoardState::isTranscriptAvailable() const {
    if (mode() == TileBoardMode::upNext) return false;
    // A clock set back must not bring back a transcript that was judged gone.
    return inputs_.session->isTranscriptAvailable(std::max(clock_.now(), retentionCheckDate_));
}

bool TileBoardState::isRecordingBoard() const {
    if (mode() != TileBoardMode::session) return false;
    const auto& session = *inputs_.session;
    // An unavailable transcript ends the recording board even while the session is active.
    return isTranscriptAvailable() && session.isActive() && !isStoppingRecording_ &&
           session.transcriptProcessingState() != model::TranscriptProcessingState::postSession;
}

model::SessionTileLayout TileBoardState::currentLayout() {
    const auto saved = savedLayoutData();
    const auto defaults = defaultLayoutData();
    // The account default steps in only when the board's own text is empty. A preparation board
    // leaves here, before the card and cache paths that serve session layouts.
    if (mode() == TileBoardMode::upNext) return model::upNextDefaultLayout(saved.empty() ? defaults : saved);
    // An imported session's cards have no template in the account default; until its own
    // layout is stored its board is made of those cards.
    if (saved.empty() && mode() == TileBoardMode::session && !isRecordingBoard()) {
        // The account default serves here only to tint the cards. Without a layout of shared cards
        // the code falls through to the cache, which gets both texts.
        const auto accountDefault = model::SessionTileLayout::decode(defaults);
        if (auto shared = sharedCardsLayout(inputs_.session->insightEnvelope(), [&](const auto& snapshot) {
                return card_library::cardTint(accountDefault, snapshot);
            }))
            return *shared;
    }
    return layoutCache_.layout(saved, defaults, isRecordingBoard());
}

model::SessionTileLayout TileBoardState::displayedLayout() {
    if (editingLayout) return *editingLayout;
    return currentLayout();
}

model::SessionTileLayout TileBoardState::accountDefaultLayout() const {
    if (mode() == TileBoardMode::upNext) return model::upNextDefaultLayout(defaultLayoutData());
    return model::SessionTileLayout::decode(defaultLayoutData());
}

bool TileBoardState::showsTranscriptPill() {
    if (mode() == TileBoardMode::upNext || isRecordingBoard()) return false;
    // A mark in deletedTileIDs hides the pill in the editor too, before availability is looked at.
    if (displayedLayout().deletedTileIDs.contains(std::string(model::SessionTileLayout::transcriptID))) return false;
    return mode() == TileBoardMode::layoutEditor || isTranscriptAvailable() || transcriptDeletionStartedAt.has_value();
}

bool TileBoardState::transcriptFillsBoard() const {
    if (mode() == TileBoardMode::layoutEditor) return false;
    return isRecordingBoard() || expandedID == model::SessionTileLayout::transcriptID;
}

bool TileBoardState::canArrange() const {
    if (mode() == TileBoardMode::upNext) return true;
    // isRecordingBoard turns false as soon as stopping is reported, so stopping is tested on its
    // own; otherwise tiles could move while the recording is being finished.
    return !isRecordingBoard() && !isStoppingRecording_ &&
           !card_library::sessionTranscriptIsFinishing(*inputs_.session);
}

std::string TileBoardState::coordinateSpaceName() const {
    return "session-tiles-" + inputs_.session->id().toString();
}

Result<void, json::JsonError> TileBoardState::storeLayout(const model::SessionTileLayout& layout) {
    return layout.store(preferences_, layoutStorageKey());
}

Result<void, json::JsonError> TileBoardState::storeDefaultLayout(const model::SessionTileLayout& layout) {
    return layout.store(preferences_, defaultLayoutKey());
}

bool TileBoardState::storeInitialLayout() {
    if (mode() == TileBoardMode::layoutEditor || inputs_.session->isActive() || isStoppingRecording_) return false;
    // A text already there is left alone, so calling this repeatedly does not overwrite a user's
    // arrangement.
    if (!savedLayoutData().empty()) return false;
    // The session is inactive by now, so currentLayout cannot return the recording layout and that
    // temporary arrangement does not get stored.
    return storeLayout(currentLayout()).hasValue();
}

}  // namespace rizi::tile_board
