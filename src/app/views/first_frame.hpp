#pragma once

// The moment the window's first frame is on the screen: work that can wait for it (the keyring's
// answer, the start-up report) runs right after, so the window appears as soon as it can.

#include <QWidget>

#include <functional>

namespace rizi::app {

// Calls `then` once on the main thread, right after `window`'s first frame was painted and
// handed to the display (`painted` true), or after a second without one (a window that starts
// minimised is not painted, and what waits must not wait for ever). `window` must be shown (it
// has its native window). Nothing runs when the window goes first.
void afterFirstFrame(QWidget& window, std::function<void(bool painted)> then);

}  // namespace rizi::app
