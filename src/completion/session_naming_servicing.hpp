#pragma once

// What the workspace asks of the naming of finished sessions: `SessionNamingCoordinator`
// implements it and the workspace, above, is handed it. Main executor only.

#include <memory>

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::completion {

class SessionNamingServicing {
public:
    virtual ~SessionNamingServicing() = default;
    // Stops all naming and forgets the configuration (the signed-in account changed).
    virtual void cancelAll() = 0;
    [[nodiscard]] virtual bool hasRunningTasks() const = 0;
    // Asks for a title of a finished session; the work runs in the naming service's own tasks.
    virtual void requestTitle(const std::shared_ptr<model::TranscriptionSession>& session) = 0;
};

}  // namespace rizi::completion
