#pragma once

// What the workspace needs of the services that other parts of the program provide, each
// through a narrow interface. Services that are not built yet have a stand-in here that holds
// no work, does nothing and says so (`isAvailable()` false); each is replaced by the real
// service when that arrives.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/capture_errors.hpp"
#include "audio/inference_chunk_stream.hpp"
#include "audio/recording_capture_state.hpp"
#include "base/date.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "model/transcript_values.hpp"
#include "vault/vault_screen_host.hpp"

namespace rizi::model {
class Folder;
class ModelContext;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::insights {
struct InsightTemplate;
}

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

class WorkspaceService {
public:
    virtual ~WorkspaceService() = default;
    [[nodiscard]] virtual bool isAvailable() const { return true; }
};

// Whether the workspace is in the middle of something an update must not interrupt.
struct SoftwareUpdateSafety {
    bool startingSession = false;
    bool recording = false;
    bool finishingSession = false;
    bool writingData = false;
    bool operator==(const SoftwareUpdateSafety&) const = default;
};

// The refusal while any of the above is under way (a save, an update, a deletion must wait).
inline constexpr std::string_view kBusyText = "Updates wait until your session and saved work have finished.";

// What the transcription service reports about itself; a failure carries its reason.
struct TranscriptionStatus {
    enum class Kind { failed, preparing, ready, processingBacklog, postSessionTranscription };
    Kind kind = Kind::ready;
    std::string reason;
};

// The state of the audio capture.
using audio::RecordingCaptureState;

// On-device transcription (`transcription::LocalTranscriptionService` through
// `TranscriptionLink`). Main executor only.
class TranscriptionServicing : public WorkspaceService {
public:
    using RevisionHandler =
        std::function<void(const std::vector<model::TranscriptItem>& items, std::int64_t changedFrom)>;

