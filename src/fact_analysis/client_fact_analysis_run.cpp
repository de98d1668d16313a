// The run of one work item: from the session's transcript to the suggestions saved in the
// client's facts document, or to the failure recorded as the session's run error.

#include <unordered_map>

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "fact_analysis/client_fact_analysis_coordinator.hpp"
#include "model/folder.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"

namespace rizi::fact_analysis {

using completion::SessionAnalysisRequest;
using Segment = SessionAnalysisRequest::TranscriptSegment;

// What a run holds from step to step.
struct ClientFactAnalysisCoordinator::RunState {
    Work work;
    Uuid generation;
    // Turns false once the coordinator is gone. It is asked after an await, before any member of
    // the coordinator is touched, because this state lives in the coroutine and can outlast it.
    LifetimeWatch alive;
    CancellationToken token;
    // Taken once at entry. Later checks compare the session with it, ignoring the title, so
    // renaming a session does not stop its run.
    model::AnalysisSourceStamp firstStamp;
    std::string speakerHash;
    SessionAnalysisRequest source;
    std::string transcriptHash;
    // True when suggestions from a live pass over this session may already be in the review. It
    // decides which pending suggestions are sent, is passed to the merge, and is kept in the run
    // record so that a later run can still tell.
    bool includesLiveReviews = false;
    ClientFactAnalysisWindow window;
    std::string prompt;
    std::vector<model::ClientFact> snapshotFacts;
    std::vector<model::ClientFactSuggestion> snapshotSuggestions;
    std::set<std::string> snapshotDecisions;
    // How often the service was asked again because the board changed. It stops at 2, so one run
    // sends at most three requests.
    int attempts = 0;

