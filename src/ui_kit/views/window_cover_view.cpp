#include "ui_kit/views/window_cover_view.hpp"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>

namespace rizi::ui_kit {
namespace {

// The input a person gives; everything else (painting, layout, focus changes) goes on.
bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Swallows one input event. A shortcut's key is claimed as an ordinary key press (so no
// shortcut of the window fires), which is then swallowed too; a drag is refused.
bool swallow(QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        event->ignore();
    } else {
        event->accept();
    }
    return true;
}

}  // namespace

WindowCoverView::WindowCoverView(QWidget& window) : QWidget(&window), window_(&window) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setGeometry(window.rect());
    raise();
    window.installEventFilter(this);
}

WindowCoverView::~WindowCoverView() {
    stopSwallowing();
    if (window_) window_->removeEventFilter(this);
}

void WindowCoverView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    startSwallowing();
}

void WindowCoverView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopSwallowing();
}

void WindowCoverView::startSwallowing() {
    if (swallowing_) return;
    swallowing_ = true;
    qApp->installEventFilter(this);
    // A menu of this window left open would still take a choice.
    for (int attempt = 0; attempt < 8; ++attempt) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr || popup->parentWidget() == nullptr || popup->parentWidget()->window() != window_) break;
        popup->close();
    }
    setFocus(Qt::OtherFocusReason);
}

void WindowCoverView::stopSwallowing() {
    if (!swallowing_) return;
    swallowing_ = false;
    qApp->removeEventFilter(this);
}

bool WindowCoverView::isInCoveredWindow(QObject* receiver) const {
    auto* widget = qobject_cast<QWidget*>(receiver);
    // The cover's own input reaches its event(), where a cover that follows the pointer reads it.
    return widget != nullptr && widget != this && window_ != nullptr && widget->window() == window_;
}

bool WindowCoverView::event(QEvent* event) {
    if (isInput(event->type())) return swallow(event);
    return QWidget::event(event);
}

bool WindowCoverView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Resize:
                setGeometry(window_->rect());
                break;
            case QEvent::ChildAdded:
            case QEvent::ChildPolished:
                // A toolbar or panel added later must not lie above the cover.
                if (static_cast<QChildEvent*>(event)->child() != this) raise();
                break;
            default:
                break;
        }
    }
    if (swallowing_ && isVisible() && isInput(event->type()) && isInCoveredWindow(watched)) return swallow(event);
    return QWidget::eventFilter(watched, event);
}

}  // namespace rizi::ui_kit