    [[nodiscard]] virtual TranscriptionStatus status() const = 0;
    // Fires after the status, the published lines or the finalising flag changed.
    [[nodiscard]] virtual Signal<>& changed() = 0;
    // Every publication of the live transcript: the whole list and the lowest changed index.
    virtual void setRevisionHandler(RevisionHandler handler) = 0;
    // The therapist's name, which the speaker decision tells apart from the client's.
    virtual void setTherapistName(std::string name) = 0;
    // Readies the recognizer for the next session; the failure's sentence.
    [[nodiscard]] virtual Task<Result<void, std::string>> prepareModel() = 0;
    // Opens a run over the recording's chunk stream for the session; false when none opened (the
    // session is then marked for repair), so nothing records into nothing.
    virtual bool startTranscription(audio::ChunkStreamPtr stream, std::shared_ptr<model::TranscriptionSession> session,
                                    std::optional<Date> recordingStartTime) = 0;
    // Ends the run at once; its lines stay, made final.
    virtual void stopTranscription() = 0;
    // Publishes the transcript gathered so far at once.
    virtual void flushPublication() = 0;
    [[nodiscard]] virtual bool isFinalizingSpeakers() const = 0;
    // Consumes the rest of the capture, makes every line final, tells the speakers apart and
    // closes the run.
    [[nodiscard]] virtual Task<void> finishTranscription() = 0;
    // The lines of the current capture as last published.
    [[nodiscard]] virtual std::vector<model::TranscriptItem> transcripts() const = 0;
    virtual void clearTranscripts() = 0;
    // Assigns speakers to the live transcript so far (`restart`: a new pass after the running
    // one); the audio time in seconds they reach. Cancelled when that session does not record.
    [[nodiscard]] virtual Task<Result<double, std::string>> identifySpeakers(
        std::shared_ptr<model::TranscriptionSession> session, bool restart) = 0;
};

// The recording of a session's audio (`audio::AudioCaptureService` through `AudioCaptureLink`).
// Main executor only.
class AudioCapturing : public WorkspaceService {
public:
    [[nodiscard]] virtual bool isRecording() const = 0;
    // Whether recording is allowed now (the sound server answers); asked again on every call.
    [[nodiscard]] virtual Task<bool> requestMicrophonePermissionIfNeeded() = 0;
    // The new recording's chunk stream once the capture delivers, or why it could not start.
    [[nodiscard]] virtual Task<Result<audio::ChunkStreamPtr, audio::CaptureError>> startRecording() = 0;
    // Stops capturing; the chunk stream ends after its last chunk a little later.
    virtual void stopRecording() = 0;
    // Stops capturing and ends the chunk stream after its last chunk; done when both are. Nothing
    // is written to disk.
    [[nodiscard]] virtual Task<void> finishRecording() = 0;
    virtual void setInputMuted(bool muted) = 0;
    virtual void setRecordingPaused(bool paused) = 0;
    [[nodiscard]] virtual RecordingCaptureState captureState() const = 0;
    [[nodiscard]] virtual bool isInputMuted() const = 0;
    [[nodiscard]] virtual bool isRecordingPaused() const = 0;
    // Chunks the full stream refused in this recording (its transcription fell behind).
    [[nodiscard]] virtual std::int64_t droppedInferenceChunks() const = 0;
    // Fires after any of the values above changed.
    [[nodiscard]] virtual Signal<>& changed() = 0;
};

class SessionNamingServicing : public WorkspaceService {
public:
    virtual void cancelAll() = 0;
    [[nodiscard]] virtual bool hasRunningTasks() const = 0;
    // Asks for a title of a finished session; the work runs in the naming service's own queue.
    virtual void requestTitle(const std::shared_ptr<model::TranscriptionSession>& session) = 0;
};

// The notebook's language-model client and the services that ask the model through it.
class LanguageModelServicing : public WorkspaceService {
public:
    // Gives a token only for the account the client was made for.
    using TokenProvider = std::function<Task<Result<std::string, std::string>>()>;
    // The notebook of `accountID` opened: a new client for it, handed to every service that
    // asks the model (titles, speaker names).
    virtual void configure(const std::string& accountID, TokenProvider tokens, model::ModelContext& context) = 0;
};

class FactAnalysisServicing : public WorkspaceService {
public:
    virtual void reset() = 0;
    [[nodiscard]] virtual bool hasWork() const = 0;
    // The live analysis of the recording ends (before the audio does).
    virtual void endLiveSession() = 0;
    // The recording the live analysis follows from now on (through its transcript).
    virtual void setLiveSession(std::shared_ptr<model::TranscriptionSession> session) = 0;
    // The final fact pass of a client's session.
    virtual void schedule(const std::shared_ptr<model::Folder>& client, const Uuid& sessionID) = 0;
};

class InsightGenerationServicing : public WorkspaceService {
public:
    virtual void cancelAll() = 0;
    [[nodiscard]] virtual bool hasPendingWork() const = 0;
    // Brings the client's next-session preparation up to date: true when it is ready to show,
    // false when there is nothing to prepare. Fails with the reason's sentence.
    [[nodiscard]] virtual Task<Result<bool, std::string>> refreshUpNext(std::shared_ptr<model::Folder> client,
                                                                        model::ModelContext& context) = 0;
    // Generates the unanswered cards of the client's up-next record again.
    virtual void generateUpNextCards(const std::shared_ptr<model::Folder>& client, const Uuid& recordID,
                                     const std::shared_ptr<model::TranscriptionSession>& session,
                                     model::ModelContext& context) = 0;
    // The session kinds' cards whose tiles are among `tileIDs` (a board's, in its order).
    virtual void ensureBuiltinCards(const std::shared_ptr<model::TranscriptionSession>& session,
                                    model::ModelContext& context, const std::vector<std::string>& tileIDs) = 0;
    // The card of a library template.
    virtual void generateCard(const insights::InsightTemplate& insightTemplate,
                              const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                              bool force) = 0;
    // A card a session's board asks for: a session kind's through its own path, any other
    // template's as a library card. `force` queues a stale or failed card again with `insightTemplate`
    // as its template from now on (a retry, an edited component).
    virtual void generateBoardCard(const insights::InsightTemplate& insightTemplate,
                                   const std::shared_ptr<model::TranscriptionSession>& session,
                                   model::ModelContext& context, bool force) = 0;
    // Prepares the session's analysis input, and with it the transcript as shown once finished
    // (its prepared presentation), through the session's chain of card work.
    virtual void prepareTranscript(const std::shared_ptr<model::TranscriptionSession>& session,
                                   model::ModelContext& context) = 0;
};

class SessionImportServicing : public WorkspaceService {
public:
    // A share link or a session file for the import; a sentence when it cannot be taken now.
    [[nodiscard]] virtual std::optional<std::string> handleIncomingURL(const std::string& address) = 0;
    virtual void cancelPendingImport() = 0;
    virtual void resumeAfterSignIn() = 0;
    [[nodiscard]] virtual bool isResolvingShare() const = 0;
    [[nodiscard]] virtual bool hasPendingImport() const = 0;
};

// What the backup knows of its own setup, read together.
struct BackupSetupFlags {
    bool completedSetup = false;       // the local backup state marks the setup complete
    bool hasAgreementReceipt = false;  // the practice's agreement was accepted
    bool createdThisSession = false;   // the notebook was made in this run (or its setup is still owed)
};

class NotebookBackupServicing : public WorkspaceService {
public:
    [[nodiscard]] virtual BackupSetupFlags setupFlags() const = 0;
    // Whether the backup setup is due now; a start then opens the setup instead of a session.
    [[nodiscard]] virtual bool recoveryReminderStart() const = 0;
    virtual void setNeedsSetup(bool needsSetup) = 0;
    virtual void setShowsSetup(bool showsSetup) = 0;
    // The backup service's status of the notebook of the account the vault is bound to; the
    // failure's sentence when it cannot be asked or does not answer.
    [[nodiscard]] virtual Task<Result<vault::NotebookRemoteStatus, std::string>> fetchStatus() = 0;
    virtual void reset() = 0;
    virtual void refreshLocalState() = 0;
    [[nodiscard]] virtual bool isBusy() const = 0;
    // Resets the backup state and waits until its running work has ended.
    [[nodiscard]] virtual Task<void> stopAndWait() = 0;
    // Asks for a backup pass after the notebook changed.
    virtual void requestBackup() = 0;
};

class SoftwareUpdateServicing : public WorkspaceService {
public:
    using SafetyCheck = std::function<SoftwareUpdateSafety()>;
    // Saves everything pending before an update installs; the refusal's sentence otherwise.
    using AsyncSave = std::function<Task<Result<void, std::string>>()>;

