/*
 * Keeps a process-wide list that markers join on construction, and scans it to tell whether a
 * window's point lies over an enabled, visible one.
 */
#include "tile_board/views/session_swipe_exclusion.hpp"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace rizi::tile_board {
namespace {

// Every living marker, held weakly. Only touched on the main thread.
std::vector<QPointer<SessionSwipeExclusion>>& swipeExclusionRegistry() {
    static std::vector<QPointer<SessionSwipeExclusion>> markers;
    return markers;
}

}  // namespace

SessionSwipeExclusion::SessionSwipeExclusion(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    auto& markers = swipeExclusionRegistry();
    // Destroyed markers leave null entries, pruned only here, so the lookup below must still test
    // for null.
    std::erase_if(markers, [](const QPointer<SessionSwipeExclusion>& marker) { return marker.isNull(); });
    markers.emplace_back(this);
}

bool SessionSwipeExclusion::excludes(const QWidget& window, QPointF position) {
    const auto& markers = swipeExclusionRegistry();
    return std::any_of(markers.begin(), markers.end(), [&](const QPointer<SessionSwipeExclusion>& marker) {
        if (marker.isNull() || !marker->enabled_ || !marker->isVisible()) return false;
        if (marker->window() != &window) return false;
        // The window check above comes first because mapFrom needs an ancestor. Rounding matters
        // at edges: x 9.6 becomes 10, outside a marker 10 wide.
        return marker->rect().contains(marker->mapFrom(&window, position.toPoint()));
    });
}

}  // namespace rizi::tile_board
