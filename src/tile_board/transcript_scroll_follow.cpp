/*
 * Decides from reported geometry and scroll phases when a view should jump to the newest line.
 * geometryChanged updates the flags and answers from them; the other methods set flags it reads
 * next.
 */
#include "tile_board/transcript_scroll_follow.hpp"

namespace rizi::tile_board {

bool TranscriptScrollFollow::geometryChanged(const TranscriptScrollGeometry& old, const TranscriptScrollGeometry& now,
                                             bool recording, bool searching) {
    if (!recording || searching) return false;
    const bool atBottom = now.transcriptBottom <= now.viewportBottom + kBottomTolerance;
    isAtBottom = atBottom;
    if (isUserScrolling) {
        // Movement of half a point or less leaves following as it was.
        const double moved = now.viewportBottom - old.viewportBottom;
        if (moved < -0.5)
            isFollowing = false;  // scrolled up
        else if (moved > 0.5)
            isFollowing = atBottom;
    }
    // A transcript that ends more than 24 points above the visible bottom asks for no scroll.
    return isFollowing && !isUserScrolling && !isAdvancing && now.viewportHeight > 0 &&
           now.transcriptBottom >= now.viewportBottom - kBottomTolerance;
}

void TranscriptScrollFollow::scrollPhaseChanged(bool userScrolling) {
    isUserScrolling = userScrolling;
    if (userScrolling && !isAtBottom) isFollowing = false;
}

void TranscriptScrollFollow::resume() {
    isFollowing = true;
    isUserScrolling = false;
}

}  // namespace rizi::tile_board
