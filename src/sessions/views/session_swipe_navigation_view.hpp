#pragma once

// A session page's swipe between sessions: the surface behind the page, the step through the
// workspace, and the arrow over the page.

#include <QObject>

#include "sessions/session_swipe_navigation.hpp"
#include "ui_kit/animation.hpp"

class QWidget;

namespace rizi::sessions {

class SessionSwipeFeedback;
class SessionSwipeSurface;

class SessionSwipeNavigation final : public QObject {
    Q_OBJECT

public:
    // Attaches to `content` (which owns it); `workspace` outlives the content.
    SessionSwipeNavigation(ui_kit::AnimationClock& clock, SessionSwipeWorkspace& workspace, QWidget& content);

    // Steps to the neighbouring session and shows the arrow; at either end of the list nothing
    // happens.
    void navigate(int direction);

    SessionSwipeSurface& surface() const { return *surface_; }
    SessionSwipeFeedback& feedback() const { return *feedback_; }

private:
    SessionSwipeWorkspace& workspace_;
    SessionSwipeSurface* surface_;
    SessionSwipeFeedback* feedback_;
};

}  // namespace rizi::sessions
