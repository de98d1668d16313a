#pragma once

// The composition root: every service of the program and the one workspace, built by
// buildServiceGraph in dependency order: the main executor and clocks, the plain preferences and
// settings, the HTTPS client and analytics, the identity provider and authentication, the vault
// (PAM presence, keyring, security-key passkeys), the account's store, the recording service, the
// transcription, the language model's client with naming and card generation, the notebook's
// backup, the rooms' weather source and window frame, the software updates, the folder library,
// the workspace (its one
// `WorkspaceServices` filled here by field name) and its root state, and the desktop's hooks. Each
// service is handed to the workspace as it is, through the interface it implements. Members go in
// reverse order, each before what it uses.

#include <memory>

#include "account/authentication_service.hpp"
#include "account/cognito_sign_in.hpp"
#include "account/views/xdg_sign_in_presenter.hpp"
#include "app/language_model_link.hpp"
#include "app/library_screens.hpp"
#include "app/root_state.hpp"
#include "app/session_import_coordinator.hpp"
#include "app/signed_in_account.hpp"
#include "app/views/desktop_events_bridge.hpp"
#include "app/views/desktop_preferences.hpp"
#include "app/views/qt_main_executor.hpp"
#include "app/views/system_events.hpp"
#include "app/workspace.hpp"
#include "audio/audio_capture_service.hpp"
#include "backup/notebook_backup_coordinator.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "clients/folder_library.hpp"
#include "completion/session_naming_coordinator.hpp"
#include "fact_analysis/client_fact_analysis_coordinator.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "room/client_room_choices.hpp"
#include "room/views/desktop_location_service.hpp"
#include "room/weather_service_client.hpp"
#include "room/window_frame_style.hpp"
#include "room/window_weather.hpp"
#include "settings/settings_manager.hpp"
#include "settings/software_updates.hpp"
#include "store/account_storage_paths.hpp"
#include "store/account_workspace_controller.hpp"
#include "store/user_defaults.hpp"
#include "tile_board/stored_session_boards.hpp"
#include "transcription/local_transcription_service.hpp"
#include "ui_kit/animation.hpp"
#include "vault/pam_user_presence.hpp"
#include "vault/vault_controller.hpp"
#include "vault/vault_keychain.hpp"
#include "vault/vault_notebook_preferences.hpp"
#include "vault/vault_preferences.hpp"
#include "vault/views/passkey_prompt.hpp"
#include "vault/views/presence_sheet.hpp"

namespace rizi::app {

[[nodiscard]] store::UserDirectories programDirectories();

// Closes the program's executor once every other member is gone, so late resumptions from
// threads still running then are dropped rather than run against destroyed services.
struct MainExecutorClosing {
    explicit MainExecutorClosing(QtMainExecutor& program) : executor(program) {}
    QtMainExecutor& executor;
    MainExecutorClosing(const MainExecutorClosing&) = delete;
    MainExecutorClosing& operator=(const MainExecutorClosing&) = delete;
    ~MainExecutorClosing() { executor.close(); }
};

struct ServiceGraph {
    QtMainExecutor& main = QtMainExecutor::program();
    MainExecutorClosing closing{main};
    SystemClock clock;
    ui_kit::AnimationClock animations{clock, main};
    store::UserDirectories directories = programDirectories();
    store::FileUserDefaults plainDefaults{directories.applicationSupport() / "preferences.json"};
    settings::SettingsManager settings{plainDefaults};
    vault::VaultPreferences& preferences = vault::VaultPreferences::shared();
    vault::VaultNotebookPreferences notebookPreferences{preferences};
    std::shared_ptr<http::Client> transport;
    account::XdgSignInPresenter presenter;
    std::shared_ptr<account::CognitoSignInService> cognito;
    store::InMemoryUserDefaults federatedDefaults;  // the federated session store never reads them
    std::unique_ptr<account::AuthenticationService> authentication;
    std::unique_ptr<AuthenticationAccount> signedIn;
    vault::QtPresencePrompt passwordPrompt{animations};
    std::unique_ptr<vault::PamUserPresence> presence;
    std::shared_ptr<vault::VaultKeychain> keychain;
    vault::QtPasskeyPromptSurface passkeyPrompt;
    std::unique_ptr<vault::VaultController> vault;
    std::unique_ptr<store::AccountWorkspaceController> storage;
    audio::AppAudioSessionCoordinator audioSessions;
    // The recording service's questions to the sound server, which wait for its answer: kept off
    // the background pool, where a server that hangs would hold up the lock's sealing.
    SerialQueue soundServerQuestions{"com.varnel.zudovadudod.audio-capture.server"};
    std::unique_ptr<audio::AudioCaptureService> audioCapture;
    std::unique_ptr<transcription::TessaphonDiarizer> diarizer;
    std::unique_ptr<transcription::LocalTranscriptionService> transcription;
    std::unique_ptr<completion::SessionNamingCoordinator> naming;
    std::unique_ptr<tile_board::StoredSessionBoards> sessionBoards;
    std::unique_ptr<insights::InsightGenerationCoordinator> insightCoordinator;
    std::unique_ptr<LanguageModelLink> languageModel;
    std::unique_ptr<fact_analysis::ClientFactAnalysisCoordinator> factAnalysis;
    DedoSessionImportCoordinator imports{{.preferences = &preferences, .main = &main}};
    std::unique_ptr<backup::NotebookBackupCoordinator> backup;
    // The rooms' one weather source (the desktop's position, the configured provider), the frame
    // every room window wears and the lamp and rug of the clients room, all over the plain
    // preferences.
    std::unique_ptr<room::DesktopLocationService> weatherLocation;
    std::unique_ptr<room::WeatherServiceClient> weatherService;
    std::unique_ptr<room::WindowWeather> weather;
    room::WindowFrameStyleChoice windowFrames{plainDefaults};
    room::ClientRoomChoices roomChoices{plainDefaults};
    std::unique_ptr<settings::SoftwareUpdates> updates;
    // How an installed update starts: set by the application, which quits first.
    std::function<void(const std::filesystem::path&)> relaunch;
    std::unique_ptr<clients::FolderLibrary> folderLibrary;
    std::unique_ptr<SessionSleepPrevention> sleepPrevention;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<RootState> rootState;
    std::unique_ptr<LibraryScreens> libraryScreens;
    std::unique_ptr<LogindDelayWatcher> sleepWatcher;
    std::unique_ptr<LogindDelayWatcher> shutdownWatcher;
    std::unique_ptr<ScreenLockWatcher> screenWatcher;
    std::unique_ptr<DesktopEventsBridge> desktopEvents;
    std::unique_ptr<DesktopPreferences> desktopPreferences;
};

// Needs the application object; the program has one graph.
[[nodiscard]] std::unique_ptr<ServiceGraph> buildServiceGraph();

}  // namespace rizi::app
