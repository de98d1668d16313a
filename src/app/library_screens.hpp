#pragma once

// What the library's screens are handed of the workspace, composed: the session views'
// `sessions::SessionsWorkspace` and the clients screen's `clients::ClientsWorkspace`. Each part
// comes from the object that owns it (the notebook's sessions, the navigation, the recording
// road, the workspace's own actions, card generation, the folder library); what is composed here
// is one change signal (the workspace's and the notebook preferences'), the hidden-names
// preference and where stored cards are decoded.

#include "app/workspace.hpp"
#include "clients/clients_workspace.hpp"
#include "sessions/sessions_workspace.hpp"

namespace rizi::app {

class LibraryScreens final : public sessions::SessionsWorkspace, public clients::ClientsWorkspace {
public:
    struct Parts {
        insights::CardRequests* cards = nullptr;
        clients::FolderLibrary* folderLibrary = nullptr;
        model::PreferencesStore* preferences = nullptr;  // the account's encrypted preferences
        Executor* decoding = nullptr;                    // where stored cards are decoded
        WorkLimiter* decodingLimiter = nullptr;
        facts_board::FactsAnalysis* facts = nullptr;  // none: the boards review nothing
        room::WindowWeather* weather = nullptr;       // the rooms' weather source
        room::ClientRoomChoices* roomChoices = nullptr;
        room::WindowFrameStyleChoice* windowFrames = nullptr;
    };

    LibraryScreens(Workspace& workspace, Parts parts);
    LibraryScreens(const LibraryScreens&) = delete;
    LibraryScreens& operator=(const LibraryScreens&) = delete;

    [[nodiscard]] Signal<>& sessionsChanged() override { return changed_; }
    [[nodiscard]] Signal<>& clientsChanged() override { return changed_; }
    [[nodiscard]] model::PreferencesStore* preferences() const override { return parts_.preferences; }
    [[nodiscard]] bool hidesClientNames() const override;
    [[nodiscard]] Executor& decodingExecutor() override { return *parts_.decoding; }
    [[nodiscard]] WorkLimiter& decodingLimiter() override { return *parts_.decodingLimiter; }
    [[nodiscard]] clients::FolderLibrary& folderLibrary() override { return *parts_.folderLibrary; }
    [[nodiscard]] room::WindowWeather* roomWeather() override { return parts_.weather; }
    [[nodiscard]] room::ClientRoomChoices* roomChoices() override { return parts_.roomChoices; }
    [[nodiscard]] room::WindowFrameStyleChoice* roomWindowFrames() override { return parts_.windowFrames; }

    [[nodiscard]] clients::NotebookSessions& notebookSessions() override { return workspace_.notebook(); }
    [[nodiscard]] clients::LibrarySelection& selection() override { return workspace_.navigation(); }
    [[nodiscard]] clients::RecordingProgress& recordingProgress() override { return workspace_.recordingRoad(); }
    [[nodiscard]] sessions::SessionActions& sessionActions() override { return workspace_; }
    [[nodiscard]] clients::ClientActions& clientActions() override { return workspace_; }
    [[nodiscard]] insights::CardRequests& cards() override { return *parts_.cards; }
    [[nodiscard]] facts_board::FactsAnalysis* factsAnalysis() override { return parts_.facts; }

private:
    Workspace& workspace_;
    Parts parts_;
    Signal<> changed_;
    Connection workspaceChanged_;
    Connection preferencesChanged_;
};

}  // namespace rizi::app
