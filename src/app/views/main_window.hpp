#pragma once

// The one main window: titled with the product name, never smaller than 900 by 640, first
// sized from the room calibration of the primary screen and centred on it.

#include <QMainWindow>

namespace rizi::app {

inline constexpr int kMainWindowMinimumWidth = 900;
inline constexpr int kMainWindowMinimumHeight = 640;

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Sets the default size and centres the window on its screen's available area.
    void placeOnScreen();
};

// Brings `window` forward; a minimised window comes back as it was (maximised or full screen
// stay so).
void bringForward(QWidget& window);

}  // namespace rizi::app
