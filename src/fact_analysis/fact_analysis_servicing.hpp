#pragma once

// What the workspace asks of fact analysis: follow the recording's live session, schedule the
// final pass of a finished session, and stop everything when the notebook locks or the account
// changes. `ClientFactAnalysisCoordinator` implements it. Main executor only.

#include <memory>

#include "base/uuid.hpp"

namespace rizi::model {
class Folder;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::fact_analysis {

class FactAnalysisServicing {
public:
    virtual ~FactAnalysisServicing() = default;
    virtual void reset() = 0;
    // Work queued or running, or a "Find facts" request waiting: updates wait for it.
    [[nodiscard]] virtual bool hasWork() const = 0;
    // The live analysis of the recording ends (before the audio does).
    virtual void endLiveSession() = 0;
    // The recording the live analysis follows from now on (through its transcript).
    virtual void setLiveSession(std::shared_ptr<model::TranscriptionSession> session) = 0;
    // The final fact pass of a client's session, once the session is finished and analysable.
    virtual void schedule(const std::shared_ptr<model::Folder>& client, const Uuid& sessionID) = 0;
};

}  // namespace rizi::fact_analysis
