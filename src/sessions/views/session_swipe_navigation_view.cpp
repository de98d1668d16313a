/*
 * Joins the surface's swipe steps to the workspace and the arrow: the surface's callback runs
 * navigate, and the arrow shows only when navigateSessions returns true, so a refused step leaves
 * the page as it was.
 */
#include "sessions/views/session_swipe_navigation_view.hpp"

#include <QWidget>

#include "sessions/views/session_swipe_feedback.hpp"
#include "sessions/views/session_swipe_surface.hpp"

namespace rizi::sessions {

SessionSwipeNavigation::SessionSwipeNavigation(ui_kit::AnimationClock& clock, SessionSwipeWorkspace& workspace,
                                               QWidget& content)
    : QObject(&content),
      workspace_(workspace),
      surface_(new SessionSwipeSurface(content, [this](int direction) { navigate(direction); })),
      feedback_(new SessionSwipeFeedback(clock, content)) {}

void SessionSwipeNavigation::navigate(int direction) {
    if (navigateSessions(workspace_, direction)) feedback_->showStep(direction);
}

}  // namespace rizi::sessions
