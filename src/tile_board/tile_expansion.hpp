#pragma once

// Expanding a tile over the whole grid for reading and sending it back, without drawing. Each
// expansion or return is a swap in three phases: the tile's header and content fade out
// (0.08 s, ease-out), the tile's frame moves between its grid place and the whole grid while the
// other tiles fade (0.32 s, the board's cubic curve), and the header and content fade back in
// (0.12 s, ease-in). Each swap has its own token; a swap whose token is no longer current (a
// reset, another board) does nothing more. With Reduce Motion the change applies at once and no
// swap runs. The board's widget asks `frame` for the values to draw at a given instant.

#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/uuid.hpp"

namespace rizi::tile_board {

class TileBoardState;

enum class TileExpansionPhase { grid, hiding, resizing, revealing, expanded };

struct TileExpansionTiming {
    static constexpr double kHide = 0.08;
    static constexpr double kResize = 0.32;
    static constexpr double kReveal = 0.12;
};

// What to draw at one instant.
struct TileExpansionFrame {
    TileExpansionPhase phase = TileExpansionPhase::grid;
    // The tile that moves between its grid frame and the whole grid (the expanded one, or the
    // one going back); none in the grid state.
    std::optional<std::string> movingID;
    // 0 at its grid frame, 1 over the whole grid.
    double expansion = 0;
    // Opacity of the moving tile's header row and content (0 while hidden for the swap).
    double contentOpacity = 1;
    // Opacity of every other tile and of the pill when the pill is not the moving tile.
    double othersOpacity = 1;
};

class TileExpansion final {
public:
    explicit TileExpansion(TileBoardState& state) : state_(state) {}

    // Starts expanding a tile ("transcript" for the pill). Nothing (false) while the board is
    // busy, in the layout preview for a card, during a drag or resize, while a tile is expanded
    // or while a swap runs. True when it started: the caller plays the feedback.
    bool expandTile(const std::string& id, ContinuousInstant now, bool reduceMotion);
    // Sends the expanded tile back; nothing while a card editor is open, while a swap runs or
    // when nothing is expanded. True when it started.
    bool collapseExpandedTile(ContinuousInstant now, bool reduceMotion, bool editorOpen = false);
    // Applies the phase ends due by `now`. True while a swap still runs afterwards.
    bool advance(ContinuousInstant now);
    // Back to the grid at once (a reset): no swap continues.
    void reset();

    [[nodiscard]] TileExpansionFrame frame(ContinuousInstant now) const;
    [[nodiscard]] TileExpansionPhase phase(ContinuousInstant now) const { return frame(now).phase; }

    [[nodiscard]] const std::optional<Uuid>& expansionTransitionID() const { return transitionID_; }
    [[nodiscard]] const std::optional<std::string>& hiddenContentID() const { return hiddenContentID_; }
    // The tile drawn in front of the others.
    [[nodiscard]] const std::optional<std::string>& frontID() const { return frontID_; }
    // While a swap runs the grid takes no clicks.
    [[nodiscard]] bool isTransitioning() const { return transitionID_.has_value(); }

private:
    void setExpandedTile(std::optional<std::string> next, std::string hidden, ContinuousInstant now, bool reduceMotion);

    TileBoardState& state_;
    std::optional<Uuid> transitionID_;
    std::optional<std::string> hiddenContentID_;
    std::optional<std::string> frontID_;
    // The swap in flight: where it goes and since when.
    std::optional<std::string> target_;
    std::string movingID_;
    ContinuousInstant start_{};
    int completedPhases_ = 0;
};

}  // namespace rizi::tile_board
