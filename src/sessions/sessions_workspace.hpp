#pragma once

// What the session views need of the workspace, which lives in a layer above them and
// implements this. Everything is called on the main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "ui_kit/interface_sounds.hpp"

namespace rizi {
class Executor;
class WorkLimiter;
}  // namespace rizi

namespace rizi::insights {
struct InsightTemplate;
}

namespace rizi::model {
class Folder;
class ModelContext;
class PreferencesStore;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::sessions {

class SessionsWorkspace {
public:
    virtual ~SessionsWorkspace() = default;

    // Fires after any change of what the getters below answer.
    [[nodiscard]] virtual Signal<>& sessionsChanged() = 0;

    // Every session of the signed-in account, as last loaded.
    [[nodiscard]] virtual const std::vector<std::shared_ptr<model::TranscriptionSession>>& allSessions() const = 0;
    [[nodiscard]] virtual std::optional<Uuid> selectedSessionID() const = 0;
    // Runs the workspace's reaction to a changed selection with the previous one.
    virtual void setSelectedSessionID(std::optional<Uuid> id) = 0;
    // A session whose start is still under way; listed nowhere.
    [[nodiscard]] virtual std::optional<Uuid> pendingSessionID() const = 0;
    // The library shows the sessions section.
    [[nodiscard]] virtual bool isSessionsSection() const = 0;

    // The session recording now (also while it starts or finishes), if any.
    [[nodiscard]] virtual std::shared_ptr<model::TranscriptionSession> recording() const = 0;
    [[nodiscard]] virtual bool isFinishingRecording() const = 0;
    // Raised each time the workspace is asked to show the running recording.
    [[nodiscard]] virtual int recordingNavigationRequest() const = 0;

    // The open notebook's main context; none while the notebook is locked, closing or opening.
    [[nodiscard]] virtual model::ModelContext* mainContext() const = 0;
    // The account's encrypted preferences (where the session boards keep their layouts); none
    // while no notebook is open.
    [[nodiscard]] virtual model::PreferencesStore* preferences() const = 0;
    // Where stored cards are decoded away from the main thread, and the limit on that work.
    [[nodiscard]] virtual Executor& decodingExecutor() = 0;
    [[nodiscard]] virtual WorkLimiter& decodingLimiter() = 0;

    // The notebook preference "privacy.hideClientNames".
    [[nodiscard]] virtual bool hidesClientNames() const = 0;

    virtual void reloadSessions() = 0;
    // Plays the effect when interface sounds may play now.
    virtual void playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) = 0;
    // Leaves the sessions section for the client's record, remembering the way back.
    virtual void openClientRecord(const Uuid& clientID, const Uuid& sessionID) = 0;

    // Renames the session in the open notebook (the name is trimmed) and reloads the sessions.
    // Without an open notebook nothing happens.
    virtual void renameSession(const std::shared_ptr<model::TranscriptionSession>& session, std::string_view name) = 0;
    // Whether "Delete" may be offered now: not while the session records, is being finished or
    // is still processed after its recording.
    [[nodiscard]] virtual bool canDeleteSession(const model::TranscriptionSession& session) const = 0;
    // Deletes the session safely; a failure is shown by the workspace.
    virtual void deleteSession(const std::shared_ptr<model::TranscriptionSession>& session) = 0;

    // Brings the client's next-session preparation up to date: true when there is one to show,
    // false when there is nothing to prepare; fails with the reason's sentence.
    [[nodiscard]] virtual Task<Result<bool, std::string>> refreshUpNext(std::shared_ptr<model::Folder> client,
                                                                        model::ModelContext& context) = 0;

    // Generates the unanswered cards of the client's up-next record again (a preparation card's
    // "Retry"); nothing unless the record is still the client's current, ungenerated one.
    virtual void generateUpNextCards(const std::shared_ptr<model::Folder>& client, const Uuid& recordID,
                                     const std::shared_ptr<model::TranscriptionSession>& session,
                                     model::ModelContext& context) = 0;

    // A card the session's board asks for (a card put in a free cell; with `force` a retry or
    // an edited component, `insightTemplate` being its template from now on).
    virtual void generateBoardCard(const insights::InsightTemplate& insightTemplate,
                                   const std::shared_ptr<model::TranscriptionSession>& session,
                                   model::ModelContext& context, bool force) = 0;

    // Asks for the finished session's transcript as it is shown (speakers attributed); the
    // session's prepared presentation appears, and `presentationChanged` fires, once it is ready.
    virtual void requestPreparedTranscript(const std::shared_ptr<model::TranscriptionSession>& session,
                                           model::ModelContext& context) = 0;

    // The start of a new session, as the workspace runs it.
    [[nodiscard]] virtual bool isStartingRecording() const = 0;
    [[nodiscard]] virtual bool isFinishingSessionStart() const = 0;
    // When the new session became ready (the loading trace completes from there).
    [[nodiscard]] virtual std::optional<Date> sessionStartTraceFinishingAt() const = 0;
    // Asks for a new session of the client; refused without a visible change when a start
    // cannot begin now.
    virtual void startSession(const Uuid& clientID) = 0;
};

}  // namespace rizi::sessions