    // The notebook was unlocked: look for updates again.
    virtual void refreshAfterUnlock() = 0;
    [[nodiscard]] virtual bool isInteracting() const = 0;
    [[nodiscard]] virtual bool isInstalling() const = 0;
    [[nodiscard]] virtual bool showsReminder() const = 0;
    // The safety check is taken only by the first call; the save is replaced on every call.
    virtual void configure(SafetyCheck safety, AsyncSave save) = 0;
    // A save before quitting failed: installing and interacting end, with the reason shown.
    virtual void pauseForSaveFailure(const std::string& failure) = 0;
};

class FolderLibraryServicing : public WorkspaceService {
public:
    virtual void attach(model::ModelContext& context, const std::string& ownerUserID) = 0;
    virtual void detach() = 0;
    // Reads the client list again.
    virtual void reload() = 0;
    // The client folder with this identifier, in the open notebook; none when there is none.
    [[nodiscard]] virtual std::shared_ptr<model::Folder> folder(const Uuid& id) = 0;
};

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

// A sign-in that may be waiting for the browser's redirect.
class RedirectHandling {
public:
    virtual ~RedirectHandling() = default;
    // True when the address completed the waiting sign-in.
    [[nodiscard]] virtual bool handleRedirect(const std::string& address) = 0;
};

inline constexpr std::string_view kTranscriptionNotAvailableText = "On-device transcription is not available.";
inline constexpr std::string_view kImportNotAvailableText = "Importing shared sessions is not available yet.";

// The stand-ins for the services not built yet: each holds no work, does nothing and says so.
class TranscriptionNotAvailable : public TranscriptionServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    [[nodiscard]] TranscriptionStatus status() const override {
        return {TranscriptionStatus::Kind::failed, std::string(kTranscriptionNotAvailableText)};
    }
    [[nodiscard]] Signal<>& changed() override { return changed_; }
    void setRevisionHandler(RevisionHandler) override {}
    void setTherapistName(std::string) override {}
    [[nodiscard]] Task<Result<void, std::string>> prepareModel() override {
        co_return fail(std::string(kTranscriptionNotAvailableText));
    }
    bool startTranscription(audio::ChunkStreamPtr, std::shared_ptr<model::TranscriptionSession>,
                            std::optional<Date>) override {
        return false;
    }
    void stopTranscription() override {}
    void flushPublication() override {}
    [[nodiscard]] bool isFinalizingSpeakers() const override { return false; }
    [[nodiscard]] Task<void> finishTranscription() override { co_return; }
    [[nodiscard]] std::vector<model::TranscriptItem> transcripts() const override { return {}; }
    void clearTranscripts() override {}
    [[nodiscard]] Task<Result<double, std::string>> identifySpeakers(std::shared_ptr<model::TranscriptionSession>,
                                                                     bool) override {
        co_return 0.0;
    }

private:
    Signal<> changed_;
};

class AudioCaptureNotAvailable : public AudioCapturing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    [[nodiscard]] bool isRecording() const override { return false; }
    [[nodiscard]] Task<bool> requestMicrophonePermissionIfNeeded() override { co_return false; }
    // Without a capture there is nothing to allow recording.
    [[nodiscard]] Task<Result<audio::ChunkStreamPtr, audio::CaptureError>> startRecording() override {
        co_return fail(audio::AudioCaptureError::microphonePermissionDenied());
    }
    void stopRecording() override {}
    [[nodiscard]] Task<void> finishRecording() override { co_return; }
    void setInputMuted(bool) override {}
    void setRecordingPaused(bool) override {}
    [[nodiscard]] RecordingCaptureState captureState() const override { return RecordingCaptureState::idle; }
    [[nodiscard]] bool isInputMuted() const override { return false; }
    [[nodiscard]] bool isRecordingPaused() const override { return false; }
    [[nodiscard]] std::int64_t droppedInferenceChunks() const override { return 0; }
    [[nodiscard]] Signal<>& changed() override { return changed_; }

