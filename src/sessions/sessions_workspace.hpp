#pragma once

// What the session views are handed of the workspace, which lives in a layer above them: the
// parts owned elsewhere (the notebook's sessions, the selection and the recording, declared with
// the clients screen's in `clients/library_workspace.hpp`; the card requests of
// `insights::CardRequests`), what the views ask the workspace to do (`SessionActions`, which the
// workspace implements), and what app composes for them (the change signal, the notebook's
// preferences, the hidden-names preference, where stored cards are decoded). Everything is
// called on the main thread.

#include <memory>
#include <string_view>

#include "base/signal.hpp"
#include "base/uuid.hpp"
#include "clients/library_workspace.hpp"
#include "facts_board/facts_analysis.hpp"
#include "insights/insight_generation_servicing.hpp"
#include "ui_kit/interface_sounds.hpp"

namespace rizi {
class Executor;
class WorkLimiter;
}  // namespace rizi

namespace rizi::model {
class PreferencesStore;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::sessions {

class SessionActions {
public:
    virtual ~SessionActions() = default;
    // Plays the effect when interface sounds may play now.
    virtual void playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) = 0;
    // Renames the session in the open notebook (the name is trimmed) and reloads the sessions.
    // Without an open notebook nothing happens.
    virtual void renameSession(const std::shared_ptr<model::TranscriptionSession>& session, std::string_view name) = 0;
    // Whether "Delete" may be offered now: not while the session records, is being finished or
    // is still processed after its recording.
    [[nodiscard]] virtual bool canDeleteSession(const model::TranscriptionSession& session) const = 0;
    // Deletes the session safely, in the workspace's own time; a failure is shown by it.
    virtual void requestSessionDeletion(const std::shared_ptr<model::TranscriptionSession>& session) = 0;
    // Asks for a new session of the client; refused without a visible change when a start
    // cannot begin now.
    virtual void startSession(const Uuid& clientID) = 0;
};

class SessionsWorkspace {
public:
    virtual ~SessionsWorkspace() = default;

    // Fires after any change of what the workspace's parts answer (a record's own changes reach
    // the views from the record).
    [[nodiscard]] virtual Signal<>& sessionsChanged() = 0;
    // The account's encrypted preferences (where the session boards keep their layouts); none
    // while no notebook is open.
    [[nodiscard]] virtual model::PreferencesStore* preferences() const = 0;
    // Where stored cards are decoded away from the main thread, and the limit on that work.
    [[nodiscard]] virtual Executor& decodingExecutor() = 0;
    [[nodiscard]] virtual WorkLimiter& decodingLimiter() = 0;
    // The notebook preference "privacy.hideClientNames".
    [[nodiscard]] virtual bool hidesClientNames() const = 0;

    [[nodiscard]] virtual clients::NotebookSessions& notebookSessions() = 0;
    [[nodiscard]] virtual clients::LibrarySelection& selection() = 0;
    [[nodiscard]] virtual clients::RecordingProgress& recordingProgress() = 0;
    [[nodiscard]] virtual SessionActions& sessionActions() = 0;
    [[nodiscard]] virtual insights::CardRequests& cards() = 0;
    // The fact analysis the facts boards observe and ask; none without the language model.
    [[nodiscard]] virtual facts_board::FactsAnalysis* factsAnalysis() = 0;
};

}  // namespace rizi::sessions
