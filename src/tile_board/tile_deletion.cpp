/*
 * Deletes cards and the transcript from a board, makes card deletions undoable and computes how a
 * deleted tile fades out. deleteCardTile stores the reduced layout first, then lists the tile as
 * fading and returns a CardDeletion step. A successful store in that step remembers the layout
 * before it and the text it wrote, so undo and redo are a plain swap while that text is still the
 * stored one. After other edits they work the card into or out of the current layout instead. The
 * transcript goes through the session manager and has no undo step.
 */
#include "tile_board/tile_deletion.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/session_manager.hpp"

namespace rizi::tile_board {
namespace {

std::optional<std::size_t> tileDeletionIndexOf(const model::SessionTileLayout& layout, std::string_view id) {
    const auto found =
        std::find_if(layout.tiles.begin(), layout.tiles.end(), [&](const auto& tile) { return tile.id == id; });
    if (found == layout.tiles.end()) return std::nullopt;
    return static_cast<std::size_t>(found - layout.tiles.begin());
}

// An expanded transcript goes back at once, then the pill's poof starts.
void tileDeletionMarkTranscriptDeleted(TileBoardState& board, Date now) {
    board.expandedID.reset();
    board.transcriptDeletionStartedAt = now;
}

}  // namespace

// Swell and shrink meet at 1.075: at 0.055 the sine reaches 1, and from there the scale falls in a
// line to 0.86 at 0.14. Opacity stays 1 until 0.04, is 0.5 at 0.09 and 0 at 0.14, so both end
// together.
DeletedTileMotion deletedTileMotion(double elapsed, bool reduceMotion) {
    constexpr double kSwell = 0.055;
    constexpr double kShrink = 0.085;
    constexpr double kFadeDelay = 0.04;
    constexpr double kFade = 0.1;
    // A time that is not finite counts as the start, so neither scale nor opacity can become NaN.
    const double t = std::isfinite(elapsed) ? elapsed : 0;
    DeletedTileMotion motion;
    motion.showsParticles = !reduceMotion;
    motion.opacity = std::max(0.0, 1 - std::max(0.0, t - kFadeDelay) / kFade);
    if (reduceMotion || t < 0) {
        motion.scale = 1;
    } else if (t < kSwell) {
        motion.scale = 1 + 0.075 * std::sin((t / kSwell) * std::numbers::pi / 2);
    } else {
        motion.scale = std::max(1.075 - 0.215 * (t - kSwell) / kShrink, 0.86);
    }
    return motion;
}

std::optional<GridRect> deletedTileFrame(const DeletingTile& deleting, const model::SessionTileLayout& displayed,
                                         double canvasWidth, double canvasHeight) {
    // After an undo the tile is on the board again and the poof would cover it.
    if (tileDeletionIndexOf(displayed, deleting.tile.id)) return std::nullopt;
    if (deleting.wasExpanded) {
        return GridRect{0, 0, std::isfinite(canvasWidth) ? std::max(canvasWidth, 0.0) : 0,
                        std::isfinite(canvasHeight) ? std::max(canvasHeight, 0.0) : 0};
    }
    const std::vector<model::SessionTileLayout::Tile> one{deleting.tile};
    return tileFrames(one, canvasWidth, canvasHeight).at(deleting.tile.id);
}

void removeDeletingTile(std::vector<DeletingTile>& deleting, std::string_view id) {
    std::erase_if(deleting, [&](const DeletingTile& entry) { return entry.tile.id == id; });
}

std::optional<model::SessionTileLayout> CardDeletion::untouchedBefore(const TileBoardState& board) const {
    // An unchanged text shows that the stored layout is still the one this step wrote, so going
    // back to before_ loses no other edit.
    if (written_ && board.savedLayoutData() == *written_) return before_;
    return std::nullopt;
}

Result<bool, json::JsonError> CardDeletion::store(TileBoardState& board, const model::SessionTileLayout& layout) {
    auto before = board.currentLayout();
    auto text = layout.encode();
    if (!text) return fail(std::move(text).error());
    if (auto stored = board.storeLayout(layout); !stored) return fail(std::move(stored).error());
    // Both members change only after encoding and storing have succeeded, so a failed attempt
    // leaves the previous pair usable. The old layout was read ahead of storeLayout because
    // currentLayout would afterwards give the new one.
    before_ = std::move(before);
    written_ = std::move(*text);
    return true;
}

Result<bool, json::JsonError> CardDeletion::undo(TileBoardState& board) {
    // store makes the layout being replaced the new before_, so a following redo can swap back the
    // same way.
    if (auto before = untouchedBefore(board)) return store(board, *before);
    // Edits were stored since: the card goes back into the layout as it is now.
    written_.reset();
    const auto current = board.currentLayout();
    if (tileDeletionIndexOf(current, tile_.id)) return false;
    auto restored = current;
    restored.deletedTileIDs.erase(tile_.id);
    // Other edits may have shortened the list: a card once at index 4 goes to the end of a list of
    // two.
    restored.tiles.insert(restored.tiles.begin() + static_cast<std::ptrdiff_t>(std::min(index_, restored.tiles.size())),
                          tile_);
    if (!restored.isValid()) {
        // The card's old cells may be taken by now. Free cells are sought in current, since
        // restored already holds the card that does not fit.
        const auto free = model::SessionTileLayout::freeCells(current.tiles);
        if (free.empty()) return false;
        auto added = current.addingTile(tile_.id, free.front());
        if (!added) return false;
        restored = std::move(*added);
    }
    return store(board, restored);
}

Result<bool, json::JsonError> CardDeletion::redo(TileBoardState& board) {
    if (auto before = untouchedBefore(board)) return store(board, *before);
    written_.reset();
    const auto current = board.currentLayout();
    const auto index = tileDeletionIndexOf(current, tile_.id);
    // A card already gone leaves nothing to remove, so false is returned and nothing is stored.
    if (!index) return false;
    // The tile may have moved since the undo; a later undo puts it back where it is now.
    tile_ = current.tiles[*index];
    index_ = *index;
    return store(board, current.removingTile(tile_.id));
}

std::optional<CardDeletion> deleteCardTile(TileBoardState& board, std::vector<DeletingTile>& deleting,
                                           std::string_view id, ContinuousInstant now) {
    if (!board.canArrange()) return std::nullopt;
    // The stored layout as shown, never a drag's proposal.
    const auto current = board.currentLayout();
    const auto index = tileDeletionIndexOf(current, id);
    if (!index) return std::nullopt;
    const auto& tile = current.tiles[*index];
    const bool wasExpanded = board.expandedID == id;

    // displayedLayout prefers a drag's proposal, which may still hold the card, so it is dropped.
    // It stays dropped if the store fails.
    board.editingLayout.reset();
    CardDeletion step(tile, *index);
    if (!step.store(board, current.removingTile(id))) return std::nullopt;
    if (wasExpanded) board.expandedID.reset();  // back at once, without the expansion's phases
    // Deleting the same card again after an undo replaces its entry, so the motion starts over and
    // the id is listed once.
    removeDeletingTile(deleting, id);
    deleting.push_back(DeletingTile{tile, wasExpanded, now});
    return step;
}

Task<Result<TranscriptDeletion, model::StoreError>> deleteTranscript(TileBoardState& board, Clock& clock,
                                                                     LifetimeWatch boardAlive) {
    switch (board.mode()) {
        case TileBoardMode::layoutEditor:
            // The sample pill only plays its animation; nothing is deleted.
            tileDeletionMarkTranscriptDeleted(board, clock.now());
            co_return TranscriptDeletion::shredded;
        case TileBoardMode::upNext:
            // A preparation board has no transcript; its session is only where it came from.
            co_return TranscriptDeletion::unchanged;
        case TileBoardMode::session:
            break;
    }
    auto* context = board.inputs().context;
    if (context == nullptr) co_return TranscriptDeletion::unchanged;
    const auto now = clock.now();
    // Session and context are taken from the board before the wait, as the board may be gone when
    // it ends.
    auto session = board.inputs().session;
    auto shredded = co_await model::SessionManager::shredTranscript(std::move(session), *context, now, clock);
    if (!shredded) co_return fail(std::move(shredded).error());
    if (!*shredded) co_return TranscriptDeletion::unchanged;
    // After the wait the board may be touched only if boardAlive still confirms it. The clock is
    // read again so that the animation starts when shredding is done, not when it began.
    if (boardAlive()) tileDeletionMarkTranscriptDeleted(board, clock.now());
    co_return TranscriptDeletion::shredded;
}

}  // namespace rizi::tile_board
