#pragma once

// Measures the screen that shows a view's window and hands the room scale to every room of that
// window. Placed on the root view: it follows that view into its window, follows the window to
// another screen and the screen through changes of its size, and reports each new scale one turn
// of the event loop later, never from inside the measurement. The scale is 1 until the first
// report; without a window or a screen the last scale stays.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "room/room_display_calibration.hpp"

class QScreen;
class QWindow;

namespace rizi::room {

class RoomDisplayObserver final : public QObject {
    Q_OBJECT
public:
    // `view` owns the observer.
    explicit RoomDisplayObserver(QWidget& view);
    ~RoomDisplayObserver() override;

    [[nodiscard]] double scale() const { return scale_; }

    // Measures the window's screen again; a report follows only when the screen or its full size
    // changed.
    void updateScale();

Q_SIGNALS:
    void scaleChanged(double scale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void joinWindow();
    void followScreen(QScreen* screen);

    QWidget& view_;
    QPointer<QWindow> window_;
    QMetaObject::Connection windowScreen_;
    QMetaObject::Connection screenSize_;
    RoomDisplayCalibration calibration_;
    double scale_ = 1;
};

}  // namespace rizi::room
