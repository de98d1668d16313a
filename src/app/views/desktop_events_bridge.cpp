/*
 * Turns sleep, wake and screen lock signals into calls on the notebook, and tells the sleep
 * watcher `handled` at once or when locking ends.
 */
#include "app/views/desktop_events_bridge.hpp"

namespace rizi::app {

DesktopEventsBridge::DesktopEventsBridge(Workspace& workspace, LogindDelayWatcher& sleep, ScreenLockWatcher& screen,
                                         QObject* parent)
    : QObject(parent), workspace_(workspace), sleep_(sleep) {
    connect(&sleep, &LogindDelayWatcher::began, this, &DesktopEventsBridge::lockBeforeSleep);
    connect(&sleep, &LogindDelayWatcher::ended, this, [this] { workspace_.notebook().didBecomeActive(); });
    // Nothing waits for this lock, so no `handled` follows.
    connect(&screen, &ScreenLockWatcher::screenLocked, this, [this] { workspace_.notebook().lockForSleep(); });
}

bool DesktopEventsBridge::isLocking() const {
    return workspace_.notebook().phase() == NotebookPhase::locking;
}

void DesktopEventsBridge::lockBeforeSleep() {
    workspace_.notebook().lockForSleep();
    if (!isLocking()) {
        sleep_.handled();  // nothing was open, or the lock already ended
        return;
    }
    lockWatch_ = workspace_.changed.connect([this] {
        // Any workspace change arrives here, so the phase decides.
        if (isLocking()) return;
        // Stops listening, so later changes cannot report this sleep again.
        lockWatch_.disconnect();
        sleep_.handled();
    });
}

}  // namespace rizi::app