private:
    Signal<> changed_;  // never fires
};

class SessionNamingNotAvailable : public SessionNamingServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void cancelAll() override {}
    [[nodiscard]] bool hasRunningTasks() const override { return false; }
    void requestTitle(const std::shared_ptr<model::TranscriptionSession>&) override {}
};

class LanguageModelNotAvailable : public LanguageModelServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void configure(const std::string&, TokenProvider, model::ModelContext&) override {}
};

class FactAnalysisNotAvailable : public FactAnalysisServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void reset() override {}
    [[nodiscard]] bool hasWork() const override { return false; }
    void endLiveSession() override {}
    void setLiveSession(std::shared_ptr<model::TranscriptionSession>) override {}
    void schedule(const std::shared_ptr<model::Folder>&, const Uuid&) override {}
};

class InsightGenerationNotAvailable : public InsightGenerationServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void cancelAll() override {}
    [[nodiscard]] bool hasPendingWork() const override { return false; }
    // Without card generation there is never a preparation to show.
    [[nodiscard]] Task<Result<bool, std::string>> refreshUpNext(std::shared_ptr<model::Folder>,
                                                                model::ModelContext&) override {
        co_return false;
    }
    void generateUpNextCards(const std::shared_ptr<model::Folder>&, const Uuid&,
                             const std::shared_ptr<model::TranscriptionSession>&, model::ModelContext&) override {}
    void ensureBuiltinCards(const std::shared_ptr<model::TranscriptionSession>&, model::ModelContext&,
                            const std::vector<std::string>&) override {}
    void generateCard(const insights::InsightTemplate&, const std::shared_ptr<model::TranscriptionSession>&,
                      model::ModelContext&, bool) override {}
    void generateBoardCard(const insights::InsightTemplate&, const std::shared_ptr<model::TranscriptionSession>&,
                           model::ModelContext&, bool) override {}
    void prepareTranscript(const std::shared_ptr<model::TranscriptionSession>&, model::ModelContext&) override {}
};

class SessionImportNotAvailable : public SessionImportServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    [[nodiscard]] std::optional<std::string> handleIncomingURL(const std::string&) override {
        return std::string(kImportNotAvailableText);
    }
    void cancelPendingImport() override {}
    void resumeAfterSignIn() override {}
    [[nodiscard]] bool isResolvingShare() const override { return false; }
    [[nodiscard]] bool hasPendingImport() const override { return false; }
};

class NotebookBackupNotAvailable : public NotebookBackupServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    [[nodiscard]] BackupSetupFlags setupFlags() const override { return {}; }
    // Without a backup service there is no setup to be due.
    [[nodiscard]] bool recoveryReminderStart() const override { return false; }
    void setNeedsSetup(bool) override {}
    void setShowsSetup(bool) override {}
    // With no backup service in the program there is no stored notebook to find.
    [[nodiscard]] Task<Result<vault::NotebookRemoteStatus, std::string>> fetchStatus() override {
        co_return vault::NotebookRemoteStatus{};
    }
    void reset() override {}
    void refreshLocalState() override {}
    [[nodiscard]] bool isBusy() const override { return false; }
    [[nodiscard]] Task<void> stopAndWait() override { co_return; }
    void requestBackup() override {}
};

class SoftwareUpdatesNotAvailable : public SoftwareUpdateServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void refreshAfterUnlock() override {}
    [[nodiscard]] bool isInteracting() const override { return false; }
    [[nodiscard]] bool isInstalling() const override { return false; }
    [[nodiscard]] bool showsReminder() const override { return false; }
    void configure(SafetyCheck, AsyncSave) override {}
    void pauseForSaveFailure(const std::string&) override {}
};

class FolderLibraryNotAvailable : public FolderLibraryServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void attach(model::ModelContext&, const std::string&) override {}
    void detach() override {}
    void reload() override {}
    [[nodiscard]] std::shared_ptr<model::Folder> folder(const Uuid&) override { return nullptr; }
};

// One stand-in for each service not built yet; each is replaced by the real service when that arrives.
struct NotAvailableYet {
    TranscriptionNotAvailable transcription;
    AudioCaptureNotAvailable audio;
    SessionNamingNotAvailable sessionNaming;
    LanguageModelNotAvailable languageModel;
    FactAnalysisNotAvailable factAnalysis;
    InsightGenerationNotAvailable insights;
    SessionImportNotAvailable imports;
    NotebookBackupNotAvailable backup;
    SoftwareUpdatesNotAvailable updates;
};

}  // namespace rizi::app
