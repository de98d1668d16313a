/*
 * Sizes and places the main window for its screen and keeps its least size in step with that
 * screen. Two free functions do the arithmetic on plain rectangles; the window feeds them the
 * available area and its frame margins. placeOnScreen() may run before the first show, when the
 * frame is still unknown, and the first show then repeats it once the margins can be read. From
 * then on a change of screen or of its area renews only the least size.
 */
#include "app/views/main_window.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "room/room_display_calibration.hpp"

namespace rizi::app {

// An area of 1280 by 600 gives 900 by 600; a negative side, left when the frame is larger than the
// screen, counts as zero.
QSize mainWindowMinimumSize(QSize available) {
    return {std::min(kMainWindowMinimumWidth, std::max(0, available.width())),
            std::min(kMainWindowMinimumHeight, std::max(0, available.height()))};
}

QRect mainWindowPlacement(QRect available, QMargins frame, QSize wanted) {
    const QRect inside = available.marginsRemoved(frame);
    const QSize least = mainWindowMinimumSize(inside.size());
    // For a wanted 1400 by 500 inside 1200 by 700, the least size 900 by 640 first raises it to
    // 1400 by 640, then the area cuts it to 1200 by 640. The last expandedTo() matters only when
    // the frame leaves a negative area: it keeps the bound at zero.
    const QSize size = wanted.expandedTo(least).boundedTo(inside.size().expandedTo(least));
    // The frame centred in the area; a frame larger than the area keeps its top-left corner there.
    const QSize outer = size.grownBy(frame);
    const QPoint corner(available.left() + std::max(0, (available.width() - outer.width()) / 2),
                        available.top() + std::max(0, (available.height() - outer.height()) / 2));
    // The result is the content's rectangle, so the frame's left and top are added to the frame's
    // corner.
    return {corner + QPoint(frame.left(), frame.top()), size};
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Rizi Divirur"));
    setMinimumSize(kMainWindowMinimumWidth, kMainWindowMinimumHeight);

    // The screens that decide what the window shows arrive with the root view.
    auto* placeholder = new QWidget(this);  // owned by the window
    placeholder->setObjectName(QStringLiteral("rootPlaceholder"));
    setCentralWidget(placeholder);
}

void bringForward(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

QRect MainWindow::availableArea() const {
    // There is no window handle until the native window is created; the primary screen stands in
    // until then.
    const QScreen* shownOn = windowHandle() != nullptr ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    return shownOn != nullptr ? shownOn->availableGeometry() : QRect();
}

QMargins MainWindow::frameMargins() const {
    // Known once the window is on the screen; none before.
    const QRect frame = frameGeometry();
    // QRect's right and bottom are one short of the true edge in both rectangles, so the
    // differences below still come out exact.
    const QRect content = geometry();
    return {content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
            frame.bottom() - content.bottom()};
}

void MainWindow::placeOnScreen() {
    // Tells showEvent() that it may repeat the placement; a window that never asked for one is not
    // moved there.
    placesItself_ = true;
    const QRect area = availableArea();
    if (area.isEmpty()) {
        const auto size = room::defaultWindowSize(std::nullopt);
        resize(QSize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)))
                   .expandedTo(minimumSize()));
        return;
    }
    const auto size =
        room::defaultWindowSize(room::Size{static_cast<double>(area.width()), static_cast<double>(area.height())});
    const QMargins frame = frameMargins();
    const QRect placed = mainWindowPlacement(
        area, frame, QSize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height))));
    // Lowered before resizing, because Qt holds resize() to the minimum and the constructor's 900
    // by 640 would win on a smaller screen.
    setMinimumSize(mainWindowMinimumSize(area.marginsRemoved(frame).size()));
    resize(placed.size());
    // For a window, move() sets the frame's corner, while `placed` is the content.
    move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again after each hide; the connections below must be made only once.
    if (followsScreen_ || windowHandle() == nullptr) return;
    followsScreen_ = true;
    // Placed before its frame was known: placed again with it, so the frame too stays inside.
    if (placesItself_ && !frameMargins().isNull()) placeOnScreen();
    const auto watchScreen = [this](QScreen* screen) {
        // Dropping the former screen's connection first keeps a screen the window has left from
        // triggering updates.
        disconnect(screenWatch_);
        if (screen != nullptr)
            screenWatch_ = connect(screen, &QScreen::availableGeometryChanged, this, [this] { followScreen(); });
    };
    watchScreen(windowHandle()->screen());
    connect(windowHandle(), &QWindow::screenChanged, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        followScreen();
    });
    // The signals report only later changes, so the present screen is applied here.
    followScreen();
}

void MainWindow::followScreen() {
    const QRect area = availableArea();
    if (area.isEmpty()) return;
    setMinimumSize(mainWindowMinimumSize(area.marginsRemoved(frameMargins()).size()));
}

}  // namespace rizi::app
