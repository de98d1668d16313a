/*
 * Turns a stream of audio chunks into session lines and speaker turns, one run at a time.
 * `prepareModel` leaves a recognizer in `speechEngine_`; `startTranscription` needs it and feeds
 * it the stream; results are shifted onto the session's timeline, merged into `working_` and
 * flushed in batches to `transcripts_`, the session and the signals. The same chunks fill
 * `speakerAudio_` for speaker passes and `timeline_` for word dates. `finishTranscription` drains
 * the stream, runs a last pass and closes through `stopTranscription`, which gives the recognizer
 * up, so another run needs another preparation. Coroutines copy the run's identity before
 * suspending and compare it afterwards.
 */
#include "transcription/local_transcription_service.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "base/log.hpp"
#include "model/folder.hpp"
#include "model/save_and_flush.hpp"
#include "model/transcription_session.hpp"
#include "transcription/speaker_decision.hpp"
#include "transcription/speaker_revision.hpp"

namespace rizi::transcription {

namespace {

constexpr Duration kPublicationInterval = std::chrono::milliseconds(150);
constexpr Duration kProgressInterval = std::chrono::milliseconds(500);
// The comparison is strict: a backlog of exactly 1.0 s still counts as ready, 1.2 s as a backlog.
constexpr double kBacklogLimitSeconds = 1.0;
// Counted from the last logged position, not from multiples of 30: after a line at 30.4 s the next
// comes at 60.4 s or later.
constexpr double kPerformanceLineAudioStep = 30.0;
constexpr double kStageLogThresholdSeconds = 0.05;
// Turns fed sample counts into seconds, so 8,000 samples are 0.5 s. Chunks at another rate would
// stretch or shrink the run's timeline against the recognizer's times.
constexpr double kServiceSampleRate = 16'000.0;

// The end of the audio a session's stored lines already cover: where a new run's timeline goes on.
double transcribedAudioEnd(const model::TranscriptionSession& session,
                           const std::vector<model::TranscriptItem>& items) {
    // A negative or non-finite checkpoint counts as 0, so the result is never below zero and a NaN
    // can't spread through the maxima below.
    double end = std::isfinite(session.transcriptionCheckpointOffset())
                     ? std::max(0.0, session.transcriptionCheckpointOffset())
                     : 0.0;
    // The furthest time wins, wherever it stands: a checkpoint of 12.0, a last line starting at
    // 14.0 and a word in it ending at 15.5 give 15.5. Lines without word timings still count by
    // their start.
    for (const auto& item : items) {
        if (std::isfinite(item.timestamp)) end = std::max(end, item.timestamp);
        for (const auto& word : item.wordTimings.value_or(std::vector<model::WordTiming>{})) {
            if (std::isfinite(word.endTime)) end = std::max(end, word.endTime);
        }
    }
    return end;
}

// The diarizer counts from the first sample of the run, while stored turns use the session's
// timeline. With an offset of 15.5, a turn from 2.0 to 4.0 becomes 17.5 to 19.5.
std::vector<DiarizationTurn> shiftedTurns(std::vector<DiarizationTurn> turns, double offset) {
    for (auto& turn : turns) {
        turn.start += offset;
        turn.end += offset;
    }
    return turns;
}

// Lets a recognizer go, then waits for its live run (if any) to unwind; the task owns the
// recognizer until both are done.
Task<void> releaseRecognizer(std::shared_ptr<SessionSpeechRecognizing> engine, TaskHandle<void> live) {
    co_await engine->stop();
    if (live.isValid()) co_await untilEnded(live);
}

}  // namespace

// The run's audio as the recognizer was fed it, against the wall clock: each chunk's capture
// time anchors the seconds it ends at, so a word's date is right after a pause, when the fed
// audio no longer runs with the clock. Filled on the recognizer's queue, read on the main one.
class RunTimeline final {
public:
    RunTimeline(double offset, std::optional<Date> recordingStart) : offset_(offset), recordingStart_(recordingStart) {}

    [[nodiscard]] double offset() const { return offset_; }

