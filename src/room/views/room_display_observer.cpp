#include "room/views/room_display_observer.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace rizi::room {
namespace {

Size roomScreenSize(const QRect& rect) {
    return Size{static_cast<double>(rect.width()), static_cast<double>(rect.height())};
}

}  // namespace

RoomDisplayObserver::RoomDisplayObserver(QWidget& view) : QObject(&view), view_(view) {
    view_.installEventFilter(this);
    // A screen that comes or goes can change which screen shows the window, or its size.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this] { updateScale(); });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { updateScale(); });
    joinWindow();
}

RoomDisplayObserver::~RoomDisplayObserver() {
    view_.removeEventFilter(this);
}

bool RoomDisplayObserver::eventFilter(QObject* watched, QEvent* event) {
    // The window's platform window exists once it is shown; a view can also move to another window.
    if (watched == &view_ && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) &&
        view_.window()->windowHandle() != window_) {
        joinWindow();
    }
    return false;
}

void RoomDisplayObserver::joinWindow() {
    disconnect(windowScreen_);
    window_ = view_.window()->windowHandle();
    if (window_ == nullptr) {
        followScreen(nullptr);
        return;
    }
    windowScreen_ = connect(window_, &QWindow::screenChanged, this, [this](QScreen* screen) { followScreen(screen); });
    followScreen(window_->screen());
}

void RoomDisplayObserver::followScreen(QScreen* screen) {
    disconnect(screenSize_);
    if (screen != nullptr) screenSize_ = connect(screen, &QScreen::geometryChanged, this, [this] { updateScale(); });
    updateScale();
}

void RoomDisplayObserver::updateScale() {
    const QScreen* screen = window_ != nullptr ? window_->screen() : nullptr;
    if (screen == nullptr) return;
    ScreenMeasure measure{std::nullopt, roomScreenSize(screen->geometry()),
                          roomScreenSize(screen->availableGeometry())};
    if (!screen->name().isEmpty()) measure.identity = screen->name().toStdString();
    const auto scale = calibration_.measure(measure);
    if (!scale) return;
    // Bound to this object: a report still queued when the observer goes away is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, value = *scale] {
            scale_ = value;
            Q_EMIT scaleChanged(value);
        },
        Qt::QueuedConnection);
}

}  // namespace rizi::room
