#pragma once

// Hands the desktop's events to the workspace: a coming sleep and a screen lock lock the
// notebook, and the suspend is let go only once that lock has finished; a wake asks for a
// retention sweep.

#include <QObject>

#include "app/views/system_events.hpp"
#include "app/workspace.hpp"
#include "base/signal.hpp"

namespace rizi::app {

class DesktopEventsBridge final : public QObject {
    Q_OBJECT
public:
    DesktopEventsBridge(Workspace& workspace, LogindDelayWatcher& sleep, ScreenLockWatcher& screen,
                        QObject* parent = nullptr);

private:
    void lockBeforeSleep();
    [[nodiscard]] bool isLocking() const;

    Workspace& workspace_;
    LogindDelayWatcher& sleep_;
    Connection lockWatch_;
};

}  // namespace rizi::app
