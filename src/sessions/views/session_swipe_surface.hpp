#pragma once

// The invisible surface behind a session page that turns a vertical swipe into a step to the
// neighbouring session. It watches the wheel events of its window before any widget sees them,
// so the content under it does not scroll vertically while the surface takes the gesture.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "sessions/session_swipe_gesture.hpp"

class QWheelEvent;
class QWindow;

namespace rizi::sessions {

class SessionSwipeSurface : public QWidget {
    Q_OBJECT

public:
    // +1: the next, older session; -1: the previous, newer one.
    using Navigate = std::function<void(int direction)>;

    // Covers `content` (as its lowest child, following its size) and takes no clicks.
    explicit SessionSwipeSurface(QWidget& content, Navigate navigate = {});
    ~SessionSwipeSurface() override;

    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }
    const SessionSwipeTracker& tracker() const { return tracker_; }

    // Whether the surface currently watches a window.
    bool isWatching() const { return !watched_.isNull(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void removeMonitor();
    // True when the event is swallowed.
    bool handleScroll(const QWheelEvent& event);
    bool isEditingText() const;

    QWidget& content_;
    Navigate navigate_;
    SessionSwipeTracker tracker_;
    QPointer<QWindow> watched_;
};

}  // namespace rizi::sessions
