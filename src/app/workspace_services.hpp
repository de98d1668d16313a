#pragma once

// What the workspace is handed: `WorkspaceServices`, the one set of services the service graph
// (`views/service_graph.*`), the test rig and the headless tools fill. A service that is built
// implements a narrow interface declared in its own folder (`transcription::
// TranscriptionServicing`, `audio::AudioCapturing`, `completion::SessionNamingServicing`,
// `insights::InsightGenerationServicing`, `fact_analysis::FactAnalysisServicing`,
// `clients::FolderLibraryServicing`, `account::RedirectHandling`,
// `backup::NotebookBackupServicing`, `settings::SoftwareUpdateServicing`) and is handed in as it
// is: app composes and does not forward. Declared here are the workspace's own needs: the
// signed-in account, the language-model client's configuration, the sleep hold, and the session
// import's interface.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "account/redirect_handling.hpp"
#include "audio/audio_capturing.hpp"
#include "backup/notebook_backup_servicing.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "clients/folder_library_servicing.hpp"
#include "completion/session_naming_servicing.hpp"
#include "fact_analysis/fact_analysis_servicing.hpp"
#include "insights/insight_generation_servicing.hpp"
#include "settings/software_update_servicing.hpp"
#include "transcription/transcription_servicing.hpp"
#include "vault/vault_screen_host.hpp"

namespace rizi {
class Clock;
class Executor;
}  // namespace rizi

namespace rizi::model {
class Folder;
class ModelContext;
class PersistenceNotices;
class PreferencesStore;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::settings {
class SettingsManager;
}

namespace rizi::store {
class AccountWorkspaceController;
}

namespace rizi::ui_kit {
class InterfaceSounds;
}

namespace rizi::vault {
class ClinicalTransport;
class VaultController;
class VaultKeychainStoring;
class VaultPreferences;
}  // namespace rizi::vault

namespace rizi::app {

// Who is signed in, as the workspace follows it.
class SignedInAccount {
public:
    virtual ~SignedInAccount() = default;
    [[nodiscard]] virtual std::optional<std::string> currentUserID() const = 0;
    [[nodiscard]] virtual bool isAuthenticated() const = 0;
    [[nodiscard]] virtual Signal<>& changed() = 0;
    // Signs the account out (the stored sign-in ends); the failure's sentence otherwise.
    [[nodiscard]] virtual Task<Result<void, std::string>> signOut() = 0;
    // Deletes the account at the service, then signs out; nothing changes when it fails.
    [[nodiscard]] virtual Task<Result<void, std::string>> eraseAccount() = 0;
    // The bearer token for the maker's services, refreshed first when it expires soon.
    [[nodiscard]] virtual Task<Result<std::string, std::string>> validAccessToken() = 0;
};

// The state of the audio capture, as the recording service publishes it.
using audio::RecordingCaptureState;

// The base of the services not built yet: their stand-ins say so.
class WorkspaceService {
public:
    virtual ~WorkspaceService() = default;
    [[nodiscard]] virtual bool isAvailable() const { return true; }
};

using settings::kBusyText;
using settings::SoftwareUpdateSafety;
using settings::SoftwareUpdateServicing;

// The notebook's language-model client and the services that ask the model through it
// (`LanguageModelLink` makes the client and hands it to them).
class LanguageModelServicing {
public:
    virtual ~LanguageModelServicing() = default;
    // Gives a token only for the account the client was made for.
    using TokenProvider = std::function<Task<Result<std::string, std::string>>()>;
    // The notebook of `accountID` opened: a new client for it, handed to every service that
    // asks the model (titles, speaker names).
    virtual void configure(const std::string& accountID, TokenProvider tokens, model::ModelContext& context) = 0;
};

class SessionImportServicing : public WorkspaceService {
public:
    // A share link or a session file for the import; a sentence when it cannot be taken now.
    [[nodiscard]] virtual std::optional<std::string> handleIncomingURL(const std::string& address) = 0;
    // A share link opened while the notebook is not open: kept for the next opening, which
    // resolves it; the sentence to show when it cannot be kept (not a share link, no keyring).
    [[nodiscard]] virtual std::optional<std::string> keepLinkUntilOpen(const std::string& address) = 0;
    virtual void cancelPendingImport() = 0;
    // Stops a resolution and throws staged files away, as cancelling does, but keeps the stored
    // link for the next opening (a lock, not the clinician's cancel).
    virtual void suspendUntilOpen() = 0;
    virtual void resumeAfterSignIn() = 0;
    [[nodiscard]] virtual bool isResolvingShare() const = 0;
    [[nodiscard]] virtual bool hasPendingImport() const = 0;
    // The staged files an import still waiting for its answer holds (it outlives a lock); the
    // opening's sweep of the staging folder keeps them.
    [[nodiscard]] virtual std::set<std::filesystem::path> stagedFiles() const = 0;
};

using backup::BackupSetupFlags;
using backup::NotebookBackupServicing;

// What the desktop shows as the reason while a session keeps the computer awake.
inline constexpr std::string_view kSessionInProgressReason = "Rizi Divirur session in progress";

// Keeps the computer awake while a session is started, recorded or finished.
class SessionSleepPreventing {
public:
    virtual ~SessionSleepPreventing() = default;
    virtual void begin(const std::string& reason) = 0;
    virtual void end() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
};

// Everything the workspace is handed, filled once by whoever builds it. The workspace keeps this
// one copy; its parts read it there.
struct WorkspaceServices {
    SignedInAccount* auth = nullptr;
    vault::VaultController* vault = nullptr;
    store::AccountWorkspaceController* storage = nullptr;
    vault::VaultKeychainStoring* keychain = nullptr;
    vault::ClinicalTransport* transport = nullptr;
    transcription::TranscriptionServicing* transcription = nullptr;
    audio::AudioCapturing* audio = nullptr;
    completion::SessionNamingServicing* sessionNaming = nullptr;
    LanguageModelServicing* languageModel = nullptr;  // none: no client is made when a notebook opens
    fact_analysis::FactAnalysisServicing* factAnalysis = nullptr;
    insights::InsightGenerationServicing* insights = nullptr;
    SessionImportServicing* imports = nullptr;
    NotebookBackupServicing* backup = nullptr;
    SoftwareUpdateServicing* updates = nullptr;
    clients::FolderLibraryServicing* library = nullptr;
    model::PersistenceNotices* persistence = nullptr;  // where the notebook hears of failed saves
    Clock* clock = nullptr;
    Executor* main = nullptr;
    model::PreferencesStore* preferences = nullptr;         // the account's encrypted preferences
    SessionSleepPreventing* sleepPrevention = nullptr;      // none: the computer may sleep
    account::RedirectHandling* hostedSignIn = nullptr;      // the identity provider's sign-in
    account::RedirectHandling* googleSignIn = nullptr;      // the older direct Google sign-in
    settings::SettingsManager* settings = nullptr;          // the program-wide preferences
    ui_kit::InterfaceSounds* sounds = nullptr;              // none: the interface is silent
    vault::VaultPreferences* preferenceFailures = nullptr;  // whose write failures are shown
};

}  // namespace rizi::app
