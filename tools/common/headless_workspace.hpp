#pragma once

// The workspace with the real vault, encrypted store and notebook files in a temporary folder,
// on a fake clock and a manual executor, with the keyring held in memory and a scripted
// sign-in, so developer tools can drive it without touching the user's own data. It fills the
// same `WorkspaceServices` as the program: the real client library, naming and card generation
// (never configured: no language model answers here), the update controller of a build without
// a feed (it never checks), no backup service, and no capture or transcription (nothing records
// here).

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/session_import_coordinator.hpp"
#include "app/workspace.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "clients/folder_library.hpp"
#include "completion/session_naming_coordinator.hpp"
#include "fact_analysis/client_fact_analysis_coordinator.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/preferences_store.hpp"
#include "settings/insight_template_store.hpp"
#include "settings/settings_manager.hpp"
#include "settings/software_updates.hpp"
#include "store/closing_recovery.hpp"
#include "store/user_defaults.hpp"
#include "vault/memory_keychain.hpp"

namespace rizi::tools {

// No backup service answers here: setup is never due and no pass runs, so the tools' sessions
// start as they would on a notebook whose backup is set up.
class NoBackup final : public backup::NotebookBackupServicing {
public:
    [[nodiscard]] backup::BackupSetupFlags setupFlags() const override { return {true, true, false}; }
    [[nodiscard]] bool requiresSetupBeforeSession() const override { return false; }
    void setNeedsSetup(bool) override {}
    void setShowsSetup(bool) override {}
    [[nodiscard]] Task<Result<vault::NotebookRemoteStatus, std::string>> fetchStatus() override {
        co_return vault::NotebookRemoteStatus{};
    }
    void reset() override {}
    void refreshLocalState() override {}
    [[nodiscard]] bool isBusy() const override { return false; }
    [[nodiscard]] Task<void> stopAndWait() override { co_return; }
    void requestBackup() override {}
};

class ScriptedAccount final : public app::SignedInAccount {
public:
    std::optional<std::string> currentUserID() const override { return userID; }
    bool isAuthenticated() const override { return userID.has_value(); }
    Signal<>& changed() override { return changedSignal; }
    Task<Result<void, std::string>> signOut() override;
    Task<Result<void, std::string>> eraseAccount() override;
    Task<Result<std::string, std::string>> validAccessToken() override;
    void set(std::optional<std::string> id);

    std::optional<std::string> userID;
    Signal<> changedSignal;
};

// Nothing records in a headless workspace: no capture starts and no transcription runs.
class NoAudioCapture final : public audio::AudioCapturing {
public:
    bool isRecording() const override { return false; }
    Task<bool> requestMicrophonePermissionIfNeeded() override { co_return false; }
    Task<Result<audio::ChunkStreamPtr, audio::CaptureError>> startRecording() override {
        co_return fail(audio::AudioCaptureError::microphonePermissionDenied());
    }
    void stopRecording() override {}
    Task<void> finishRecording() override { co_return; }
    void setInputMuted(bool) override {}
    void setRecordingPaused(bool) override {}
    audio::RecordingCaptureState captureState() const override { return audio::RecordingCaptureState::idle; }
    bool isInputMuted() const override { return false; }
    bool isRecordingPaused() const override { return false; }
    std::int64_t droppedInferenceChunks() const override { return 0; }
    audio::InputLevels inputLevels() const override { return {}; }
};

class NoTranscription final : public transcription::TranscriptionServicing {
public:
    const transcription::LocalTranscriptionStatus& status() const override { return status_; }
    void setTherapistName(std::string) override {}
    Task<Result<void, transcription::SpeechRecognitionError>> prepareModel() override {
        co_return fail(transcription::SpeechRecognitionError::unavailable());
    }
    bool startTranscription(audio::ChunkStreamPtr, std::shared_ptr<model::TranscriptionSession>,
                            std::optional<Date>) override {
        return false;
    }
    void stopTranscription() override {}
    void flushPublication() override {}
    bool isFinalizingSpeakers() const override { return false; }
    Task<void> finishTranscription() override { co_return; }
    const std::vector<model::TranscriptItem>& transcripts() const override { return lines_; }
    void clearTranscripts() override {}
    Task<Result<double, std::string>> identifySpeakers(std::shared_ptr<model::TranscriptionSession>, bool) override {
        co_return 0.0;
    }

private:
    transcription::LocalTranscriptionStatus status_{transcription::LocalTranscriptionStatus::Kind::failed,
                                                    transcription::SpeechRecognitionError::unavailable().description()};
    std::vector<model::TranscriptItem> lines_;
};

class HeadlessWorkspace final {
public:
    HeadlessWorkspace();
    ~HeadlessWorkspace();
    HeadlessWorkspace(const HeadlessWorkspace&) = delete;
    HeadlessWorkspace& operator=(const HeadlessWorkspace&) = delete;

    // Runs posted work and the store's file work until nothing is left.
    void settle();
    void run(Task<void> task);
    // Signs in, makes the notebook and opens it.
    [[nodiscard]] bool signInAndOpen(const std::string& accountID);

    std::filesystem::path folder;
    ManualExecutor main;
    FakeClock clock;
    std::shared_ptr<vault::MemoryKeychain> keychain = std::make_shared<vault::MemoryKeychain>();
    std::unique_ptr<vault::VaultController> vault;
    store::InMemoryUserDefaults defaults;
    std::unique_ptr<store::VaultClosingRecovery> recovery;
    settings::InsightTemplateStore templates;
    settings::SettingsManager settings{defaults};
    std::unique_ptr<store::AccountWorkspaceController> storage;
    vault::ClinicalTransport transport;
    model::PersistenceNotices persistence;
    model::InMemoryPreferencesStore preferences;
    ScriptedAccount account;
    NoAudioCapture audio;
    NoTranscription transcription;
    completion::SessionNamingCoordinator naming{main, clock, &preferences};
    WorkLimiter preparationLimiter{2};
    insights::InsightGenerationCoordinator insights{insights::InsightGenerationCoordinator::Dependencies{
        .preparation = {&main, &main, &clock, &preparationLimiter, [] { return std::string("UTC"); }},
        .defaults = &preferences,
        .templates = &templates,
        .analytics = nullptr,
    }};
    // No language model answers here: nothing configures it, so it takes no work.
    fact_analysis::ClientFactAnalysisCoordinator factAnalysis{
        fact_analysis::ClientFactAnalysisCoordinator::Dependencies{
            .preparation = {&main, &main, &clock, &preparationLimiter, [] { return std::string("UTC"); }},
            .preferences = &preferences,
            .catalog = {},
        }};
    app::DedoSessionImportCoordinator imports{{.preferences = &preferences}};
    NoBackup backup;
    settings::SoftwareUpdates updates{{.defaults = &defaults, .main = &main, .clock = &clock}};
    std::unique_ptr<clients::FolderLibrary> library;
    std::unique_ptr<app::Workspace> workspace;
};

}  // namespace rizi::tools
