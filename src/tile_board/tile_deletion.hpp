#pragma once

// Taking a card off the board and shredding the session's transcript, without drawing.
//
// A card deletion changes only the board's layout (the card itself stays with the session), so
// it can be taken back: `CardDeletion` is the step the board keeps in its undo history under
// "Delete Card". Other edits may be stored between a deletion and its undo (a move, a resize, an
// added card); the undo then puts the card back into the layout as it is now instead of writing
// the older layout over those edits, and a redo takes it out again. Only when nothing was
// stored in between does a step give back exactly the layout it replaced.
//
// The transcript's shred deletes the session's transcript for good through the session store;
// it is not undone and asks for nothing.
//
// Everything here runs on the main thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/lifetime.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "model/data_store.hpp"
#include "model/session_tile_layout.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_grid.hpp"

namespace rizi::tile_board {

// A tile in its deletion animation: the tile as it stood on the grid, whether it filled the
// grid (it was the expanded one) and when its deletion began.
struct DeletingTile {
    model::SessionTileLayout::Tile tile;
    bool wasExpanded = false;
    ContinuousInstant startedAt;
};

// How long a deleted tile's entry stays after its poof is first drawn, in seconds.
inline constexpr double kDeletingTileLifetime = 0.42;

// The deleted tile's own motion at `elapsed` seconds since its deletion: it swells a little,
// then shrinks, and fades out from 40 to 140 ms. Under Reduce Motion it only fades and shows
// no particles.
struct DeletedTileMotion {
    double scale = 1;
    double opacity = 1;
    bool showsParticles = true;
};
[[nodiscard]] DeletedTileMotion deletedTileMotion(double elapsed, bool reduceMotion);

// Where a deleted tile's poof plays in the grid canvas: the whole canvas for a tile that was
// expanded, else its own grid frame. Nothing when a tile of the same id is displayed again.
[[nodiscard]] std::optional<GridRect> deletedTileFrame(const DeletingTile& deleting,
                                                       const model::SessionTileLayout& displayed, double canvasWidth,
                                                       double canvasHeight);

// Drops every entry of the tile `id`.
void removeDeletingTile(std::vector<DeletingTile>& deleting, std::string_view id);

class CardDeletion;

// The card tile `id` leaves the board: nothing while the board is busy or when no tile of the
// current layout has this id. Otherwise the drag's proposal is dropped, an expanded card goes
// back at once, the layout without the tile (its id recorded as deleted) is stored through the
// board's one write path and the tile joins `deleting`, replacing an earlier entry of its id.
// The answer is the step for the undo history; nothing when nothing was stored (also when the
// new layout cannot be written: then the old stays and no animation starts).
[[nodiscard]] std::optional<CardDeletion> deleteCardTile(TileBoardState& board, std::vector<DeletingTile>& deleting,
                                                         std::string_view id, ContinuousInstant now);

// One card deletion in the board's undo history. It keeps no reference to the board: each step
// is handed the board it works on.
class CardDeletion final {
public:
    static constexpr std::string_view actionName = "Delete Card";

    [[nodiscard]] const std::string& tileID() const { return tile_.id; }
    // The tile as it stood when it was deleted.
    [[nodiscard]] const model::SessionTileLayout::Tile& tile() const { return tile_; }

    // Puts the card back. When the stored layout is still the one the deletion (or the last
    // redo) wrote, the layout before it is stored again; otherwise the tile is added to the
    // current layout at its old place when those cells are free, else as one block in the
    // first free cell. True when something was stored; false when the card is on the board
    // already or no cell is free (the layout stays). A layout that cannot be written stays
    // unwritten and the failure is returned.
    Result<bool, json::JsonError> undo(TileBoardState& board);
    // Takes the card off again: the layout before the undo when nothing was stored since, else
    // the current layout without the card. False when the card is not on the board.
    Result<bool, json::JsonError> redo(TileBoardState& board);

private:
    friend std::optional<CardDeletion> deleteCardTile(TileBoardState&, std::vector<DeletingTile>&, std::string_view,
                                                      ContinuousInstant);
    CardDeletion(model::SessionTileLayout::Tile tile, std::size_t index) : tile_(std::move(tile)), index_(index) {}

    // Stores `layout` as the step's result, remembering what it replaced.
    Result<bool, json::JsonError> store(TileBoardState& board, const model::SessionTileLayout& layout);
    // The layout the step before wrote, when it is still what is stored.
    [[nodiscard]] std::optional<model::SessionTileLayout> untouchedBefore(const TileBoardState& board) const;

    model::SessionTileLayout::Tile tile_;
    std::size_t index_ = 0;  // its place in the tile list
    model::SessionTileLayout before_;
    std::optional<std::string> written_;  // the text the last step stored; none when it stored nothing
};

// What became of a request to delete the transcript.
enum class TranscriptDeletion {
    shredded,  // the transcript is gone, or in the layout editor only its animation plays
    unchanged  // no model context, an active session, or nothing left to shred
};

// Shreds the session's transcript through the session store, which saves. On success the
// expanded transcript goes back at once and `transcriptDeletionStartedAt` is set, which starts
// the pill's poof. In the layout editor only that happens and nothing is deleted. A failed shred
// or save is returned as it is and leaves the board as it was. The shred may outlast the board:
// once `boardAlive` says it is gone, the board is not touched again.
[[nodiscard]] Task<Result<TranscriptDeletion, model::StoreError>> deleteTranscript(TileBoardState& board, Clock& clock,
                                                                                   LifetimeWatch boardAlive);

}  // namespace rizi::tile_board
