#pragma once

// The parts of the workspace the library's screens read (the clients screen here, the session
// views above), each answered by the object that owns it, which implements it: the open
// notebook's sessions (app's notebook session), the selection (app's navigation) and the
// recording (app's recording road). The screens' workspaces hand them out; nothing forwards.
// Everything runs on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/date.hpp"
#include "base/uuid.hpp"

namespace rizi::model {
class ModelContext;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::clients {

class NotebookSessions {
public:
    virtual ~NotebookSessions() = default;
    // Every session of the signed-in account, as last loaded.
    [[nodiscard]] virtual const std::vector<std::shared_ptr<model::TranscriptionSession>>& allSessions() const = 0;
    // Loads the sessions and the clients again.
    virtual void reloadSessions() = 0;
    // The open notebook's main context; none while the notebook is locked, closing or opening.
    [[nodiscard]] virtual model::ModelContext* mainContext() const = 0;
};

class LibrarySelection {
public:
    virtual ~LibrarySelection() = default;
    [[nodiscard]] virtual bool isClientsSection() const = 0;
    [[nodiscard]] virtual bool isSessionsSection() const = 0;
    [[nodiscard]] virtual const std::optional<Uuid>& selectedClassID() const = 0;
    // Runs the workspace's reaction to a changed client selection.
    virtual void setSelectedClassID(std::optional<Uuid> id) = 0;
    [[nodiscard]] virtual const std::optional<Uuid>& selectedSessionID() const = 0;
    // Runs the workspace's reaction to a changed selection.
    virtual void setSelectedSessionID(std::optional<Uuid> id) = 0;
    // Leaves the sessions section for the client's record, remembering the way back.
    virtual void openClientRecord(const Uuid& clientID, const Uuid& sessionID) = 0;
    // Leaves the client record: back to the session it was opened from when that still exists,
    // else to the list with no session selected.
    virtual void returnFromClientRecord() = 0;
    // Raised each time the workspace is asked to show the running recording.
    [[nodiscard]] virtual std::int64_t recordingNavigationRequest() const = 0;
};

// What a running start publishes for the session views' start animation.
struct SessionStartState {
    std::optional<Uuid> pendingSessionID;  // the record the start made (before it is saved); listed nowhere
    std::optional<Date> traceFinishingAt;  // when the pace ended and the animation began to finish
    bool isFinishingSessionStart = false;  // the start's last step
    bool operator==(const SessionStartState&) const = default;
};

class RecordingProgress {
public:
    virtual ~RecordingProgress() = default;
    // The session recording now (also while it starts or finishes), if any.
    [[nodiscard]] virtual const std::shared_ptr<model::TranscriptionSession>& recording() const = 0;
    [[nodiscard]] virtual bool isStartingRecording() const = 0;
    [[nodiscard]] virtual bool isFinishingRecording() const = 0;
    [[nodiscard]] virtual const SessionStartState& startState() const = 0;
};

}  // namespace rizi::clients
