#pragma once

// When a session may be deleted, and why a deletion did not happen. The deletion itself is
// `SessionManager::deleteSession`.

#include <string>
#include <variant>

#include "model/data_store.hpp"
#include "model/transcription_session.hpp"

namespace rizi::model {

enum class SessionDeletionRefusal {
    unavailable,  // already deleted, or not a record of the store's context
    recording,    // still being recorded
    finishing,    // its recording is being finished
    processing,   // its transcript is still being completed after the recording
};

// Why a session cannot be deleted now; none when it can. `isBeingFinished`: the workspace is
// finishing this session's recording.
[[nodiscard]] std::optional<SessionDeletionRefusal> sessionDeletionRefusal(const TranscriptionSession& session,
                                                                           bool isBeingFinished);
// For the disabled state of the views' "Delete".
[[nodiscard]] bool canDeleteSession(const TranscriptionSession& session, bool isBeingFinished);

// A refused deletion changed nothing; after a failed save every record is back and the
// recording file is kept.
struct SessionDeletionError {
    std::variant<SessionDeletionRefusal, StoreError> cause;

    [[nodiscard]] bool isRefusal() const { return std::holds_alternative<SessionDeletionRefusal>(cause); }
    // The store's sentence for a failed save; empty for a refusal (the views never offer it).
    [[nodiscard]] std::string description() const;
};

}  // namespace rizi::model
