#pragma once

// Where the session being recorded is shown: its own page under "sessions" when it has no
// client, or inside its client's record under "clients".

#include <optional>
#include <string_view>

#include "base/uuid.hpp"

namespace rizi::audio {

struct RecordingRoute {
    Uuid sessionID;
    std::optional<Uuid> clientID;

    [[nodiscard]] std::string_view destination() const { return clientID ? "clients" : "sessions"; }

    // Whether this navigation state already shows the recorded session.
    [[nodiscard]] bool isShowing(std::string_view section, const std::optional<Uuid>& selectedClassID,
                                 const std::optional<Uuid>& selectedSessionID) const {
        if (selectedSessionID != sessionID) return false;
        if (section == "sessions") return true;
        return section == "clients" && clientID && selectedClassID == clientID;
    }

    bool operator==(const RecordingRoute&) const = default;
};

}  // namespace rizi::audio
