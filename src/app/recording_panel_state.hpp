#pragma once

// Which recording the background panel belongs to and whether the user dismissed it for that
// recording. A dismissal lasts as long as the recorded session: another session clears it.

#include <optional>

#include "base/uuid.hpp"

namespace rizi::app {

struct RecordingPanelState {
    std::optional<Uuid> sessionID;
    std::optional<Uuid> dismissedSessionID;

    // Another session (absent and present count as different) clears the dismissal.
    void track(const std::optional<Uuid>& session) {
        if (session == sessionID) return;
        sessionID = session;
        dismissedSessionID.reset();
    }

    [[nodiscard]] bool shouldShow(bool mainWindowInFront, bool vaultUnlocked, bool finishing) const {
        return sessionID && dismissedSessionID != sessionID && !mainWindowInFront && vaultUnlocked && !finishing;
    }

    bool operator==(const RecordingPanelState&) const = default;
};

}  // namespace rizi::app
