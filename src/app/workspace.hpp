#pragma once

// The one central state object: it follows the signed-in account and the vault, opens the
// account's notebook once the vault is unlocked, locks it (preserving pending changes first),
// reacts to the access timers, sleep and screen lock, and to the store's save notices. All of
// it runs on the main executor; long work runs in stored tasks that carry the account
// generation and apply nothing once it has changed.

#include <memory>
#include <optional>
#include <string>

#include "app/workspace_services.hpp"
#include "audio/recording_route.hpp"
#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/notification_center.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "model/folder.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "settings/settings_manager.hpp"
#include "store/account_workspace_controller.hpp"
#include "ui_kit/interface_sounds.hpp"
#include "vault/clinical_transport.hpp"
#include "vault/vault_controller.hpp"
#include "vault/vault_keychain.hpp"
#include "vault/vault_preferences.hpp"
#include "vault/vault_screen_host.hpp"

namespace rizi::app {

struct PersistenceNotice {
    std::optional<std::string> message;
    bool stoppedSessionNeedsSave = false;
    bool operator==(const PersistenceNotice&) const = default;
};

inline constexpr std::string_view kLockRecoveryText =
    "The latest changes need recovery. Keep Rizi Divirur open and retry after checking disk space. ";
inline constexpr std::string_view kMountRecoveryText = "Notebook changes require recovery: ";
inline constexpr std::string_view kDefaultPersistenceText = "The local save did not complete.";
inline constexpr std::string_view kRetentionFailureText =
    "Couldn\u2019t shred expired transcripts. Rizi Divirur will retry. ";
inline constexpr std::string_view kNotAuthenticatedText = "You are not authenticated. Please log in.";
inline constexpr std::string_view kUnlockBeforeImportText = "Unlock your data before importing a session.";
inline constexpr std::string_view kWaitBeforeQuitText =
    "Wait for the session to finish starting or saving before quitting.";
inline constexpr std::string_view kBusyText = "Updates wait until your session and saved work have finished.";
inline constexpr std::string_view kAccountDeletedCleanupText = "Your account was deleted, but local cleanup failed: ";
inline constexpr std::string_view kCleanupText = "Local cleanup could not finish. Retry from Settings. ";
inline constexpr std::string_view kTranscriptionStoppedText =
    "Transcription stopped. The text captured so far has been kept. ";
inline constexpr std::string_view kMicrophoneLostText =
    "The microphone disconnected and could not reconnect. The text captured so far has been kept.";
inline constexpr std::string_view kPrepareNextSessionFailureText = "Couldn\u2019t prepare for the next session: ";
inline constexpr std::string_view kClientsSection = "clients";
inline constexpr std::string_view kSessionsSection = "sessions";
inline constexpr std::string_view kSettingsSection = "settings";
inline constexpr Duration kAccessCheckInterval = std::chrono::seconds(1);
inline constexpr Duration kTranscriptSaveDelay = std::chrono::seconds(2);
inline constexpr Duration kMaintenanceInterval = std::chrono::seconds(30);

class Workspace final : public vault::VaultScreenWorkspace {
public:
    struct Services {
        SignedInAccount* auth = nullptr;
        vault::VaultController* vault = nullptr;
        store::AccountWorkspaceController* storage = nullptr;
        vault::VaultKeychainStoring* keychain = nullptr;
        vault::ClinicalTransport* transport = nullptr;
        TranscriptionServicing* transcription = nullptr;
        AudioCapturing* audio = nullptr;
        SessionNamingServicing* sessionNaming = nullptr;
        FactAnalysisServicing* factAnalysis = nullptr;
        InsightGenerationServicing* insights = nullptr;
        SessionImportServicing* imports = nullptr;
        NotebookBackupServicing* backup = nullptr;
        SoftwareUpdateServicing* updates = nullptr;
        FolderLibraryServicing* library = nullptr;
        NotificationCenter* notifications = nullptr;
        Clock* clock = nullptr;
        Executor* main = nullptr;
        model::PreferencesStore* preferences = nullptr;  // the account's encrypted preferences
        SessionSleepPreventing* sleepPrevention = nullptr;
        RedirectHandling* hostedSignIn = nullptr;  // the identity provider's sign-in
        RedirectHandling* googleSignIn = nullptr;  // the older direct Google sign-in
        settings::SettingsManager* settings = nullptr;  // the program-wide preferences
        ui_kit::InterfaceSounds* sounds = nullptr;    // none: the interface is silent
        vault::VaultPreferences* preferenceFailures = nullptr;  // whose write failures are shown
    };

