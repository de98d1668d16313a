#pragma once

// The session road from the recording on: which session records and whether it is starting,
// recording or finishing; the live transcript's revisions and their checkpoint save; the stop
// with its after-session work and the retry of a stop whose save failed; the live transcript
// prepared for a fact analysis; and the computer kept awake while any of it runs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/notebook_session.hpp"
#include "app/workspace_services.hpp"
#include "audio/recording_route.hpp"
#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/task_handle.hpp"
#include "clients/folder_library.hpp"
#include "clients/library_workspace.hpp"
#include "model/folder.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "store/account_workspace_controller.hpp"
#include "vault/vault_controller.hpp"

namespace rizi::app {

inline constexpr std::string_view kTranscriptionStoppedText =
    "Transcription stopped. The text captured so far has been kept. ";
inline constexpr std::string_view kMicrophoneLostText =
    "The microphone disconnected and could not reconnect. The text captured so far has been kept.";
inline constexpr std::string_view kPrepareNextSessionFailureText = "Couldn\u2019t prepare for the next session: ";
inline constexpr Duration kTranscriptSaveDelay = std::chrono::seconds(2);
// A start lasts at least this long, then finishes in two short steps (the views' animation).
inline constexpr Duration kSessionStartPace = seconds(3.2);
inline constexpr Duration kSessionStartFinishing = seconds(0.26);
inline constexpr Duration kSessionStartLastStep = seconds(0.24);

enum class RecordingPhase { idle, starting, recording, finishing };

// When a stop runs the steps a finished session still needs (title, fact pass, next-session
// preparation, cards): at once, or at the notebook's next opening when the program or the account
// ends right after the stop and would cut them off.
enum class AfterSessionSteps { now, atNextOpening };

// A session whose recording ended without its after-session steps: a lock, a quit or a crash
// came first. It is kept inactive with the processing state "postSession" until they run.
[[nodiscard]] bool awaitsAfterSessionSteps(const model::TranscriptionSession& session);

// The road's published value. A session may be set while it starts (the one being started) and
// while it finishes (until its save has landed).
struct RecordingState {
    RecordingPhase phase = RecordingPhase::idle;
    std::shared_ptr<model::TranscriptionSession> session;
    bool operator==(const RecordingState&) const = default;
};

// What a running start publishes for the session views' start animation.
using SessionStartState = clients::SessionStartState;

// The sessions the road is starting, recording or finishing, as the client library asks. While a
// start has no session yet every session counts as busy, so no client is deleted under a session
// being made for it.
class RecordingRoad;
[[nodiscard]] clients::FolderLibrary::SessionInUse sessionsInUseBy(const RecordingRoad& road);

// The library's screens read the recording from here (`clients::RecordingProgress`).
class RecordingRoad final : public clients::RecordingProgress {
public:
    // A start the workspace accepted: the client, the signed-in account, and how to move the
    // selection to the new session (which does nothing once the user has navigated since).
    struct StartRequest {
        Uuid clientID;
        std::string accountID;
        std::function<void(const Uuid& sessionID)> followNewSession;
    };
    struct Hooks {
        std::function<void()> changed;
        std::function<void(std::string)> report;  // a failure's sentence for the user
    };

    // The services are the workspace's one set; they outlive this part.
    RecordingRoad(const WorkspaceServices& services, OpenNotebook& notebook, Hooks hooks);
    ~RecordingRoad();
    RecordingRoad(const RecordingRoad&) = delete;
    RecordingRoad& operator=(const RecordingRoad&) = delete;

    [[nodiscard]] const RecordingState& state() const { return state_; }
    [[nodiscard]] const std::shared_ptr<model::TranscriptionSession>& recording() const override {
        return state_.session;
    }
    [[nodiscard]] bool isStartingRecording() const override { return state_.phase == RecordingPhase::starting; }
    [[nodiscard]] bool isFinishingRecording() const override { return state_.phase == RecordingPhase::finishing; }
    // The start's steps (the session starting, then recording); each keeps the computer awake
    // while the road is not idle.
    void setStarting(bool starting);
    void setRecording(std::shared_ptr<model::TranscriptionSession> session);
    // Starts a session of the client: microphone, speech model, the session record, the paced
    // start, then the capture streaming into the transcription. The caller has checked that a
    // start may begin (no session on the road, an open notebook, a usable client). Every failure
    // deletes what was made and reports through `report` or `captureAccessIssue`.
    void startSession(StartRequest request);
    [[nodiscard]] const SessionStartState& startState() const override { return startState_; }
    // Capture could not start for lack of access; shown until cleared.
    [[nodiscard]] const std::optional<audio::CaptureAccessIssue>& captureAccessIssue() const {
        return captureAccessIssue_;
    }
    void setCaptureAccessIssue(std::optional<audio::CaptureAccessIssue> issue);

    // The recorded session and its client; none while nothing records.
    [[nodiscard]] std::optional<audio::RecordingRoute> recordingRoute() const;