    [[nodiscard]] bool isLive() const { return work.source.has_value(); }
    [[nodiscard]] std::string key() const { return work.session->id().toString(); }
    // Leaves the source fields (update time, speaker hash and speaker state) unset. They are
    // filled in separately for a completed final run, since the shortcut for unchanged sessions
    // relies on them.
    [[nodiscard]] model::ClientFactRun record(bool completed, std::optional<std::string> error) const {
        model::ClientFactRun run;
        run.transcriptHash = transcriptHash;
        run.prompt = prompt;
        run.completed = completed;
        run.error = std::move(error);
        run.analysisVersion = kFactAnalysisVersion;
        run.isFinal = !isLive();
        run.includesLiveReviews = includesLiveReviews;
        return run;
    }
    void takeSnapshot(const model::ClientFactReview& review) {
        snapshotFacts = review.facts;
        snapshotSuggestions = review.suggestions;
        snapshotDecisions = review.decisions;
    }
    // Run records and the prompt are left out of the comparison, so the started record this run
    // writes itself does not count as an edit.
    [[nodiscard]] bool matchesSnapshot(const model::ClientFactReview& review) const {
        return review.facts == snapshotFacts && review.suggestions == snapshotSuggestions &&
               review.decisions == snapshotDecisions;
    }
};

namespace {

// Segments by id; the first of repeated ids counts.
std::unordered_map<std::string, const Segment*> indexSegments(const std::vector<Segment>& segments) {
    // The index points into the given vector, which must outlive it and stay unmodified. emplace
    // keeps the entry already there when an id repeats.
    std::unordered_map<std::string, const Segment*> index;
    for (const auto& segment : segments) index.emplace(segment.segmentId, &segment);
    return index;
}

bool isSameSegment(const Segment& a, const Segment& b) {
    return a.segmentId == b.segmentId && a.startSeconds == b.startSeconds && a.speaker == b.speaker && a.text == b.text;
}

// Lists what the service has not yet seen in this form. With a and b sent before and a, an edited
// b and c now, the result is b and c. Without a previous request every id is new; segments that
// have disappeared are not reported.
std::vector<std::string> newSegmentIDs(const SessionAnalysisRequest& source,
                                       const std::optional<SessionAnalysisRequest>& previous) {
    std::vector<std::string> ids;
    if (!previous) {
        for (const auto& segment : source.transcript) ids.push_back(segment.segmentId);
        return ids;
    }
    const auto index = indexSegments(previous->transcript);
    for (const auto& segment : source.transcript) {
        const auto found = index.find(segment.segmentId);
        if (found == index.end() || !isSameSegment(*found->second, segment)) ids.push_back(segment.segmentId);
    }
    return ids;
}

}  // namespace

bool ClientFactAnalysisCoordinator::passesGenerationCheck(const Work& work, const Uuid& generation) const {
    return generation == generation_ && isWorkCurrent(work);
}

// Opening the facts board can pull in transcripts of many sessions, so their caches are dropped
// after the run. An active session keeps its caches.
void ClientFactAnalysisCoordinator::releaseNavigationCaches(const Work& work) const {
    if (work.navigation && !work.session->isActive()) work.session->invalidateTranscriptCaches();
}

// Owns the state for the whole run, so the references runSteps takes into it stay valid across
// awaits. Cancellation ends here quietly, and the caches are released after an early return as
// well.
Task<void> ClientFactAnalysisCoordinator::run(Work work, Uuid generation) {
    const auto taskContext = co_await currentTaskContext();
    RunState state{
        .work = std::move(work), .generation = generation, .alive = lifetime_.watch(), .token = taskContext.token};
    try {
        co_await runSteps(state);
    } catch (const CancelledError&) {
        // stopped at a check: nothing more is written
    }
    if (state.alive()) releaseNavigationCaches(state.work);
}

Task<void> ClientFactAnalysisCoordinator::runSteps(RunState& state) {
    const auto& work = state.work;
    const auto& session = work.session;
    // The order matters: the lifetime is asked first, because the generation check reads members
    // of the coordinator.
    const auto generationCheck = [&] {
        return state.alive() && !state.token.isCancelled() && passesGenerationCheck(work, state.generation);
    };
    // Used until the started run is recorded. After that a changed transcript is judged by the
    // freshness checks, which compare the content itself.
    const auto stampCheck = [&] {
        return generationCheck() && session->analysisSourceStamp().matchesIgnoringTitle(state.firstStamp);
    };
    auto& worker = *dependencies_.preparation.worker;

    // Entry and stamps.
    if (!service_ || context_ == nullptr || !isWorkCurrent(work)) co_return;
    state.firstStamp = session->analysisSourceStamp();
    // The bytes are copied into the task because it runs on the worker while the session stays
    // with the main executor. A session without speaker data is hashed as empty bytes, so it too
    // gets a comparable value.
    auto speakerHash = [data = state.firstStamp.speakerData.value_or(std::vector<std::uint8_t>{})] {
        const auto digest = crypto::sha256(std::span<const std::uint8_t>(data));
        return encoding::hexEncode(std::span<const std::uint8_t>(digest));
    };
    state.speakerHash = co_await runOn(worker, std::move(speakerHash));

    // A finished session analysed before and unchanged since costs nothing.
    if (!stampCheck()) co_return;
    {
        const auto review = work.client->clientFactReview();
        const auto found = review.runs.find(state.key());
        if (!work.force && !state.isLive() && found != review.runs.end()) {
            // A record without isFinal counts as final. The update time, speaker state and speaker
            // hash must all match; a difference in one of them leads to the slower comparison by
            // transcript hash below.
            const auto& run = found->second;
            if (run.completed && run.isFinal.value_or(true) && run.sourceUpdatedAt == session->updatedAt() &&
                run.sourceSpeakerState == state.firstStamp.speakerState && run.sourceSpeakerHash == state.speakerHash &&
                !review.needsRerun(session->id(), run)) {
                reviewedStamps_[session->id()] = state.firstStamp;
                co_return;
            }
        }
    }

    // The source request and its transcript hash.
    if (state.isLive()) {
        state.source = *work.source;
        auto hashRows = [rows = state.source.transcript] { return SessionAnalysisRequest::transcriptHash(rows); };
        state.transcriptHash = co_await runOn(worker, std::move(hashRows));
    } else {
        // When there is nothing to analyse or preparing fails, the run ends before a started run
        // is recorded, so the client's facts document stays as it was.
        auto prepared = co_await completion::SessionAnalysisRequestBuilder::prepare(session, dependencies_.preparation);
        if (!prepared || !prepared->has_value()) co_return;
        state.source = (*prepared)->request;
        state.transcriptHash = (*prepared)->hash;
    }

    // The same transcript analysed before: only the run's source fields are refreshed.
    if (!stampCheck()) co_return;
    {
        // Reached when the session was touched but its text may be the same. If, say, only the
        // update time moved, the hashes agree, the new time is stored, and the next run can stop
        // at the first shortcut without preparing the transcript.
        auto review = work.client->clientFactReview();
        const auto found = review.runs.find(state.key());
        if (!work.force && !state.isLive() && found != review.runs.end() && found->second.completed &&
            found->second.isFinal.value_or(true) && !review.needsRerun(session->id(), found->second) &&
            found->second.transcriptHash == state.transcriptHash) {
            reviewedStamps_[session->id()] = state.firstStamp;
            found->second.sourceUpdatedAt = session->updatedAt();
            found->second.sourceSpeakerHash = state.speakerHash;
            found->second.sourceSpeakerState = session->diarizationStateRawValue();
            (void)co_await persistReview(std::move(review), work.client, *context_);
            co_return;
        }
        // A source remembered from a completed live pass answers this directly. Otherwise the
        // stored run does: a record with isFinal false gives true, while one with neither field
        // set gives false.
        if (state.isLive() || reviewedSources_.contains(session->id())) {
            state.includesLiveReviews = true;
        } else if (found != review.runs.end()) {
            state.includesLiveReviews =
                !found->second.isFinal.value_or(true) || found->second.includesLiveReviews.value_or(false);
        }
    }

    // The window.
    state.window.isFinal = !state.isLive();
    if (work.throughSeconds) {
        state.window.throughSeconds = *work.throughSeconds;
    } else {
        // With the last segment starting at 95 s and the checkpoint at 120 s, the window reaches
        // 120 s. An empty transcript contributes 0, leaving the checkpoint.
        const double lastStart = state.source.transcript.empty() ? 0.0 : state.source.transcript.back().startSeconds;
        state.window.throughSeconds = std::max(lastStart, session->transcriptionCheckpointOffset());
    }
    // The remembered source is that of the last completed live pass, so a final run after it marks
    // just the segments added or changed since then as new.
    const auto previous = reviewedSources_.find(session->id());
    state.window.newSegmentIDs = newSegmentIDs(
        state.source, previous == reviewedSources_.end() ? std::nullopt : std::optional(previous->second));
    state.window.requestedAt = work.requestedAt;
    if (state.isLive()) {
        std::vector<std::string> recent;
        for (const auto& segment : state.source.transcript) {
            // Selection goes by where a segment starts. For a window through 300 s, one starting
            // at 180 s is recent and one starting at 179 s is not, even if it runs on. Without a
            // limit all segments are recent.
            if (!work.throughSeconds || segment.startSeconds >= *work.throughSeconds - 120.0) {
                recent.push_back(segment.segmentId);
            }
        }
        state.window.recentSegmentIDs = std::move(recent);
    }

    // The started run.
    if (!generationCheck()) co_return;
    {
        // The review is read again because the awaits above let the board change it. Saving an
        // uncompleted record before asking the service leaves a trace of an interrupted run, which
        // opening a notebook can resume.
        auto review = work.client->clientFactReview();
        state.prompt = promptFor(review, *work.client);
        review.runs[state.key()] = state.record(false, std::nullopt);
        // Must come before the review is moved into the save. The request is built from this
        // snapshot, and the answer is accepted only against it.
        state.takeSnapshot(review);
        const bool saved = co_await persistReview(std::move(review), work.client, *context_);
        if (!saved) co_return;
    }

    std::vector<model::ClientFactSuggestion> suggestions;
    // Each pass asks the service once. The loop is left with suggestions only when the transcript
    // is still valid and the review equals the snapshot that was sent.
    for (;;) {
        // Dispatch.
        if (!generationCheck()) co_return;
        ClientFactAnalysisRequest request;
        request.prompt = state.prompt;
        request.session = state.source;
        request.currentDate = factAnalysisCurrentDate(dependencies_.preparation.clock->now(), state.source.timeZone);
        request.facts = state.snapshotFacts;
        for (const auto& pending : state.snapshotSuggestions) {
            // Without live reviews, this session's own pending suggestions are withheld unless
            // they carry an original decision key. Pending suggestions of other sessions are sent
            // in either case.
            if (state.includesLiveReviews || pending.sessionID != session->id() || pending.originalDecisionKey) {
                request.pending.push_back(pending.fact);
            }
        }
        request.emojiCatalog = catalogEntries();
        if (request.emojiCatalog.empty()) {
            co_await recordFailure(state, std::string(kCatalogMissing));
            co_return;
        }
        request.window = state.window;
        request.supportsUpdates = true;
        const double traceSeconds = work.throughSeconds.value_or(0.0);
        if (trace_) trace_("analysis_dispatched", traceSeconds, {});
        // The local pointer keeps the service alive during the call even if the coordinator's own
        // pointer is replaced meanwhile.
        auto service = service_;
        auto answer = co_await service->analyze(request);
        if (!state.alive()) co_return;
        if (!answer) {
            co_await recordFailure(state, answer.error().description());
            co_return;
        }

        // Validation, away from the main thread.
        if (trace_) trace_("analysis_completed", traceSeconds, {});
        // The answer is checked against the very request that produced it, so the task takes a
        // copy of the request along with the output.
        auto validate = [output = std::move(answer).value(), request] { return output.validated(request); };
        auto checked = co_await runOn(worker, std::move(validate));
        if (!state.alive()) co_return;
        if (!checked) {
            co_await recordFailure(state, checked.error().description());
            co_return;
        }
        suggestions = std::move(checked).value();

        // Freshness of the transcript.
        if (!generationCheck()) co_return;
        bool fresh = false;
        if (state.isLive()) {
            fresh = co_await isLiveSourceCurrent(state);
        } else {
            fresh = co_await isFinalSourceCurrent(state);
        }
        // Repeated because the comparison awaited. A run that no longer applies ends here before
        // its result can be read as a changed transcript.
        if (!generationCheck()) co_return;
        if (!fresh) {
            co_await recordFailure(state, std::string(kTranscriptChanged));
            co_return;
        }

        // Edits made on the board while the service worked: ask again with them.
        if (state.matchesSnapshot(work.client->clientFactReview())) break;
        // The counter goes 0, 1, 2, so a mismatch after the third answer is recorded as a failure
        // instead of asking for as long as the clinician keeps editing.
        if (state.attempts == 2) {
            co_await recordFailure(state, std::string(kFactsChanged));
            co_return;
        }
        ++state.attempts;
        if (!generationCheck()) co_return;
        // The next pass takes the edited facts and possibly a new prompt, so both the started
        // record and the snapshot are renewed. The transcript source is kept, having just been
        // found current.
        auto review = work.client->clientFactReview();
        state.prompt = promptFor(review, *work.client);
        review.runs[state.key()] = state.record(false, std::nullopt);
        state.takeSnapshot(review);
        const bool saved = co_await persistReview(std::move(review), work.client, *context_);
        if (!saved) co_return;
    }

    // Merge and save.
    auto review = work.client->clientFactReview();
    review.mergeSuggestions(suggestions, session->id(), state.includesLiveReviews);
    auto completed = state.record(true, std::nullopt);
    // A live run covers a window of a session still being recorded, so it stores no source fields
    // that could make the session look finished and unchanged.
    if (!state.isLive()) {
        completed.sourceUpdatedAt = session->updatedAt();
        completed.sourceSpeakerHash = state.speakerHash;
        completed.sourceSpeakerState = session->diarizationStateRawValue();
    }
    review.runs[state.key()] = completed;
    std::vector<Uuid> savedIDs;
    // Collects the ids of all suggestions in the merged review, including those from earlier runs,
    // before the review is moved into the save.
    for (const auto& suggestion : review.suggestions) savedIDs.push_back(suggestion.id);
    const bool saved = co_await persistReview(std::move(review), work.client, *context_);
    // Less strict than the generation check: once the suggestions are saved, cancellation alone
    // does not keep the bookkeeping below from being updated.
    if (!state.alive() || state.generation != generation_) co_return;
    if (!saved) {
        co_await recordFailure(state, std::string(kSuggestionsNotSaved));
        co_return;
    }
    if (trace_) trace_("suggestions_persisted", work.throughSeconds.value_or(0.0), savedIDs);
    // A live source becomes the baseline for finding new segments in the next pass. A final run
    // drops that baseline and remembers the stamp instead; the stored record still tells that live
    // reviews were included.
    if (state.isLive()) {
        reviewedSources_[session->id()] = state.source;
    } else {
        reviewedSources_.erase(session->id());
        reviewedStamps_[session->id()] = state.firstStamp;
    }
}

// Replaces the started record under the same session key. The review is read afresh so that board
// edits made during the run survive, and a run that was reset, cancelled or no longer applies
// records nothing.
Task<void> ClientFactAnalysisCoordinator::recordFailure(RunState& state, std::string error) {
    if (!state.alive() || state.token.isCancelled() || !passesGenerationCheck(state.work, state.generation) ||
        context_ == nullptr) {
        co_return;
    }
    auto review = state.work.client->clientFactReview();
    review.runs[state.key()] = state.record(false, std::move(error));
    (void)co_await persistReview(std::move(review), state.work.client, *context_);
}

// An unchanged stamp settles it cheaply. Otherwise the request is rebuilt and compared, so a
// change to the session that does not affect what was sent still counts as current.
Task<bool> ClientFactAnalysisCoordinator::isFinalSourceCurrent(RunState& state) {
    const auto& session = state.work.session;
    if (!isWorkCurrent(state.work)) co_return false;
    if (session->analysisSourceStamp().matchesIgnoringTitle(state.firstStamp)) co_return true;
    auto prepared = co_await completion::SessionAnalysisRequestBuilder::prepare(session, dependencies_.preparation);
    if (!state.alive() || !prepared || !prepared->has_value() || !isWorkCurrent(state.work)) co_return false;
    // Taken after the rebuild, to notice a change that arrives while the worker compares. The
    // first stamp would not do, as it is already known to differ.
    const auto before = session->analysisSourceStamp();
    auto compare = [sent = state.source, fresh = (*prepared)->request] {
        return sent.sessionId == fresh.sessionId && sent.sessionStartedAt == fresh.sessionStartedAt &&
               sent.timeZone == fresh.timeZone && sent.transcript == fresh.transcript;
    };
    const bool same = co_await runOn(*dependencies_.preparation.worker, std::move(compare));
    if (!state.alive()) co_return false;
    co_return same && !state.token.isCancelled() && isWorkCurrent(state.work) &&
        session->analysisSourceStamp().matchesIgnoringTitle(before);
}

// The recording goes on while the service works, so the window is rebuilt up to the same second
// and need only still contain each sent segment unchanged. Added segments are accepted; without a
// limit, or when rebuilding fails, the source counts as changed.
Task<bool> ClientFactAnalysisCoordinator::isLiveSourceCurrent(RunState& state) {
    if (!state.work.throughSeconds) co_return false;
    auto fresh = co_await completion::SessionAnalysisRequestBuilder::prepareWindow(
        state.work.session, *state.work.throughSeconds, dependencies_.preparation);
    if (!state.alive() || !fresh) co_return false;
    auto compare = [sent = state.source.transcript, current = std::move(fresh->transcript)] {
        // Built inside the task because it points into the segments the task owns.
        const auto index = indexSegments(current);
        return std::all_of(sent.begin(), sent.end(), [&](const Segment& segment) {
            const auto found = index.find(segment.segmentId);
            return found != index.end() && isSameSegment(*found->second, segment);
        });
    };
    // Nothing of the coordinator is touched after this await; the caller repeats the generation
    // check before using the result.
    co_return co_await runOn(*dependencies_.preparation.worker, std::move(compare));
}

}  // namespace rizi::fact_analysis
