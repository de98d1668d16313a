#pragma once

// The board's wait for its transcript's retention deadline. While the board shows a session, a
// task sleeps until the deadline (an hour at most at a time, so a changed clock is noticed)
// and then judges the transcript gone from that moment, sends an expanded tile back at once
// and has the session's transcript purged. The wait is identified by the session and its
// deadline: the board starts it again when either changes.

#include <functional>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"

namespace rizi::tile_board {

class TileBoardState;

struct TranscriptExpiry {
    Uuid sessionID;
    std::optional<Date> deadline;

    bool operator==(const TranscriptExpiry&) const = default;
};

// The wait's identity; none on a preparation board or in the layout preview, which wait for
// nothing.
[[nodiscard]] std::optional<TranscriptExpiry> transcriptExpiry(const TileBoardState& state);

struct TranscriptExpiryHooks {
    // The deadline has passed: the board returns to the grid without animation and redraws.
    std::function<void()> expired;
    // The purge failed: its message for the board's alert.
    std::function<void(std::string message)> purgeFailed;
};

// The wait itself, on the main executor. Ends at once without a deadline; a cancelled wait
// ends without touching the board. The purge runs when the board has a model context and the
// session an owner; `clock` is the one the purge saves by.
[[nodiscard]] Task<void> waitForTranscriptExpiry(TileBoardState& state, Clock& clock, TranscriptExpiryHooks hooks);

}  // namespace rizi::tile_board