    explicit Workspace(Services services);
    ~Workspace() override;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Published state; `changed` fires after each change.
    Signal<> changed;
    [[nodiscard]] Signal<>& workspaceChanged() override { return changed; }
    [[nodiscard]] bool isOpeningNotebook() const { return isOpeningNotebook_; }
    [[nodiscard]] bool isClosingNotebook() const override { return isClosingNotebook_; }
    void setIsClosingNotebook(bool closing);
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    void setError(std::optional<std::string> error);
    [[nodiscard]] const PersistenceNotice& persistenceNotice() const { return persistenceNotice_; }
    [[nodiscard]] const Uuid& accountGeneration() const { return accountGeneration_; }
    [[nodiscard]] bool isDeletingNotebook() const { return isDeletingNotebook_; }

    // The signed-in user's identifier; none when nobody is signed in.
    [[nodiscard]] std::optional<std::string> currentAccountID() const override;

    // The notebook's backup and restore (its status on the backup service, for the lock screen).
    [[nodiscard]] NotebookBackupServicing& notebookBackup() const { return *services_.backup; }
    [[nodiscard]] Task<Result<vault::NotebookRemoteStatus, std::string>> fetchNotebookRemoteStatus() override {
        return notebookBackup().fetchStatus();
    }

    // Brings the workspace in line with the signed-in account and the vault.
    void reconcileAccount() override;
    // True when the notebook of the account signed in at the call is open and unlocked.
    [[nodiscard]] Task<bool> completeUnlock() override;

    // Starts a lock when the vault is unlocked and none runs.
    void lockNotebook();
    void beginManualLock();
    [[nodiscard]] bool isSweepingTranscripts() const { return retentionTask_.isValid(); }
    // The window plays the closing doors and lowers `isClosingNotebook` when they end; without
    // it the workspace lowers the flag itself after a lock.
    void setShowsClosingSequence(bool shows) { showsClosingSequence_ = shows; }
    [[nodiscard]] bool isLocking() const { return lockingTask_.isValid(); }

    // Handlers of the timers and system events.
    void verifyNotebookAccess();
    void lockForSleep();
    void periodicMaintenance();
    void didBecomeActive();

    [[nodiscard]] SoftwareUpdateSafety softwareUpdateSafety(bool ignoringDeletion) const;

    // The token provider of the maker's completion services: a token only for the account that
    // was signed in when the provider was made, checked before and after the token is fetched.
    using TokenProvider = std::function<Task<Result<std::string, std::string>>()>;
    [[nodiscard]] TokenProvider accountCheckedTokenProvider(std::string accountID);

    // An address opened with the program: a waiting sign-in's redirect goes back to it; anything
    // else is a shared session, taken only while the notebook is unlocked.
    void openURL(const std::string& address);
    // Brings the main window forward (set by the window when it first appears).
    void setShowWindow(std::function<void()> showWindow) { showWindow_ = std::move(showWindow); }

    // Navigation: the library's section, the selected client and session, and the way back
    // from a client record opened from a session. Each setter runs its rule.
    enum class RecordPageTransition { openClient, returnToSession };
    [[nodiscard]] const std::vector<std::shared_ptr<model::TranscriptionSession>>& sessions() const { return sessions_; }
    [[nodiscard]] const std::optional<Uuid>& selectedSessionID() const { return selectedSessionID_; }
    void setSelectedSessionID(std::optional<Uuid> id);
    [[nodiscard]] const std::optional<Uuid>& selectedClassID() const { return selectedClassID_; }
    void setSelectedClassID(std::optional<Uuid> id);
    [[nodiscard]] const std::string& section() const { return section_; }
    void setSection(std::string section);
    [[nodiscard]] const std::optional<RecordPageTransition>& recordPageTransition() const {
        return recordPageTransition_;
    }
    void openClientRecord(const Uuid& clientID, const Uuid& sessionID);
    void returnFromClientRecord();
    // Refetches the account's sessions and clients and asks for a retention sweep.
    void reloadSessions();
    // The main context of the open notebook; none while no notebook is open.
    [[nodiscard]] model::ModelContext* modelContext() const;