    void add(const audio::AudioChunk& chunk) {
        std::lock_guard lock(mutex_);
        // The count is raised before the anchor is made, so the anchor marks the chunk's end: a
        // first chunk of 1,600 samples anchors 0.1 s. Keeping whole samples avoids adding up
        // rounding errors, and appending in feeding order keeps `anchors_` sorted, which the
        // binary search in `wallClock` relies on.
        fedSamples_ += static_cast<std::int64_t>(chunk.samples.size());
        anchors_.push_back(Anchor{static_cast<double>(fedSamples_) / kServiceSampleRate, chunk.timestamp});
    }

    // The date of a second of the session's timeline; `now` when nothing anchors it.
    [[nodiscard]] Date wallClock(double sessionSeconds, Date now) const {
        // Anchors count from the run's own start, so the session offset comes off before the
        // search.
        const double seconds = sessionSeconds - offset_;
        std::lock_guard lock(mutex_);
        if (anchors_.empty()) return recordingStart_.value_or(now).addingSeconds(seconds);
        // Finds the first chunk that ends at or after the second, then counts back from its end.
        // With anchors 0.1 s at 10:00:00.1 and, after a pause, 0.2 s at 10:00:05.2, second 0.15
        // falls in the later chunk and gives 10:00:05.15. A second beyond the last anchor is
        // counted forward from that one.
        const auto after = std::lower_bound(anchors_.begin(), anchors_.end(), seconds,
                                            [](const Anchor& anchor, double t) { return anchor.runEnd < t; });
        const auto& anchor = after == anchors_.end() ? anchors_.back() : *after;
        return anchor.madeAt.addingSeconds(seconds - anchor.runEnd);
    }

private:
    struct Anchor {
        // Seconds of fed audio since the run began, without the session offset.
        double runEnd;
        Date madeAt;
    };
    const double offset_;
    const std::optional<Date> recordingStart_;
    mutable std::mutex mutex_;
    std::int64_t fedSamples_ = 0;
    std::vector<Anchor> anchors_;
};

// `dependencies_` is declared before `speakerAudio_` and so initialised first; the clock read for
// `speakerAudio_` comes from the member, since the parameter has been moved from by then.
LocalTranscriptionService::LocalTranscriptionService(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      preparationRun_(Uuid::random()),
      speakerAudio_(std::make_shared<SessionSpeakerAudio>(*dependencies_.clock)),
      speakerTaskID_(Uuid::random()),
      transcriptionRun_(Uuid::random()) {
    RIZI_EXPECTS(dependencies_.clock && dependencies_.main && dependencies_.worker && dependencies_.diarizer &&
                 dependencies_.recognizerFactory);
}

LocalTranscriptionService::~LocalTranscriptionService() {
    // Ended before the cancellations, so a task or timer that wakes up because of them finds its
    // watch false and leaves the members alone.
    lifetime_.end();
    modelPreparation_.cancel();
    streamTask_.cancel();
    speakerTask_.cancel();
    for (const auto& release : releases_) release.cancel();
}

double LocalTranscriptionService::timelineOffset() const {
    return timeline_ ? timeline_->offset() : 0.0;
}

void LocalTranscriptionService::setSpeakerDecisionService(std::shared_ptr<SpeakerDecisionServicing> service) {
    speakerDecisionService_ = std::move(service);
}

void LocalTranscriptionService::setStatus(LocalTranscriptionStatus status) {
    // An unchanged status emits nothing, which keeps the repeating progress timer from signalling
    // on every tick.
    if (status_ == status) return;
    status_ = std::move(status);
    publish();
}

// Preparing a recognizer

Task<Result<void, SpeechRecognitionError>> LocalTranscriptionService::prepareModel() {
    if (modelPrepared_) co_return Result<void, SpeechRecognitionError>();
    // Callers that arrive while a preparation is under way share its task, so one recognizer is
    // made for all of them.
    if (!modelPreparation_.isValid()) {
        preparationRun_ = Uuid::random();
        modelPreparation_ = spawn(*dependencies_.main, runPreparation(preparationRun_));
    }
    // Copies, because `stopTranscription` can replace both members while this caller waits.
    const auto preparation = modelPreparation_;
    const auto run = preparationRun_;
    const auto living = lifetime_.watch();
    std::optional<Result<void, SpeechRecognitionError>> outcome;
    bool cancelled = false;
    try {
        outcome = co_await preparation.wait();
    } catch (const CancelledError&) {
        cancelled = true;
    }
    // Cancelling a caller cancels the preparation it waited for.
    if (cancelled && !preparation.isDone()) preparation.cancel();
    // Clears the handle only if it still refers to the work awaited here; after a stop, the member
    // may already hold a newer preparation that others are waiting for.
    if (living() && preparationRun_ == run && modelPreparation_.sameWork(preparation) && preparation.isDone()) {
        modelPreparation_ = {};
    }
    // Cancellation leaves as an exception, so a returned error always stands for a recognizer that
    // failed to prepare.
    if (cancelled || !outcome) throw CancelledError();
    co_return std::move(*outcome);
}

Task<Result<void, SpeechRecognitionError>> LocalTranscriptionService::runPreparation(Uuid run) {
    // Taken first: a cancelled task can await nothing more, and the checks below need its token.
    const auto context = co_await currentTaskContext();
    setStatus({LocalTranscriptionStatus::Kind::preparing, {}});
    std::shared_ptr<SessionSpeechRecognizing> recognizer = dependencies_.recognizerFactory();
    const auto living = lifetime_.watch();
    std::optional<Result<void, SpeechRecognitionError>> prepared;
    try {
        prepared = co_await recognizer->prepare();
    } catch (const CancelledError&) {
    }
    // Success alone isn't enough: a stop or a newer preparation during the wait replaces
    // `preparationRun_`, and this recognizer must then not be installed over the newer state.
    if (prepared && *prepared && !context.token.isCancelled() && living() && preparationRun_ == run) {
        speechEngine_ = std::move(recognizer);
        selectedTier_ = LocalTranscriptionTier::english;
        modelPrepared_ = true;
        modelLoadError_.reset();
        // Assigned directly rather than through `setStatus`, because the tier and the prepared
        // flag changed too and need a signal even when the status is the same.
        status_ = {LocalTranscriptionStatus::Kind::ready, {}};
        publish();
        co_return Result<void, SpeechRecognitionError>();
    }
    // Failed, cancelled or overtaken: the recognizer is let go. A cancelled task cannot await
    // its release, so that runs on its own.
    const bool isCancellation = !prepared || *prepared || context.token.isCancelled();
    if (isCancellation) {
        // Without the service the recognizer simply goes with this task.
        if (!living()) throw CancelledError();
        keepRelease(spawn(*dependencies_.main, releaseRecognizer(std::move(recognizer), {})));
        // The flag may belong to a newer preparation by now, so it is cleared only under this
        // one's identity.
        if (preparationRun_ == run) modelPrepared_ = false;
        throw CancelledError();
    }
    // Here the recognizer reported an error and the task isn't cancelled, so the release can be
    // awaited in place. The identity is checked again after it, since a stop may have come in
    // between.
    co_await recognizer->stop();
    if (living() && preparationRun_ == run) {
        modelPrepared_ = false;
        setStatus({LocalTranscriptionStatus::Kind::failed, prepared->error().description()});
    }
    co_return std::move(*prepared);
}

// A run

bool LocalTranscriptionService::startTranscription(audio::ChunkStreamPtr stream,
                                                   std::shared_ptr<model::TranscriptionSession> session,
                                                   std::optional<Date> recordingStartTime) {
    RIZI_EXPECTS(stream && session);
    if (isTranscribing_) return false;
    // The session is marked although no run opens, so the reason stays with it and not just in the
    // service's status.
    if (!modelPrepared_ || !speechEngine_) {
        session->setTranscriptionProcessingStateRawValue("repairRequired");
        session->setTranscriptionErrorMessage(std::string(kTranscriptionNotReadyText));
        setStatus({LocalTranscriptionStatus::Kind::failed, std::string(kTranscriptionNotReadyText)});
        return false;
    }

    currentSession_ = session;
    recordingStartTime_ = recordingStartTime;
    auto stored = session->transcriptItems();
    // The checkpoint counts only when there are stored lines; a session without any starts at 0
    // even if it has one.
    const double offset = stored.empty() ? 0.0 : transcribedAudioEnd(*session, stored);
    transcripts_ = stored;
    // Replaced before the timer and the live task below are made, since both carry this identity
    // to recognise that they are outdated.
    transcriptionRun_ = Uuid::random();
    isFinalizingSpeakers_ = false;
    speakerAudio_ = std::make_shared<SessionSpeakerAudio>(*dependencies_.clock);
    timeline_ = std::make_shared<RunTimeline>(offset, recordingStartTime);
    // Neither -1 can match: a pass goes on only with an audio end above 0, and text revisions
    // start at 0. The first pass of a run is therefore never skipped as unchanged.
    speakerAudioEnd_ = -1.0;
    speakerTextRevision_ = -1;
    lastLoggedAudioEnd_ = 0;
    working_ = LiveTranscript(std::move(stored));
    publicationTimer_ = Timer();
    isTranscribing_ = true;

    session->setDiarizationStateRawValue("pending");
    session->setDiarizationErrorMessage(std::string());
    // Cleared together with `speakerAudioEnd_`: a pass reuses the stored turns when its audio end
    // equals that member, so the two must describe the same run.
    session->setSpeakerDiarizationData(std::nullopt);
    session->setTranscriptionEngineRawValue(speechEngine_->engineRawValue());
    session->setTranscriptionProcessingStateRawValue("processing");

    status_ = {LocalTranscriptionStatus::Kind::ready, {}};
    publish();

    const auto run = transcriptionRun_;
    // The tick holds this run's own audio object, because `stopTranscription` puts a new one in
    // `speakerAudio_`. The watch is tested first, before any member is read.
    progressTimer_ = Timer::repeating(*dependencies_.clock, kProgressInterval, *dependencies_.main,
                                      [this, run, audio = speakerAudio_, alive = lifetime_.watch()] {
                                          if (!alive() || transcriptionRun_ != run) return;
                                          recordProgress(audio->progress());
                                      });
    // Spawned last, when the timeline, the audio store and the working transcript that the live
    // task uses are in place.
    streamTask_ = spawn(*dependencies_.main, runLiveRecognition(run, std::move(stream)));
    return true;
}

void LocalTranscriptionService::recordProgress(const SpeakerAudioProgress& progress) {
    if (backlogSeconds_ != progress.backlog) {
        backlogSeconds_ = progress.backlog;
        publish();
    }
    // A failure or the finishing stage keeps its own status; without this test the next tick would
    // replace it with ready.
    if (!isFinalizingSpeakers_ && !modelLoadError_) {
        setStatus({progress.backlog > kBacklogLimitSeconds ? LocalTranscriptionStatus::Kind::processingBacklog
                                                           : LocalTranscriptionStatus::Kind::ready,
                   {}});
    }
    const double offset = timelineOffset();
    // Stored on the session's timeline: offset 15.5 and 30.0 s of run audio give 45.5.
    // `transcribedAudioEnd` reads it back when a later run continues the session.
    if (currentSession_) currentSession_->setTranscriptionCheckpointOffset(offset + progress.audioEnd);
    // The result gap below compares like with like by taking the offset off the latest result:
    // with 30.0 s of audio, offset 15.5 and a result ending at 43.5, recognition has reached 28.0
    // and lags by 2.0 s.
    if (progress.audioEnd - lastLoggedAudioEnd_ >= kPerformanceLineAudioStep) {
        lastLoggedAudioEnd_ = progress.audioEnd;
        // The result gap: how far recognition lags behind the audio, on the run's own timeline.
        const double resultGap = std::max(0.0, progress.audioEnd - (working_.latestResultEnd() - offset));
        log::info(
            kTranscriptionPerformanceCategory, "progress",
            {log::field("audio_seconds", progress.audioEnd), log::field("input_queue_seconds", progress.backlog),
             log::field("result_gap_seconds", resultGap), log::field("retained_chunks", progress.retainedChunks)});
    }
}

Task<void> LocalTranscriptionService::runLiveRecognition(Uuid run, audio::ChunkStreamPtr stream) {
    // Holds the recognizer through the whole transcription, since a stop or a finish empties
    // `speechEngine_` while this task is suspended.
    const auto engine = speechEngine_;
    if (!engine) co_return;
    const auto context = co_await currentTaskContext();
    const auto living = lifetime_.watch();
    // Captures the two shared objects and not the service: it runs on the recognizer's queue and
    // may still be called after the run ended, when the members point to other objects or none.
    SessionSpeechRecognizing::AudioHandler onAudio = [audio = speakerAudio_,
                                                      timeline = timeline_](const audio::AudioChunk& chunk) {
        timeline->add(chunk);
        (void)audio->append(chunk);
    };
    SessionSpeechRecognizing::ResultHandler onResult = [this, run, living](SessionSpeechResult result) {
        // A result that arrives after the run was stopped or replaced is dropped here, before it
        // can reach the lines of another session.
        if (!living() || !isCurrent(run)) return;
        applyResult(result);
    };
    auto outcome = co_await engine->transcribe(std::move(stream), std::move(onAudio), std::move(onResult));
    // A stream that ends normally needs nothing here; the run stays open until it is finished or
    // stopped.
    if (outcome || !living() || !isCurrent(run) || context.token.isCancelled()) co_return;
    const auto& error = outcome.error();
    // A failure doesn't close the run either. The kept error stops `recordProgress` from
    // overwriting the status and makes `finishTranscription` leave out the speaker pass.
    modelLoadError_ = error;
    if (currentSession_) {
        currentSession_->setTranscriptionProcessingStateRawValue("repairRequired");
        currentSession_->setTranscriptionErrorMessage(error.description());
    }
    setStatus({LocalTranscriptionStatus::Kind::failed, error.description()});
}

void LocalTranscriptionService::applyResult(const SessionSpeechResult& result) {
    // The run's timeline goes on after the audio the session's earlier lines cover.
    const double offset = timelineOffset();
    // The result and its words move by the same amount; shifting just the range would leave the
    // words outside their own line.
    SessionSpeechResult shifted = result;
    shifted.start += offset;
    shifted.end += offset;
    for (auto& word : shifted.words) {
        word.start += offset;
        word.end += offset;
    }
    // Read once, so words that no chunk anchors are all dated from the same moment.
    const auto now = dependencies_.clock->now();
    const LiveTranscript::WallClock wallClock = [timeline = timeline_, now](double seconds) {
        return timeline ? timeline->wallClock(seconds, now) : now.addingSeconds(seconds);
    };
    if (working_.applyResult(shifted, wallClock)) schedulePublication();
}

void LocalTranscriptionService::schedulePublication() {
    // An armed timer is left running rather than pushed back, so steady results can't delay
    // publication without end: changes at 0, 100 and 140 ms go out together at 150 ms.
    if (publicationTimer_.isArmed()) return;
    publicationTimer_ = Timer::oneShot(*dependencies_.clock, kPublicationInterval, *dependencies_.main,
                                       [this, alive = lifetime_.watch()] {
                                           if (!alive()) return;
                                           flushPublication();
                                       });
}

void LocalTranscriptionService::flushPublication() {
    // Dropped first, so the next change arms a new timer, and a direct call leaves no earlier one
    // to fire.
    publicationTimer_ = Timer();
    // Taking the index also clears it, so a call with nothing pending returns without a signal and
    // can be made freely.
    const auto changedFrom = working_.takeChangedFrom();
    if (!changedFrom) return;
    // Updated before the session and the signals, so a handler that reads `transcripts()` sees the
    // lines it is told about.
    transcripts_ = working_.items();
    // The run's session takes its lines itself; the recording road hears of them from the record.
    if (currentSession_) (void)currentSession_->applyLiveTranscriptItems(transcripts_, *changedFrom);
    publish();
    revised.emit(transcripts_, *changedFrom);
}

void LocalTranscriptionService::clearTranscripts() {
    if (isTranscribing_) return;
    working_ = LiveTranscript();  // the run's own copy of the lines goes too
    if (transcripts_.empty()) return;
    transcripts_.clear();
    publish();
}

void LocalTranscriptionService::finalizePartialItems() {
    (void)working_.finalizePartialItems();
    // Runs even when no line was volatile, since earlier changes may still be waiting for the
    // timer.
    flushPublication();
}

void LocalTranscriptionService::stopTranscription() {
    // Changed before anything is cancelled, so tasks of the old run that wake up find themselves
    // outdated and write nothing. With no run open the method still goes through and gives up a
    // prepared recognizer.
    transcriptionRun_ = Uuid::random();
    speakerTask_.cancel();
    speakerTask_ = {};
    progressTimer_ = Timer();
    speakerAudio_ = std::make_shared<SessionSpeakerAudio>(*dependencies_.clock);
    if (currentSession_) {
        const auto& state = currentSession_->diarizationStateRawValue();
        // A pass that completed or failed, or one marked as not requested, keeps its state and
        // message; only an unfinished one is reported as interrupted.
        if (state == "pending" || state == "processing") {
            currentSession_->setDiarizationStateRawValue("failed");
            currentSession_->setDiarizationErrorMessage(std::string(kSpeakerIdentificationInterruptedText));
        }
    }
    // Both handles move into locals, so the release at the end can own them while the members are
    // already free for a new run.
    auto oldStream = std::exchange(streamTask_, {});
    auto oldEngine = std::exchange(speechEngine_, nullptr);
    // A preparation under way loses its identity as well, so it can't install its recognizer after
    // the stop.
    preparationRun_ = Uuid::random();
    modelPreparation_.cancel();
    modelPreparation_ = {};
    oldStream.cancel();
    modelPrepared_ = false;
    modelLoadError_.reset();
    isTranscribing_ = false;
    // Must come before the session is let go below, or the last lines would be published without
    // being written into it.
    finalizePartialItems();
    if (currentSession_) currentSession_->setTranscriptionProcessingStateRawValue("completed");
    currentSession_.reset();
    timeline_.reset();
    publish();
    if (oldEngine) {
        keepRelease(spawn(*dependencies_.main, releaseRecognizer(std::move(oldEngine), std::move(oldStream))));
    }
}

void LocalTranscriptionService::keepRelease(TaskHandle<void> release) {
    // Ended releases are swept when a new one arrives, so the list doesn't grow with the number of
    // runs.
    std::erase_if(releases_, [](const TaskHandle<void>& done) { return done.isDone(); });
    releases_.push_back(std::move(release));
}

bool LocalTranscriptionService::logStage(std::string_view stage, ContinuousInstant start) {
    const double elapsed = std::chrono::duration<double>(dependencies_.clock->continuousNow() - start).count();
    if (elapsed < kStageLogThresholdSeconds) return false;
    log::info(kTranscriptionPerformanceCategory, "stage",
              {log::field("stage", stage), log::field("elapsed_seconds", elapsed)});
    return true;
}

// Finishing and speakers

Task<void> LocalTranscriptionService::finishTranscription() {
    const auto run = transcriptionRun_;
    const auto living = lifetime_.watch();
    isFinalizingSpeakers_ = true;
    if (currentSession_) currentSession_->setTranscriptionProcessingStateRawValue("postSession");
    if (streamTask_.isValid()) {
        // A copy, since a stop during the wait empties the member.
        const auto live = streamTask_;
        co_await untilEnded(live);
    }
    if (!living() || !isCurrent(run) || !currentSession_) co_return;
    // Kept locally because `stopTranscription` resets the member, while the failure branch at the
    // end still writes to the session.
    const auto session = currentSession_;
    // Takes the final checkpoint; the timer's last tick may be half a second old.
    recordProgress(speakerAudio_->progress());
    // Copied before the stop, which clears the member.
    const auto failure = modelLoadError_;
    // Comes before the test for lines, so results still waiting for publication count as lines
    // too.
    finalizePartialItems();

    if (!failure && !transcripts_.empty()) {
        setStatus({LocalTranscriptionStatus::Kind::postSessionTranscription, {}});
        // Taken out of the member, so the later stop finds no recognizer and doesn't release it a
        // second time.
        auto engine = std::exchange(speechEngine_, nullptr);
        modelPrepared_ = false;
        if (engine) co_await engine->stop();
        if (!living()) co_return;
        if (isCurrent(run)) {
            // Three endings: empty for a cancelled pass, an error for a failed one, otherwise the
            // covered audio end.
            std::optional<Result<double, std::string>> pass;
            try {
                pass = co_await identifySpeakers(session, true);
            } catch (const CancelledError&) {
            }
            if (!living()) co_return;
            // Said in the log, since a session left without speakers shows no reason of its own.
            if (!pass) log::notice(kTranscriptionPerformanceCategory, "final speaker pass cancelled");
            if (pass && !*pass && isCurrent(run)) {
                log::warning(kTranscriptionPerformanceCategory, "final speaker pass failed",
                             {log::field("error", pass->error())});
                // Needed because a pass whose snapshot fails returns before it marks the session
                // itself.
                session->setDiarizationStateRawValue("failed");
                session->setDiarizationErrorMessage(pass->error());
            }
        }
        if (isCurrent(run)) {
            // After a cancelled pass the session may still be pending or processing; the stop
            // turns that into failed with the interruption text.
            stopTranscription();
            setStatus({LocalTranscriptionStatus::Kind::ready, {}});
        }
        co_return;
    }

    // Set before the stop, which would otherwise find the state pending and report an interruption
    // that never happened.
    session->setDiarizationStateRawValue("notRequested");
    if (!isCurrent(run)) co_return;
    stopTranscription();
    if (failure) {
        // The stop marked it completed; the failure keeps its message in the status too.
        session->setTranscriptionProcessingStateRawValue("repairRequired");
        session->setTranscriptionErrorMessage(failure->description());
        setStatus({LocalTranscriptionStatus::Kind::failed, failure->description()});
    } else {
        setStatus({LocalTranscriptionStatus::Kind::ready, {}});
    }
}

Task<Result<double, std::string>> LocalTranscriptionService::identifySpeakers(
    std::shared_ptr<model::TranscriptionSession> session, bool restart) {
    const auto run = transcriptionRun_;
    if (!isTranscribing_ || !session || session != currentSession_) throw CancelledError();
    const auto living = lifetime_.watch();
    if (speakerTask_.isValid()) {
        const auto running = speakerTask_;
        // Joining is enough for a caller content with the pass under way. A restart waits it out
        // and runs another, since that pass may have taken its snapshot before the last audio and
        // lines.
        if (!restart) co_return co_await running.wait();
        co_await untilEnded(running);
        if (!living()) throw CancelledError();
    }
    if (!isCurrent(run)) throw CancelledError();
    // Marks this pass, so the clean-up after the wait can't drop the handle of a later pass in the
    // same run.
    speakerTaskID_ = Uuid::random();
    const auto pass = speakerTaskID_;
    speakerTask_ = spawn(*dependencies_.main, runSpeakerPass(run, speakerAudio_, session));
    const auto task = speakerTask_;
    std::optional<Result<double, std::string>> outcome;
    bool cancelled = false;
    try {
        outcome = co_await task.wait();
    } catch (const CancelledError&) {
        cancelled = true;
    }
    if (living() && transcriptionRun_ == run && speakerTaskID_ == pass && task.isDone()) speakerTask_ = {};
    if (cancelled || !outcome) throw CancelledError();
    co_return std::move(*outcome);
}

Task<Result<double, std::string>> LocalTranscriptionService::runSpeakerPass(
    Uuid run, std::shared_ptr<SessionSpeakerAudio> audio, std::shared_ptr<model::TranscriptionSession> session) {
    const auto started = dependencies_.clock->continuousNow();
    const auto living = lifetime_.watch();
    // Logs from its destructor, so the stage time is recorded on returns and exceptions alike; the
    // watch is tested before the service pointer is used.
    struct StageLine {
        LocalTranscriptionService* service;
        LifetimeWatch living;
        ContinuousInstant started;
        ~StageLine() {
            if (living()) (void)service->logStage("speakers", started);
        }
    } stageLine{this, living, started};

    // Every suspension may have ended the run; a pass that finds it so writes nothing more.
    const auto requireCurrent = [&] {
        if (!living() || !isCurrent(run)) throw CancelledError();
    };
    auto snapshot = audio->snapshot();
    if (!snapshot) co_return fail(snapshot.error().description());
    co_await checkCancellation();
    requireCurrent();
    flushPublication();
    const double audioEnd = snapshot->audioEnd;
    const double offset = timelineOffset();
    // Written as a negation so that NaN also counts as no audio.
    if (!(audioEnd > 0)) co_return 0.0;
    // With the same audio and the same text revision a new pass would decide on the same input, so
    // the stored revision stands.
    if (audioEnd == speakerAudioEnd_ && working_.textRevision() == speakerTextRevision_) co_return offset + audioEnd;

    session->setDiarizationStateRawValue("processing");
    // Every failure from here on, while the run is current, marks the session's speakers failed.
    const auto failPass = [&](std::string description) -> Result<double, std::string> {
        requireCurrent();
        session->setDiarizationStateRawValue("failed");
        session->setDiarizationErrorMessage(description);
        return fail(std::move(description));
    };

    // Only this run's passes, one at a time, write the stored revision, so one read serves the pass.
    const auto stored = SpeakerRevision::decode(session->speakerDiarizationData());
    std::vector<DiarizationTurn> turns;
    // When only the text changed, the costly diarization is left out. The stored turns are already
    // on the session's timeline and must not be shifted again.
    if (audioEnd != speakerAudioEnd_) {
        // The chunks move to the worker, leaving the snapshot without them; `audioEnd` was read
        // before that.
        auto layout = [chunks = std::move(snapshot->chunks)] { return speakerSamples(chunks); };
        auto samples = co_await runOn(*dependencies_.worker, layout);
        requireCurrent();
        if (!samples) co_return failPass(samples.error().description());
        auto diarized = co_await dependencies_.diarizer->diarize(std::move(*samples));
        requireCurrent();
        if (!diarized) co_return failPass(diarized.error().description());
        turns = shiftedTurns(std::move(*diarized), offset);
    } else {
        turns = stored.turns;
    }
    co_await checkCancellation();
    requireCurrent();

    flushPublication();
    // Read before the names are requested. If it is 7 here and a result raises it to 8 during the
    // request, 7 is recorded and the next pass isn't skipped.
    const auto textRevision = working_.textRevision();
    // Works on copies, so the worker shares nothing with the main executor.
    auto carry = [stored, turns] { return SpeakerRevision::carryOver(turns, stored.turns, stored.names); };
    auto inherited = co_await runOn(*dependencies_.worker, carry);
    requireCurrent();

    auto decided = co_await requestSpeakerNames(turns, session);
    requireCurrent();
    if (!decided) co_return failPass(decided.error());

    // The decision names what it is confident about; a name an earlier pass gave stays where the
    // decision gives none, so a later pass never takes a confirmed name away.
    SpeakerRevision revision{std::move(turns), std::move(inherited)};
    // A decided name replaces an inherited one under the same label; labels missing from the
    // decision keep what they inherited.
    for (auto& [label, name] : *decided) revision.names[label] = std::move(name);

    auto encoded = json::encode(revision);
    if (!encoded) co_return failPass(encoded.error().description());
    auto text = json::dumpCompact(*encoded);
    if (!text) co_return failPass(text.error().description());
    session->setSpeakerDiarizationData(model::Bytes(text->begin(), text->end()));
    session->setDiarizationStateRawValue("completed");
    session->setDiarizationErrorMessage(std::string());

    // A session without a model context isn't saved here, and the pass still counts as complete.
    if (auto* context = session->modelContext()) {
        auto saved = co_await model::saveAndFlush(*context);
        requireCurrent();
        if (!saved) co_return failPass(saved.error().description);
    }
    // Recorded only once the save went through, so a failed pass is repeated even if audio and
    // text stay the same.
    speakerAudioEnd_ = audioEnd;
    speakerTextRevision_ = textRevision;
    co_return offset + audioEnd;
}

Task<Result<SpeakerNames, std::string>> LocalTranscriptionService::requestSpeakerNames(
    std::vector<DiarizationTurn> turns, std::shared_ptr<model::TranscriptionSession> session) {
    const auto service = speakerDecisionService_;
    // No names is a success, not an error: the turns are still stored, with the inherited names.
    if (!service) co_return SpeakerNames{};
    const auto folder = session->folder();
    // Copies the published lines and both names on the main executor, since the closure runs on
    // the worker.
    auto build = [lines = transcripts_, turns = std::move(turns), therapist = therapistName_,
                  client = folder ? folder->name() : std::string()] {
        double coverageEnd = 0;
        // Takes the furthest end rather than the last turn's: ends of 10, 42.5 and 40 give 42.5,
        // so a line starting at 43 is left out because no turn reaches it. Without turns the limit
        // is 0.
        for (const auto& turn : turns) coverageEnd = std::max(coverageEnd, turn.end);
        std::vector<model::TranscriptItem> covered;
        for (const auto& line : lines) {
            if (line.timestamp < coverageEnd) covered.push_back(line);
        }
        return SpeakerDecisionRequest::make(SpeakerRevision::apply(covered, turns), therapist, client);
    };
    auto request = co_await runOn(*dependencies_.worker, build);
    if (!request) co_return SpeakerNames{};
    // Stops a cancelled pass before it calls the decision service.
    co_await checkCancellation();
    request->sessionID = session->id().toString();
    co_return co_await service->decideSpeakers(std::move(*request));
}

}  // namespace rizi::transcription
