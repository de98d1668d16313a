/*
 * Turns wheel events of the window into session steps. Events on the surface itself start or end
 * the watch on the window's handle, and the filter passes wheel events to handleScroll, which asks
 * the tracker whether to navigate and whether to swallow. The tracker's state belongs to one
 * watched handle and starts afresh with the next.
 */
#include "sessions/views/session_swipe_surface.hpp"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWindow>

#include "sessions/views/wheel_samples.hpp"
#include "tile_board/views/session_swipe_exclusion.hpp"

namespace rizi::sessions {

SessionSwipeSurface::SessionSwipeSurface(QWidget& content, Navigate navigate)
    : QWidget(&content), content_(content), navigate_(std::move(navigate)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(content.rect());
    lower();
    content.installEventFilter(this);
    show();
}

SessionSwipeSurface::~SessionSwipeSurface() {
    removeMonitor();
}

void SessionSwipeSurface::removeMonitor() {
    if (watched_) watched_->removeEventFilter(this);
    watched_.clear();
}

void SessionSwipeSurface::watchWindow() {
    QWindow* const handle = isVisible() ? window()->windowHandle() : nullptr;
    if (handle == watched_) return;
    removeMonitor();
    // A gesture begun in another window, or before the surface was hidden, must not continue here.
    // With an unchanged handle the early return keeps the running gesture.
    tracker_.reset();
    if (handle == nullptr) return;
    watched_ = handle;
    handle->installEventFilter(this);
}

bool SessionSwipeSurface::event(QEvent* event) {
    // The surface watches its window only while it is shown in it: a window handle appears when
    // the window is first shown, a move to another window hides and shows the surface again, and
    // a hidden surface leaves no watch behind.
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::ParentChange:
        case QEvent::WinIdChange:
            watchWindow();
            break;
        case QEvent::Hide:
            removeMonitor();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

bool SessionSwipeSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &content_ && event->type() == QEvent::Resize) {
        setGeometry(content_.rect());
    } else if (watched == watched_ && event->type() == QEvent::Wheel) {
        // Returning true from the filter stops the event before the window hands it to a widget.
        return handleScroll(*static_cast<QWheelEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

bool SessionSwipeSurface::isEditingText() const {
    // Read-only fields do not count as editing, so a swipe still works after a click into shown
    // text.
    const QWidget* focus = window()->focusWidget();
    if (focus == nullptr) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    return false;
}

bool SessionSwipeSurface::handleScroll(const QWheelEvent& event) {
    QWidget* const top = window();
    if (watched_ != top->windowHandle() || !isVisible()) return false;
    const QPointF position = event.position();
    // The event was sent to the window, so its position is in window coordinates and has to be
    // mapped before it is compared with this widget's own rect.
    if (!rect().contains(mapFrom(top, position.toPoint()))) return false;
    if (isEditingText()) return false;

    const SessionSwipeDecision decision =
        tracker_.handleScroll(wheelSample(event), tile_board::SessionSwipeExclusion::excludes(*top, position));
    if (decision.navigate && navigate_) navigate_(*decision.navigate);
    return decision.swallow;
}

}  // namespace rizi::sessions
