#include "app/views/main_window.hpp"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "room/room_display_calibration.hpp"

namespace rizi::app {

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

void MainWindow::placeOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    std::optional<room::Size> visible;
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        visible = room::Size{static_cast<double>(area.width()), static_cast<double>(area.height())};
    }
    const auto size = room::defaultWindowSize(visible);
    resize(std::max(kMainWindowMinimumWidth, static_cast<int>(std::lround(size.width))),
           std::max(kMainWindowMinimumHeight, static_cast<int>(std::lround(size.height))));
    if (screen != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace rizi::app
