/*
 * Finds the neighbour of the selected session and has the workspace select it. The candidates may
 * arrive in any order, because they are sorted here before the selection is looked up; the
 * workspace is touched only when a target exists.
 */
#include "sessions/session_swipe_navigation.hpp"

#include <algorithm>
#include <string>

#include "clients/client_names.hpp"

namespace rizi::sessions {

std::optional<Uuid> sessionSwipeTarget(std::vector<SwipeSession> candidates, const std::optional<Uuid>& selected,
                                       const std::optional<Uuid>& pending, int direction) {
    if (!selected) return std::nullopt;
    // When the selected session is itself the pending one, it is gone from the list and no step is
    // taken.
    if (pending) std::erase_if(candidates, [&](const SwipeSession& session) { return session.id == *pending; });
    std::sort(candidates.begin(), candidates.end(), [](const SwipeSession& a, const SwipeSession& b) {
        return clients::sessionPrecedes(a.createdDate, a.id, b.createdDate, b.id);
    });
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const SwipeSession& session) { return session.id == *selected; });
    if (found == candidates.end()) return std::nullopt;
    // Signed arithmetic lets a step off the front show as -1 instead of wrapping to a huge index;
    // with three candidates, position 2 and +1 gives 3, which is also refused.
    const auto position = static_cast<long>(found - candidates.begin()) + direction;
    if (position < 0 || position >= static_cast<long>(candidates.size())) return std::nullopt;
    return candidates[static_cast<size_t>(position)].id;
}

bool navigateSessions(SessionSwipeWorkspace& workspace, int direction) {
    const std::optional<Uuid> target = sessionSwipeTarget(workspace.swipeCandidates(), workspace.selectedSessionID(),
                                                          workspace.pendingSessionID(), direction);
    if (!target) return false;
    workspace.stepToSession(*target);
    return true;
}

}  // namespace rizi::sessions