    // The recorded session and its client; none while nothing records.
    [[nodiscard]] std::optional<audio::RecordingRoute> recordingRoute() const;
    // Shows the recorded session and raises `recordingNavigationRequest`, so that observers
    // scroll to it even when it was already selected.
    void openRecordingRoute();
    [[nodiscard]] bool isShowingRecordingRoute() const;
    [[nodiscard]] std::int64_t recordingNavigationRequest() const { return recordingNavigationRequest_; }
    // Whether an interface sound may play now: sounds are on, no session is starting, recording
    // or finishing, and the notebook is unlocked and not closing.
    [[nodiscard]] bool interfaceSoundsAllowed() const;
    // Plays the effect when sounds are allowed now; otherwise nothing.
    void playInterfaceSound(ui_kit::InterfaceSounds::Effect effect);

    // Opening a client: its next-session preparation is brought up to date, then the selection
    // becomes the preparation (no session) or the client's latest finished session. A recording
    // of that client is selected instead when `recordingFirst`. Never overrides a choice the
    // user made while it waited; a failure's sentence goes to `error`.
    [[nodiscard]] Task<void> prepareNextSession(std::shared_ptr<model::Folder> client, bool recordingFirst);

    // The session road's state; each setter keeps the computer awake while any is set.
    [[nodiscard]] const std::shared_ptr<model::TranscriptionSession>& recording() const { return recording_; }
    void setRecording(std::shared_ptr<model::TranscriptionSession> session);
    [[nodiscard]] bool isStartingRecording() const { return isStartingRecording_; }
    void setIsStartingRecording(bool starting);
    [[nodiscard]] bool isFinishingRecording() const { return isFinishingRecording_; }
    void setIsFinishingRecording(bool finishing);

    // The session road's services report: a failed transcription or a lost microphone shows its
    // sentence and stops the recording (its text so far is kept).
    void transcriptionStatusChanged(const TranscriptionStatus& status);
    void captureStateChanged(RecordingCaptureState state);
    // Before a live fact analysis: speakers assigned and the transcript so far saved; the audio
    // time the speakers reach. Cancelled when that session no longer records.
    [[nodiscard]] Task<Result<double, std::string>> prepareLiveTranscript(
        std::shared_ptr<model::TranscriptionSession> session);

    // Ends the recording: capture stopped, transcript final and saved with the session marked
    // finished, then the after-session work queued. True when it finished and saved for the
    // account that was signed in at the call.
    [[nodiscard]] Task<bool> stopRecording();
    // The retry the save-failure bar offers: the whole stop again when a stop's save failed,
    // otherwise the notebook saved again.
    [[nodiscard]] Task<void> retryStoppedSessionSave();
    [[nodiscard]] bool isRetryingPersistence() const { return isRetryingPersistence_; }
    // Hands the update controller the workspace's safety check and its save before installing.
    void configureSoftwareUpdates();

    // Everything pending on disk: the notebook saved and the writer and preferences settled.
    // Refused (the busy sentence) while work is under way or when the account changed meanwhile.
    [[nodiscard]] Task<Result<void, std::string>> flushPendingSaves(bool ignoringDeletion);
    // Saves, locks, then signs out; failures go to `error`.
    [[nodiscard]] Task<void> signOut() override;

    // A revision of the live transcript from the transcription service: applied to the
    // recording session, and saved 2.0 s after the first revision of a burst.
    void applyTranscriptRevision(const std::vector<model::TranscriptItem>& items, std::int64_t changedFrom);
    void scheduleSave();
    [[nodiscard]] bool isSaveDue() const { return saveTimer_.isArmed(); }
    [[nodiscard]] bool isSavingTranscript() const { return checkpointTask_.isValid() && !checkpointTask_.isDone(); }

