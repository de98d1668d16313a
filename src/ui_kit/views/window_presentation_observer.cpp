#include "ui_kit/views/window_presentation_observer.hpp"

#include <QEvent>
#include <QMainWindow>

namespace rizi::ui_kit {
namespace {

// Where the window's content begins, in screen coordinates: below the menu bar and toolbars of a
// main window, else at the top of the window's client area.
int contentTop(const QWidget& window) {
    const auto* mainWindow = qobject_cast<const QMainWindow*>(&window);
    const QWidget* content = mainWindow != nullptr ? mainWindow->centralWidget() : nullptr;
    return (content != nullptr ? content : &window)->mapToGlobal(QPoint(0, 0)).y();
}

}  // namespace

WindowPresentationObserver::WindowPresentationObserver(QWidget& view) : QObject(&view), view_(view) {
    view_.installEventFilter(this);
    joinWindow();
}

WindowPresentationObserver::~WindowPresentationObserver() {
    if (window_ != nullptr) window_->removeEventFilter(this);
    view_.removeEventFilter(this);
}

bool WindowPresentationObserver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) &&
        view_.window() != window_) {
        joinWindow();
    }
    // The window's layout places the content after the window's own events; the view's new place
    // is measured too.
    if (watched == &view_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        scheduleMeasurement();
    }
    if (watched == window_ && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Resize)) {
        scheduleMeasurement();
    }
    return false;
}

void WindowPresentationObserver::joinWindow() {
    if (window_ != nullptr && window_ != &view_) window_->removeEventFilter(this);
    window_ = view_.window();
    if (window_ != &view_) window_->installEventFilter(this);
    scheduleMeasurement();
}

void WindowPresentationObserver::scheduleMeasurement() {
    if (measurementScheduled_) return;
    measurementScheduled_ = true;
    // Bound to this object: a measurement still queued when the observer goes away is dropped.
    QMetaObject::invokeMethod(
        this, [this] { measure(); }, Qt::QueuedConnection);
}

void WindowPresentationObserver::measure() {
    measurementScheduled_ = false;
    if (window_ == nullptr) return;
    const QRect frame = window_->frameGeometry();
    const int contentHeight = frame.top() + frame.height() - contentTop(*window_);
    current_ = measureWindowPresentation(current_, window_->isFullScreen(), frame.height(), contentHeight);
    Q_EMIT changed(current_);
}

}  // namespace rizi::ui_kit
