/*
 * Declares one object that answers two screen interfaces over a workspace and services it borrows.
 * Both interfaces hand out the same signal, so a change in the workspace or the preferences
 * reaches listeners of either screen, whichever screen caused it. The link holds a reference and
 * raw pointers and owns none of what they point to, so the workspace and the services must outlive
 * it.
 */
#pragma once

// The library screens' side of the workspace: what the session views and the clients screen read
// of it (sessions, clients, selection, the recording, the open notebook, the name-privacy
// preference) and what they ask of it. One link serves both, so what they share is answered once.

#include <memory>

#include "app/workspace.hpp"
#include "clients/clients_workspace.hpp"
#include "sessions/sessions_workspace.hpp"

namespace rizi::app {

class SessionsLink final : public sessions::SessionsWorkspace, public clients::ClientsWorkspace {
public:
    // Storage and preferences may stay null, and the getters then answer with null or a default.
    // The other pointers are dereferenced by the methods that use them, so they must be set before
    // those are called.
    struct Services {
        // Looked up again on each mainContext call, so a container that appears later is picked up
        // without rebuilding the link.
        store::AccountWorkspaceController* storage = nullptr;
        InsightGenerationServicing* insights = nullptr;
        model::PreferencesStore* preferences = nullptr;  // the account's encrypted preferences
        Executor* decoding = nullptr;                    // where stored cards are decoded
        WorkLimiter* decodingLimiter = nullptr;
        // Runs the tasks that deleteSession spawns.
        Executor* main = nullptr;
        clients::FolderLibrary* folderLibrary = nullptr;
    };

    SessionsLink(Workspace& workspace, Services services);
    ~SessionsLink() override;
    // A copy would share the signal callbacks' captured `this` with the original. Deleting the
    // copy operations also keeps the implicit moves from being declared, so the address those
    // callbacks hold stays valid for the link's whole life.
    SessionsLink(const SessionsLink&) = delete;
    SessionsLink& operator=(const SessionsLink&) = delete;

    // The same signal clientsChanged returns, so a listener connected through both interfaces is
    // called twice for one change.
    [[nodiscard]] Signal<>& sessionsChanged() override { return changed_; }
    [[nodiscard]] const std::vector<std::shared_ptr<model::TranscriptionSession>>& allSessions() const override;
    [[nodiscard]] std::optional<Uuid> selectedSessionID() const override;
    void setSelectedSessionID(std::optional<Uuid> id) override;
    [[nodiscard]] std::optional<Uuid> pendingSessionID() const override;
    [[nodiscard]] bool isSessionsSection() const override;
    [[nodiscard]] std::shared_ptr<model::TranscriptionSession> recording() const override;
    [[nodiscard]] bool isFinishingRecording() const override;
    [[nodiscard]] int recordingNavigationRequest() const override;
    // The pointer is borrowed from the storage; null means no notebook can be read at the moment.
    [[nodiscard]] model::ModelContext* mainContext() const override;
    [[nodiscard]] model::PreferencesStore* preferences() const override { return services_.preferences; }
    [[nodiscard]] Executor& decodingExecutor() override { return *services_.decoding; }
    [[nodiscard]] WorkLimiter& decodingLimiter() override { return *services_.decodingLimiter; }
    [[nodiscard]] bool hidesClientNames() const override;
    void reloadSessions() override;
    void playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) override;
    void openClientRecord(const Uuid& clientID, const Uuid& sessionID) override;
    void renameSession(const std::shared_ptr<model::TranscriptionSession>& session, std::string_view name) override;
    [[nodiscard]] bool canDeleteSession(const model::TranscriptionSession& session) const override;
    // Returns at once while the deletion goes on as a task; its bool result is not passed to the
    // caller.
    void deleteSession(const std::shared_ptr<model::TranscriptionSession>& session) override;
    [[nodiscard]] Task<Result<bool, std::string>> refreshUpNext(std::shared_ptr<model::Folder> client,
                                                                model::ModelContext& context) override;
    void generateBoardCard(const insights::InsightTemplate& insightTemplate,
                           const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                           bool force) override;
    void generateUpNextCards(const std::shared_ptr<model::Folder>& client, const Uuid& recordID,
                             const std::shared_ptr<model::TranscriptionSession>& session,
                             model::ModelContext& context) override;
    void requestPreparedTranscript(const std::shared_ptr<model::TranscriptionSession>& session,
                                   model::ModelContext& context) override;
    [[nodiscard]] bool isStartingRecording() const override;
    [[nodiscard]] bool isFinishingSessionStart() const override;
    [[nodiscard]] std::optional<Date> sessionStartTraceFinishingAt() const override;
    void startSession(const Uuid& clientID) override;

    // The clients screen's side.
    [[nodiscard]] Signal<>& clientsChanged() override { return changed_; }
    [[nodiscard]] clients::FolderLibrary& folderLibrary() override { return *services_.folderLibrary; }
    [[nodiscard]] bool isClientsSection() const override;
    [[nodiscard]] std::optional<Uuid> selectedClassID() const override;
    void setSelectedClassID(std::optional<Uuid> id) override;
    [[nodiscard]] Task<void> prepareNextSession(std::shared_ptr<model::Folder> client, bool selectLiveSession) override;
    void returnFromClientRecord() override;
    void showError(std::string sentence) override;

private:
    // A reference, so the link is bound to one workspace for life and cannot be pointed at
    // another.
    Workspace& workspace_;
    Services services_;
    Signal<> changed_;
    // Kept so the destructor can end the subscriptions; dropping either disconnect would leave a
    // callback able to reach a destroyed link.
    Connection workspaceChanged_;
    Connection preferencesChanged_;
    // Handles of deletions started here, held so the destructor can cancel them. Finished ones may
    // linger until the next deletion prunes the list.
    std::vector<TaskHandle<bool>> deletions_;
};

}  // namespace rizi::app
