#pragma once

// The one central state object, composed of parts that each keep one concern: the notebook's
// session (opening, locking, sweeps), the recording road, the library's navigation, the quit
// guard and the account's maintenance (sign-out, deletion). The workspace builds them, hands
// each what it needs of the others as callbacks, and publishes one `changed` after any change
// of theirs. Each part publishes its state as one value (`NotebookPhase`, `RecordingState`,
// `NavigationState`, ...); views read those from the part. The services it is handed are kept in
// one `WorkspaceServices` that every part reads. All of it runs on the main executor.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account_maintenance.hpp"
#include "app/navigation.hpp"
#include "app/notebook_session.hpp"
#include "app/quit_guard.hpp"
#include "app/recording_road.hpp"
#include "app/workspace_services.hpp"
#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "clients/clients_workspace.hpp"
#include "model/folder.hpp"
#include "model/persistence_notices.hpp"
#include "model/preferences_store.hpp"
#include "sessions/sessions_workspace.hpp"
#include "settings/settings_manager.hpp"
#include "store/account_workspace_controller.hpp"
#include "ui_kit/interface_sounds.hpp"
#include "vault/clinical_transport.hpp"
#include "vault/vault_controller.hpp"
#include "vault/vault_keychain.hpp"
#include "vault/vault_preferences.hpp"
#include "vault/vault_screen_host.hpp"

namespace rizi::app {

inline constexpr std::string_view kUnlockBeforeImportText = "Unlock your data before importing a session.";
inline constexpr std::string_view kFinishUpdateBeforeSessionText =
    "Finish or dismiss the update before starting a session.";

// What the library's screens ask of it (`sessions::SessionActions`, `clients::ClientActions`) it
// answers itself.
class Workspace final : public vault::VaultScreenWorkspace,
                        public sessions::SessionActions,
                        public clients::ClientActions {
public:
    explicit Workspace(WorkspaceServices services);
    ~Workspace() override;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Fires after any change of the workspace or of one of its parts.
    Signal<> changed;
    [[nodiscard]] Signal<>& workspaceChanged() override { return changed; }

    [[nodiscard]] NotebookSession& notebook() { return notebook_; }
    [[nodiscard]] RecordingRoad& recordingRoad() { return road_; }
    [[nodiscard]] Navigation& navigation() { return navigation_; }
    [[nodiscard]] QuitGuard& quitGuard() { return quitGuard_; }
    [[nodiscard]] AccountMaintenance& account() { return account_; }

    // The sentence shown in the window's alert; every part reports its failures here.
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    void setError(std::optional<std::string> error);
    void showError(std::string sentence) override { setError(std::move(sentence)); }

    // The lock screen's side (`vault::VaultScreenWorkspace`), answered by the parts.
    [[nodiscard]] std::optional<std::string> currentAccountID() const override;
    [[nodiscard]] bool isClosingNotebook() const override { return notebook_.isClosingNotebook(); }
    void reconcileAccount() override { notebook_.reconcileAccount(); }
    [[nodiscard]] Task<bool> completeUnlock() override { return notebook_.completeUnlock(); }
    [[nodiscard]] Task<void> signOut() override { return account_.signOut(); }
    [[nodiscard]] Task<Result<vault::NotebookRemoteStatus, std::string>> fetchNotebookRemoteStatus() override {
        return services_.backup->fetchStatus();
    }

    // An address opened with the program: a waiting sign-in's redirect goes back to it; anything
    // else is a shared session, taken only while the notebook is unlocked.
    void openURL(const std::string& address);
    // Brings the main window forward (set by the window when it first appears).
    void setShowWindow(std::function<void()> showWindow) { showWindow_ = std::move(showWindow); }

    // Whether an interface sound may play now: sounds are on, the recording road is idle, and
    // the notebook is unlocked and not closing.
    [[nodiscard]] bool interfaceSoundsAllowed() const;
    // Plays the effect when sounds are allowed now; otherwise nothing.
    void playInterfaceSound(ui_kit::InterfaceSounds::Effect effect) override;

    // Starts a recorded session of the client shown on the clients screen (its new-session
    // button; "Try Again" after an access alert). Refused silently unless that client is shown
    // and nothing records, starts or finishes; refused with a sentence while an update needs the
    // user or the client cannot take a session; the backup setup opens instead when it is due.
    void startSession(const Uuid& clientID) override;

    // Opening a client: its next-session preparation is brought up to date, then the selection
    // becomes the preparation (no session) or the client's latest finished session. A recording
    // of that client is selected instead when `recordingFirst`. Never overrides a choice the
    // user made while it waited; a failure's sentence goes to `error`.
    [[nodiscard]] Task<void> prepareNextSession(std::shared_ptr<model::Folder> client, bool recordingFirst) override;

    // Whether "Delete" may be offered for the session now: not while it records, is being
    // finished or is still processed after its recording.
    [[nodiscard]] bool canDeleteSession(const model::TranscriptionSession& session) const override;
    // Deletes the session: the deletion is saved and written first, its recording file removed
    // after that; a failure puts it back and its sentence goes to `error`. The selection leaves
    // a deleted session. True when it was deleted.
    [[nodiscard]] Task<bool> deleteSession(std::shared_ptr<model::TranscriptionSession> session);
    // The same, run by the workspace itself (a row's "Delete"); it ends with the workspace.
    void requestSessionDeletion(const std::shared_ptr<model::TranscriptionSession>& session) override;
    // Renames the session (the name trimmed) and reloads the sessions so the lists show it.
    // Without an open notebook nothing happens.
    void renameSession(const std::shared_ptr<model::TranscriptionSession>& session, std::string_view name) override;

private:
    void publish() { changed.emit(); }
    void selectLatestCompletedSession(const model::Folder& client);
    // What the parts call to announce a change and to report a failure's sentence.
    [[nodiscard]] std::function<void()> publisher();
    [[nodiscard]] std::function<void(std::string)> reporter();
    [[nodiscard]] NotebookSession::Hooks notebookHooks();

    WorkspaceServices services_;  // the one copy; the parts read it here
    std::optional<std::string> error_;
    std::function<void()> showWindow_;
    NotebookSession notebook_;
    RecordingRoad road_;
    Navigation navigation_;
    QuitGuard quitGuard_;
    AccountMaintenance account_;
    RecordingCaptureState captureState_ = RecordingCaptureState::idle;  // as the road last heard it
    bool transcriptionFailed_ = false;                                  // likewise
    std::vector<Connection> subscriptions_;
    std::vector<TaskHandle<bool>> deletions_;
    Lifetime lifetime_;
};

}  // namespace rizi::app
