#pragma once

// An invisible marker behind a region that keeps vertical scrolling to itself: while it is
// enabled, a swipe gesture that starts over it or passes over it does not move between sessions.

#include <QWidget>

namespace rizi::tile_board {

class SessionSwipeExclusion : public QWidget {
    Q_OBJECT

public:
    // Disabled when created. It takes no clicks: they reach the views behind it.
    explicit SessionSwipeExclusion(QWidget* parent = nullptr);

    // Separate from QWidget's enabled state, which a disabled ancestor would also turn off.
    void setExclusionEnabled(bool enabled) { enabled_ = enabled; }
    bool exclusionEnabled() const { return enabled_; }

    // Whether some enabled, shown marker of `window` (a top-level widget) contains `position`
    // (in the window's coordinates). Markers are found through a registry of every living
    // marker; a destroyed one simply drops out of it.
    static bool excludes(const QWidget& window, QPointF position);

private:
    bool enabled_ = false;
};

}  // namespace rizi::tile_board
