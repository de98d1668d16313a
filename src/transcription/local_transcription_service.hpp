#pragma once

// Turns the audio of a recording into the session's live transcript and, once capture has ended
// (and whenever the live fact analysis asks during capture), tells its speakers apart.
//
// The workspace keeps one service for the life of the process (through `TranscriptionServicing`).
// For each session it awaits `prepareModel`, calls `startTranscription` with the recording's
// chunk stream and the session, awaits `finishTranscription` after capture ends and calls
// `stopTranscription` when the run must end at once. Every 0.15 s of changes is written into the
// run's session (its lines from the lowest changed index on) and published as `revised`.
//
// Everything public runs on the main executor. A run, a model preparation and a speaker pass
// each carry an identity; work that finds its identity replaced after a suspension drops its
// result, so a stopped run never writes into its session again.
//
// Time base: seconds of audio of the session, paused time left out. A run over a session that
// already holds lines continues that session's timeline after the audio already transcribed, so
// its results, turns and checkpoint never land on the old lines' times.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/inference_chunk_stream.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "model/transcript_values.hpp"
#include "transcription/live_transcript.hpp"
#include "transcription/speaker_diarization.hpp"
#include "transcription/speaker_revision.hpp"
#include "transcription/speech_recognizer.hpp"
#include "transcription/transcription_servicing.hpp"

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::transcription {

class SpeakerDecisionServicing;
class RunTimeline;

inline constexpr std::string_view kSpeakerIdentificationInterruptedText = "Speaker identification was interrupted.";
inline constexpr std::string_view kTranscriptionPerformanceCategory = "TranscriptionPerformance";

// `english`: lines are recognised live; `recordThenTranscribe`: before any recognizer was prepared.
enum class LocalTranscriptionTier { english, recordThenTranscribe };

class LocalTranscriptionService final : public TranscriptionServicing {
public:
    struct Dependencies {
        Clock* clock = nullptr;
        Executor* main = nullptr;
        Executor* worker = nullptr;  // laying out audio, carrying names over, building requests
        SpeakerDiarizing* diarizer = nullptr;
        RecognizerFactory recognizerFactory;
    };
    explicit LocalTranscriptionService(Dependencies dependencies);
    ~LocalTranscriptionService();
    LocalTranscriptionService(const LocalTranscriptionService&) = delete;
    LocalTranscriptionService& operator=(const LocalTranscriptionService&) = delete;

    // `changed` (the interface's) fires after any published value below changed.
    [[nodiscard]] const std::vector<model::TranscriptItem>& transcripts() const override { return transcripts_; }
    [[nodiscard]] bool isTranscribing() const { return isTranscribing_; }
    [[nodiscard]] const LocalTranscriptionStatus& status() const override { return status_; }
    [[nodiscard]] LocalTranscriptionTier selectedTier() const { return selectedTier_; }
    [[nodiscard]] double backlogSeconds() const { return backlogSeconds_; }
    [[nodiscard]] bool isFinalizingSpeakers() const override { return isFinalizingSpeakers_; }
    [[nodiscard]] bool isModelPrepared() const { return modelPrepared_; }

    // Every publication: the whole working list and the lowest index that changed, after the
    // run's session has them.
    Signal<std::vector<model::TranscriptItem>, std::int64_t> revised;
    void setSpeakerDecisionService(std::shared_ptr<SpeakerDecisionServicing> service);
    void setTherapistName(std::string name) override { therapistName_ = std::move(name); }

    // At once when a recognizer is prepared; joins a preparation under way; otherwise prepares one.
    [[nodiscard]] Task<Result<void, SpeechRecognitionError>> prepareModel() override;
    // Opens a run over the stream for the session; false when none opened (a run is open
    // already, or no recognizer is prepared: the session is then marked for repair).
    bool startTranscription(audio::ChunkStreamPtr stream, std::shared_ptr<model::TranscriptionSession> session,
                            std::optional<Date> recordingStartTime) override;
    // Waits for the recognizer to finish the stream, makes every line final, runs the final
    // speaker pass and closes the run. At once when the run changed meanwhile.
    [[nodiscard]] Task<void> finishTranscription() override;
    // Runs or joins the speaker pass of the run's session: the audio end (seconds) the stored
    // revision covers. Cancelled when no run is open, the session is another, or the run ends.
    [[nodiscard]] Task<Result<double, std::string>> identifySpeakers(
        std::shared_ptr<model::TranscriptionSession> session, bool restart) override;
    // Ends the run at once: every line final and published, a pending speaker pass interrupted.
    void stopTranscription() override;
    // Publishes pending changes now.
    void flushPublication() override;
    // Forgets the published lines once the workspace has stored them (no run open).
    void clearTranscripts() override;
    // Logs how long a stage took when that is at least 0.05 s; whether it logged.
    bool logStage(std::string_view stage, ContinuousInstant start);

private:
    [[nodiscard]] Task<Result<void, SpeechRecognitionError>> runPreparation(Uuid run);
    [[nodiscard]] Task<void> runLiveRecognition(Uuid run, audio::ChunkStreamPtr stream);
    [[nodiscard]] Task<Result<double, std::string>> runSpeakerPass(
        Uuid run, std::shared_ptr<SessionSpeakerAudio> audio, std::shared_ptr<model::TranscriptionSession> session);
    [[nodiscard]] Task<Result<SpeakerNames, std::string>> requestSpeakerNames(
        std::vector<DiarizationTurn> turns, std::shared_ptr<model::TranscriptionSession> session);
    [[nodiscard]] bool isCurrent(const Uuid& run) const { return isTranscribing_ && transcriptionRun_ == run; }
    // Where the run's timeline starts on the session's (0 without a run).
    [[nodiscard]] double timelineOffset() const;
    void recordProgress(const SpeakerAudioProgress& progress);
    void applyResult(const SessionSpeechResult& result);
    void schedulePublication();
    void finalizePartialItems();
    void setStatus(LocalTranscriptionStatus status);
    // Holds an old recognizer's release until it ends (the service cancels it when it goes).
    void keepRelease(TaskHandle<void> release);
    void publish() { changed.emit(); }

    Dependencies dependencies_;

    std::vector<model::TranscriptItem> transcripts_;
    bool isTranscribing_ = false;
    LocalTranscriptionStatus status_;
    LocalTranscriptionTier selectedTier_ = LocalTranscriptionTier::recordThenTranscribe;
    double backlogSeconds_ = 0;

    std::shared_ptr<model::TranscriptionSession> currentSession_;
    std::optional<Date> recordingStartTime_;
    bool modelPrepared_ = false;
    std::optional<SpeechRecognitionError> modelLoadError_;
    TaskHandle<Result<void, SpeechRecognitionError>> modelPreparation_;
    Uuid preparationRun_;
    std::shared_ptr<SessionSpeakerAudio> speakerAudio_;
    std::shared_ptr<RunTimeline> timeline_;
    TaskHandle<Result<double, std::string>> speakerTask_;
    Uuid speakerTaskID_;
    double speakerAudioEnd_ = -1.0;
    std::int64_t speakerTextRevision_ = -1;
    double lastLoggedAudioEnd_ = 0;
    Timer progressTimer_;
    Timer publicationTimer_;
    LiveTranscript working_;
    Uuid transcriptionRun_;
    std::shared_ptr<SpeakerDecisionServicing> speakerDecisionService_;
    std::string therapistName_;
    bool isFinalizingSpeakers_ = false;
    std::shared_ptr<SessionSpeechRecognizing> speechEngine_;
    TaskHandle<void> streamTask_;
    std::vector<TaskHandle<void>> releases_;  // old recognizers being let go
    Lifetime lifetime_;
};

}  // namespace rizi::transcription
