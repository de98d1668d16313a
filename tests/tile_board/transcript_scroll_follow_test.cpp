// Following a live transcript: new lines keep it at the end, scrolling up by hand stops that,
// scrolling back to the end or "Resume scroll" takes it up again, and a search stops it.

#include "tile_board/transcript_scroll_follow.hpp"

#include <gtest/gtest.h>

namespace rizi::tile_board {
namespace {

using Geometry = TranscriptScrollGeometry;

// A 400-point viewport over a transcript whose end is at `bottom`, scrolled to `viewportBottom`.
Geometry followGeometry(double bottom, double viewportBottom) {
    return {bottom, viewportBottom, 400};
}

TEST(TranscriptScrollFollowTest, NewLinesAdvanceWhileFollowing) {
    TranscriptScrollFollow follow;
    // A line arrives below the visible bottom: advance; not again while that scroll runs.
    EXPECT_TRUE(follow.geometryChanged(followGeometry(400, 400), followGeometry(450, 400), true, false));
    follow.advanceStarted();
    EXPECT_FALSE(follow.geometryChanged(followGeometry(450, 400), followGeometry(480, 400), true, false));
    follow.advanceFinished();
    EXPECT_TRUE(follow.geometryChanged(followGeometry(480, 400), followGeometry(500, 400), true, false));
    // Not on a finished session's board, not while searching, not before the view has a height.
    EXPECT_FALSE(follow.geometryChanged(followGeometry(500, 400), followGeometry(550, 400), false, false));
    EXPECT_FALSE(follow.geometryChanged(followGeometry(500, 400), followGeometry(550, 400), true, true));
    EXPECT_FALSE(follow.geometryChanged({}, {550, 0, 0}, true, false));
}

TEST(TranscriptScrollFollowTest, ScrollingUpStopsAndBackDownResumes) {
    TranscriptScrollFollow follow;
    follow.geometryChanged(followGeometry(1000, 1000), followGeometry(1000, 1000), true, false);
    follow.scrollPhaseChanged(true);
    EXPECT_FALSE(follow.geometryChanged(followGeometry(1000, 1000), followGeometry(1000, 700), true, false));
    EXPECT_FALSE(follow.isFollowing);
    EXPECT_FALSE(follow.isAtBottom);
    EXPECT_TRUE(follow.showsResumeButton(true, false));
    EXPECT_FALSE(follow.showsResumeButton(true, true)) << "hidden while searching";
    EXPECT_FALSE(follow.showsResumeButton(false, false)) << "only while recording";
    // Down, but not yet near the end: still not following.
    follow.geometryChanged(followGeometry(1000, 700), followGeometry(1000, 900), true, false);
    EXPECT_FALSE(follow.isFollowing);
    // Within 24 points of the end: following again, without the button.
    follow.geometryChanged(followGeometry(1000, 900), followGeometry(1000, 980), true, false);
    EXPECT_TRUE(follow.isFollowing);
    follow.scrollPhaseChanged(false);
    EXPECT_FALSE(follow.showsResumeButton(true, false));

    // A new gesture that starts away from the end stops following at once.
    follow.geometryChanged(followGeometry(1000, 980), followGeometry(1300, 980), true, false);
    follow.advanceStarted();  // the view is on its way down
    follow.scrollPhaseChanged(true);
    EXPECT_FALSE(follow.isFollowing);
}

TEST(TranscriptScrollFollowTest, ResumeAndSearch) {
    TranscriptScrollFollow follow;
    follow.searchStarted();
    EXPECT_FALSE(follow.isFollowing);
    // The cleared search leaves following off: the button comes back.
    EXPECT_TRUE(follow.showsResumeButton(true, false));
    follow.scrollPhaseChanged(true);
    follow.resume();
    EXPECT_TRUE(follow.isFollowing);
    EXPECT_FALSE(follow.isUserScrolling);
    EXPECT_TRUE(follow.geometryChanged(followGeometry(800, 400), followGeometry(900, 400), true, false))
        << "the view then scrolls to the newest line";
}

}  // namespace
}  // namespace rizi::tile_board
