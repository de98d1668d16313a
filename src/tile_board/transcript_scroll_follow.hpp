#pragma once

// Following a live transcript: while the session records, its tile keeps the newest line in
// view until the person scrolls up by hand; scrolling back to the end, or "Resume scroll",
// takes it up again. The rules without the scroll view: the view reports its geometry and its
// scroll phase and does the scrolls asked of it.

namespace rizi::tile_board {

// What the transcript's scroll area reports, in content coordinates.
struct TranscriptScrollGeometry {
    double transcriptBottom = 0;  // the content's height less the trailing spacer of a recording board
    double viewportBottom = 0;    // the scroll offset plus the visible height
    double viewportHeight = 0;

    bool operator==(const TranscriptScrollGeometry&) const = default;
};

struct TranscriptScrollFollow {
    // Within this many points of the visible bottom the transcript's end counts as reached.
    static constexpr double kBottomTolerance = 24;

    bool isFollowing = true;
    bool isAtBottom = true;
    bool isUserScrolling = false;
    bool isAdvancing = false;

    bool operator==(const TranscriptScrollFollow&) const = default;

    // The geometry changed. True when the view should now scroll to the newest line
    // (`advanceStarted`, then `advanceFinished` when that scroll ends). Only a recording board
    // without an active search follows.
    bool geometryChanged(const TranscriptScrollGeometry& old, const TranscriptScrollGeometry& now, bool recording,
                         bool searching);
    // The person started (true) or ended (false) a scroll: dragging, flicking, or the
    // deceleration that follows.
    void scrollPhaseChanged(bool userScrolling);
    // A non-blank search query was typed: the view goes to the results instead.
    void searchStarted() { isFollowing = false; }
    // "Resume scroll": follow again; the view then scrolls to the newest line.
    void resume();
    void advanceStarted() { isAdvancing = true; }
    void advanceFinished() { isAdvancing = false; }

    // "Resume scroll" is offered on a recording board, outside a search, while not following.
    [[nodiscard]] bool showsResumeButton(bool recording, bool searching) const {
        return recording && !searching && !isFollowing;
    }
};

}  // namespace rizi::tile_board
