#pragma once

// The one main window: titled with the product name, never smaller than 900 by 640 unless its
// screen's available area is smaller (then that area is its least size), first sized from the
// room calibration of its screen and placed inside that area, centred where it fits.

#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QSize>

namespace rizi::app {

inline constexpr int kMainWindowMinimumWidth = 900;
inline constexpr int kMainWindowMinimumHeight = 640;

// The window's least size on a screen whose available area (less the window's frame) is
// `available`: the declared minimum, or the area where that is smaller.
[[nodiscard]] QSize mainWindowMinimumSize(QSize available);

// Where the window's content goes on a screen with the `available` area, for a frame of
// `frame` around it and a wanted content size `wanted`: never larger than the area, never
// smaller than `mainWindowMinimumSize`, and the frame centred in the area, never outside it.
[[nodiscard]] QRect mainWindowPlacement(QRect available, QMargins frame, QSize wanted);

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Sets the default size and places the window inside its screen's available area.
    void placeOnScreen();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The least size follows the screen the window is on and that screen's available area.
    void followScreen();
    [[nodiscard]] QRect availableArea() const;
    [[nodiscard]] QMargins frameMargins() const;

    bool placesItself_ = false;
    bool followsScreen_ = false;
    QMetaObject::Connection screenWatch_;
};

// Brings `window` forward; a minimised window comes back as it was (maximised or full screen
// stay so).
void bringForward(QWidget& window);

}  // namespace rizi::app