    // The services report: a failed transcription or a lost microphone shows its sentence and
    // stops the recording (its text so far is kept).
    void transcriptionStatusChanged(const transcription::LocalTranscriptionStatus& status);
    void captureStateChanged(RecordingCaptureState state);
    // Before a live fact analysis: speakers assigned and the transcript so far saved; the audio
    // time the speakers reach. Cancelled when that session no longer records.
    [[nodiscard]] Task<Result<double, std::string>> prepareLiveTranscript(
        std::shared_ptr<model::TranscriptionSession> session);

    // The recording session's transcript is saved 2.0 s after the first revision of a burst (the
    // transcription writes the lines into the session; the road hears of them from the record).
    void scheduleSave();
    [[nodiscard]] bool isSaveDue() const { return saveTimer_.isArmed(); }
    [[nodiscard]] bool isSavingTranscript() const { return checkpointTask_.isValid() && !checkpointTask_.isDone(); }

    // Ends the recording: capture stopped, transcript final and saved with the session marked
    // finished, then the after-session work queued (or left for the next opening). True when it
    // finished and saved for the account that was signed in at the call.
    [[nodiscard]] Task<bool> stopRecording(AfterSessionSteps steps = AfterSessionSteps::now);
    // At an opening: the steps that sessions left behind by a lock, a quit or a crash still
    // need, run now for the account's sessions in the opened notebook.
    void finishPendingSessions(const std::string& accountID);
    // The retry the save-failure bar offers: when a stop's save failed, the stop again, which
    // saves the final transcript that stop kept without capturing or transcribing again;
    // otherwise the notebook saved again.
    [[nodiscard]] Task<void> retryStoppedSessionSave();
    [[nodiscard]] bool isRetryingPersistence() const { return isRetryingPersistence_; }

    // The notebook's turns: a reset cuts the recording off (kept, marked for repair); a lock
    // ends it as completed and publishes its transcript; the lock's checkpoint let it go.
    void notebookWillReset();
    // Before the notebook is saved and closed for another account: a start that has not
    // finished takes its record out first, so that save does not keep it.
    void notebookWillClose();
    void notebookWillLock();
    void notebookDidCheckpoint() { setRecording(nullptr); }

private:
    struct StartValues;
    [[nodiscard]] Task<void> runStart(std::shared_ptr<StartValues> values);
    // Reports the failure (an access issue, else its sentence) while the account is unchanged, then
    // ends the start once its pace has passed.
    [[nodiscard]] Task<void> failStart(std::shared_ptr<StartValues> values,
                                       std::optional<audio::CaptureAccessIssue> issue, std::string message);
    [[nodiscard]] bool isStillCurrent(const Uuid& generation) const;
    // Takes the made record out again (a plain save; its failure changes nothing more).
    static void discardSession(model::ModelContext& context,
                               const std::shared_ptr<model::TranscriptionSession>& session);
    // Undoes what a start that will not finish made: its capture stopped, its record deleted.
    void abandonStart(StartValues& start);
    void endSessionStart(const Uuid& generation);
    // The recording's transcription failed (or never opened): its sentence shown and the
    // recording stopped, once for one failure.
    void stopForFailedTranscription(const std::string& reason);
    void setFinishing(bool finishing);
    void setState(RecordingState state);
    void updateSleepPrevention();
    [[nodiscard]] Task<void> saveTranscriptCheckpoint();
    [[nodiscard]] Task<void> prepareAfterSession(std::shared_ptr<model::Folder> client,
                                                 std::shared_ptr<model::ModelContext> context, Uuid generation);
    // Title, final fact pass, cards and (once per client) the next-session preparation.
    void runAfterSessionSteps(const std::vector<std::shared_ptr<model::TranscriptionSession>>& sessions,
                              const std::shared_ptr<model::ModelContext>& context);
    void publish();
    void report(std::string message);

    const WorkspaceServices& services_;
    OpenNotebook& notebook_;
    Hooks hooks_;
    RecordingState state_;
    // A stop whose save failed: its session (still the recording) and its final transcript.
    struct UnsavedStop {
        std::shared_ptr<model::TranscriptionSession> session;
        std::vector<model::TranscriptItem> transcript;
    };
    std::optional<UnsavedStop> unsavedStop_;
    bool isRetryingPersistence_ = false;
    SessionStartState startState_;
    std::optional<audio::CaptureAccessIssue> captureAccessIssue_;
    TaskHandle<void> startTask_;
    std::shared_ptr<StartValues> runningStart_;
    Connection transcriptWatch_;  // the recording session's transcript revisions
    Timer saveTimer_;
    TaskHandle<void> checkpointTask_;
    std::vector<TaskHandle<void>> afterSessionPreparations_;
    TaskHandle<bool> failureStop_;
    Lifetime lifetime_;
};

}  // namespace rizi::app
