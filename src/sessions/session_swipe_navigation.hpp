#pragma once

// The step a swipe takes: from the selected session to its neighbour in the order the session
// lists show, newest first.

#include <optional>
#include <vector>

#include "base/date.hpp"
#include "base/uuid.hpp"

namespace rizi::sessions {

struct SwipeSession {
    Uuid id;
    Date createdDate;
};

// The session a step of `direction` (+1: the next, older one; -1: the previous, newer one)
// selects among `candidates` (a client's sessions, or all of them), leaving out `pending` (a
// session whose start is still under way). Candidates are ordered newest first, equal dates by
// the identifier's text ascending. Nothing when no candidate is selected or the step would leave
// the list: there is no wrap-around.
std::optional<Uuid> sessionSwipeTarget(std::vector<SwipeSession> candidates, const std::optional<Uuid>& selected,
                                       const std::optional<Uuid>& pending, int direction);

// What the page gives a swipe to step through: the workspace's sessions and selection. The
// workspace implements it.
class SessionSwipeWorkspace {
public:
    virtual ~SessionSwipeWorkspace() = default;
    // The sessions stepped through: the page's client's, or every session without one.
    virtual std::vector<SwipeSession> swipeCandidates() const = 0;
    virtual std::optional<Uuid> selectedSessionID() const = 0;
    virtual std::optional<Uuid> pendingSessionID() const = 0;
    // Plays the record-open interface sound (when sounds are allowed), then selects `id`, running
    // the workspace's reaction to a changed selection with the previous one.
    virtual void stepToSession(const Uuid& id) = 0;
};

// Takes the step on `workspace`; answers whether it moved.
bool navigateSessions(SessionSwipeWorkspace& workspace, int direction);

}  // namespace rizi::sessions
