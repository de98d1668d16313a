#pragma once

// Runs the Qt event loop until a condition holds, for views tests that wait on a reply
// from another process or a queued signal.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <functional>

namespace rizi::testing {

// True as soon as `done` holds; false when `within` passed first.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(10)) {
    const QDeadlineTimer deadline(within);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace rizi::testing