    // What a request to quit gets: at once, refused, a question to finish the recording, or
    // the pending writes saved first.
    enum class QuitDecision { now, cancel, askToFinishRecording, saveFirst };
    [[nodiscard]] QuitDecision quitDecision();
    // The save before quitting: true when everything pending is on disk; the failure in `error`.
    [[nodiscard]] Task<bool> saveBeforeQuit();
    // "Finish and Quit": the recording stopped and saved, then everything pending saved.
    [[nodiscard]] Task<bool> finishRecordingBeforeQuit();
    // Whether a deletion of this computer's notebook may start now.
    [[nodiscard]] bool canDeleteLocalData() const;
    // Removes this computer's copy of the signed-in account's notebook (store, files, per-account
    // preferences, keychain items), after deleting the account at the service when asked, and
    // signs out afterwards when asked. The failure's sentence otherwise.
    [[nodiscard]] Task<Result<void, std::string>> deleteLocalData(bool signOut, bool deleteAccount);
    [[nodiscard]] bool showsLockedSettings() const { return showsLockedSettings_; }
    void setShowsLockedSettings(bool shows);

private:
    void reset();
    void setIsDeletingNotebook(bool deleting);
    // Ends a deletion: the flag drops and the workspace re-derives itself.
    void endDeletion();
    void endOpening(const Uuid& generation);
    void failOpening(const Uuid& generation, const std::string& description);
    [[nodiscard]] Task<void> runOpening(Uuid generation, std::string accountID,
                                        std::shared_ptr<vault::VaultAccess> access);
    [[nodiscard]] Task<void> runMountCheckpoint(TaskHandle<void> retention);
    [[nodiscard]] Task<void> finishLock(TaskHandle<void> retention);
    void persistenceDidFail(const Notification& notification);
    void persistenceDidRecover(const Notification& notification);
    [[nodiscard]] bool concernsOpenAccount(const Notification& notification) const;
    void scheduleTranscriptRetention(std::optional<Uuid> sessionID = std::nullopt);
    // Work that resumes by itself later (titles, cards, fact analysis) stops, so that it cannot
    // refuse a quit or a sign-out for ever.
    void stopResumableWork();
    [[nodiscard]] Task<void> saveTranscriptCheckpoint();
    [[nodiscard]] Task<void> runRetention(std::vector<std::shared_ptr<model::TranscriptionSession>> sessions,
                                          model::ModelContext& context, std::string accountID, Uuid generation);
    void updateSleepPrevention();
    void sectionDidChange();
    void selectedClassIDDidChange();
    void selectedSessionIDDidChange(const std::optional<Uuid>& previous);
    void resetNavigation();
    void publish() { changed.emit(); }
    [[nodiscard]] Task<void> prepareAfterSession(std::shared_ptr<model::Folder> client,
                                                 std::shared_ptr<model::ModelContext> context, Uuid generation);
    void selectLatestCompletedSession(const model::Folder& client);

    Services services_;
    Uuid accountGeneration_ = Uuid::random();
    bool isOpeningNotebook_ = false;
    bool isClosingNotebook_ = false;
    bool isDeletingNotebook_ = false;
    bool mountCheckpointComplete_ = false;
    bool showsClosingSequence_ = false;
    bool showsLockedSettings_ = false;
    std::optional<std::string> error_;
    PersistenceNotice persistenceNotice_;
    TaskHandle<void> openingTask_;
    TaskHandle<void> mountCheckpointTask_;
    TaskHandle<void> lockingTask_;
    TaskHandle<void> retentionTask_;
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions_;
    std::optional<Uuid> selectedSessionID_;
    std::optional<Uuid> selectedClassID_;
    std::string section_ = std::string(kClientsSection);
    std::optional<RecordPageTransition> recordPageTransition_;
    std::optional<std::pair<Uuid, Uuid>> clientRecordReturnTarget_;  // client, session
    std::shared_ptr<model::TranscriptionSession> recording_;
    bool isStartingRecording_ = false;
    bool isFinishingRecording_ = false;
    bool isRetryingPersistence_ = false;
    std::int64_t recordingNavigationRequest_ = 0;
    TaskHandle<void> afterSessionPreparation_;
    TaskHandle<bool> failureStop_;
    std::function<void()> showWindow_;
    std::vector<Connection> subscriptions_;
    Timer saveTimer_;
    TaskHandle<void> checkpointTask_;
    Timer accessTimer_;
    Timer maintenanceTimer_;
    Lifetime lifetime_;
};

}  // namespace rizi::app
