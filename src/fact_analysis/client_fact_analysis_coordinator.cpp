/*
 * Chooses the sessions whose facts need analysing and works through them one at a time on the main
 * executor. `schedule` picks sessions by their recorded runs, `enqueue` drops duplicates by key,
 * and `processQueue` starts `queueTask`, which calls `processQueue` again when its work ends.
 * During a recording `findFacts` takes another way in: `manualTask` lets the transcript settle,
 * prepares a window of it and puts that in the same queue. `reset` replaces the generation;
 * coroutines compare it, along with a lifetime watch, after a wait to learn whether their
 * configuration still stands.
 */
#include "fact_analysis/client_fact_analysis_coordinator.hpp"

#include <algorithm>
#include <charconv>

#include "base/unicode.hpp"
#include "fact_analysis/fact_prompt.hpp"
#include "model/folder.hpp"
#include "model/model_context.hpp"
#include "model/save_and_flush.hpp"
#include "model/transcription_session.hpp"

namespace rizi::fact_analysis {

namespace {

// Only the owner is lowercased here, so `accountID` must be lowercase already, as `configure`
// stores it. With either one absent the answer is no.
bool ownedBy(const std::optional<std::string>& owner, const std::optional<std::string>& accountID) {
    return owner && accountID && unicode::lowercased(*owner) == *accountID;
}

bool isRecordingLive(const model::TranscriptionSession& session) {
    return session.isActive() && session.transcriptionProcessingStateRawValue() == "processing";
}

// A run that ended in a completed pass over the finished session.
bool isCompletedFinal(const model::ClientFactRun& run) {
    // A run without the flag counts as final; an explicit false marks a pass made during
    // recording.
    return run.completed && run.isFinal.value_or(true);
}

// The failed run a "Find facts" request records.
model::ClientFactRun liveFailureRun(const model::ClientFactReview& review, std::string error) {
    model::ClientFactRun run;
    run.prompt = review.prompt.value_or(std::string(builtInFactPrompt()));
    run.completed = false;
    run.error = std::move(error);
    run.analysisVersion = kFactAnalysisVersion;
    // Not final, so that `schedule` still queues the session for a full pass once it is finished,
    // although the run carries an error.
    run.isFinal = false;
    return run;
}

// The platform's shortest round-trip form of a double.
std::string shortestText(double value) {
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    // 42.5 gives `42.5`.
    char text[64];
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    return std::string(text, written.ptr);
}

}  // namespace

ClientFactAnalysisCoordinator::ClientFactAnalysisCoordinator(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    // Preferences and the emoji catalog are not demanded: `defaultFactPrompt` and `catalogEntries`
    // fall back to the built-in ones.
    RIZI_EXPECTS(dependencies_.preparation.main && dependencies_.preparation.worker &&
                 dependencies_.preparation.clock && dependencies_.preparation.limiter);
}

ClientFactAnalysisCoordinator::~ClientFactAnalysisCoordinator() {
    // Ended before the cancels, so that a coroutine resumed afterwards finds its watch over and
    // does not read members.
    lifetime_.end();
    task_.cancel();
    manualTask_.cancel();
}

void ClientFactAnalysisCoordinator::configure(std::shared_ptr<ClientFactAnalysisServicing> service,
                                              const std::string& accountID, model::ModelContext& context) {
    // Must come first: it clears the service, context and account set below, and stops work begun
    // for the previous notebook.
    reset();
    service_ = std::move(service);
    context_ = &context;
    contextAlive_ = context.identityToken();
    accountID_ = unicode::lowercased(accountID);
}

void ClientFactAnalysisCoordinator::reset() {
    // Replaced before the tasks are cancelled, so a task that comes to its end later finds another
    // generation and leaves the cleared state alone.
    generation_ = Uuid::random();
    task_.cancel();
    task_ = {};
    endLiveSession();
    queue_.clear();
    scheduled_.clear();
    reviewedSources_.clear();
    reviewedStamps_.clear();
    speakerWaits_.clear();
    activeClientID_.reset();
    service_.reset();
    context_ = nullptr;
    contextAlive_.reset();
    accountID_.reset();
    runningWork_.reset();
    persistenceError_.reset();
    publish();
}

bool ClientFactAnalysisCoordinator::hasWork() const {
    // The manual task counts by itself, because while it waits for the transcript nothing has been
    // queued yet.
    return task_.isValid() || !queue_.empty() || manualTask_.isValid();
}

// --- Applicability ------------------------------------------------------------------------

bool ClientFactAnalysisCoordinator::isClientCurrent(const model::Folder& client) const {
    return context_ != nullptr && !contextAlive_.expired() && accountID_ && !client.isDeleted() &&
           client.modelContext() == context_ && ownedBy(client.ownerUserID(), accountID_);
}

bool ClientFactAnalysisCoordinator::sessionBelongsToClient(const model::TranscriptionSession& session,
                                                           const model::Folder& client) const {
    if (!isClientCurrent(client) || session.isDeleted() || session.modelContext() != context_ ||
        !ownedBy(session.ownerUserID(), accountID_)) {
        return false;
    }
    const auto folder = session.folder();
    return folder && folder->id() == client.id();
}

bool ClientFactAnalysisCoordinator::belongsToCurrentAccount(const model::Folder& client) const {
    if (context_ == nullptr || client.modelContext() != context_) return false;
    // Unlike `isClientCurrent`, this accepts a client without an owner, as long as no account is
    // set either.
    if (!client.ownerUserID()) return !accountID_;
    return accountID_ && unicode::lowercased(*client.ownerUserID()) == *accountID_;
}

bool ClientFactAnalysisCoordinator::isLiveAnalysisActive(const model::Folder& client) const {
    return liveSession_ && sessionBelongsToClient(*liveSession_, client) && isRecordingLive(*liveSession_);
}

bool ClientFactAnalysisCoordinator::isWorkCurrent(const Work& work) const {
    if (!work.client || !work.session || !sessionBelongsToClient(*work.session, *work.client)) return false;
    // Work with a source is a window of a running recording and stands only while that same
    // session is still live. Work without one is for a finished session, whose transcript must be
    // processed and still available at the present time.
    if (work.source) {
        return liveSession_ && liveSession_->id() == work.session->id() && isRecordingLive(*work.session);
    }
    return !work.session->isActive() && work.session->transcriptionProcessingStateRawValue() == "completed" &&
           work.session->isAnalysisAvailable(dependencies_.preparation.clock->now());
}

// The last part tells passes over one session apart: a window ending at 42.5 seconds ends the key
// with `:42.5`, a pass over the finished session with `:final`.
std::string ClientFactAnalysisCoordinator::workKey(const Work& work) {
    return work.client->id().toString() + ":" + work.session->id().toString() + ":" +
           (work.throughSeconds ? shortestText(*work.throughSeconds) : std::string("final"));
}

// --- Scheduling ---------------------------------------------------------------------------

std::string ClientFactAnalysisCoordinator::promptFor(const model::ClientFactReview& review,
                                                     const model::Folder& client) const {
    return effectiveFactPrompt(review.prompt, client.ownerUserID(), dependencies_.preferences);
}

void ClientFactAnalysisCoordinator::schedule(const std::shared_ptr<model::Folder>& client,
                                             std::optional<Uuid> sessionID, ScheduleOptions options) {
    if (!client || !isClientCurrent(*client)) return;
    // A retry for the client being recorded becomes a live request and schedules nothing else,
    // even when `findFacts` declines because work is under way.
    if (options.retry && liveSession_) {
        const auto folder = liveSession_->folder();
        if (folder && folder->id() == client->id()) {
            findFacts(client);
            return;
        }
    }
    // Seeding: a client without a usable prompt gets the account's default (in memory; the
    // notebook's next save stores it). Stored facts that cannot be read are left alone.
    auto review = client->clientFactReview();
    // `validateFactPrompt` returns the reason for a refusal, so a value here means that the prompt
    // is not usable.
    if (!review.prompt || validateFactPrompt(*review.prompt)) {
        review.prompt = promptFor(review, *client);
        (void)client->setClientFactReview(review);
    }

    std::vector<std::shared_ptr<model::TranscriptionSession>> candidates;
    for (const auto& session : client->sessions()) {
        if (isWorkCurrent(Work{.client = client, .session = session})) candidates.push_back(session);
    }
    // Oldest first, so facts are gathered in the order of the sessions and the last candidate is
    // the newest. Sessions with equal dates keep the order the client lists them in.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a->createdDate() < b->createdDate(); });
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const auto& session = candidates[index];
        const bool newest = index + 1 == candidates.size();
        const auto found = review.runs.find(session->id().toString());
        const model::ClientFactRun* run = found == review.runs.end() ? nullptr : &found->second;
        // Takes the session asked for or, when none is named, the newest. Sessions with an
        // incomplete or non-final run come along in both cases: of three sessions with no id
        // given, the third is considered, and the first too if its run broke off.
        const bool considered = (sessionID && *sessionID == session->id()) || (!sessionID && newest) ||
                                (run && (!run->completed || !run->isFinal.value_or(true)));
        if (!considered) continue;
        // Forcing reaches the newest session alone, so it does not repeat the client's whole
        // history.
        const bool forced = options.force && newest;
        bool queue = false;
        // The order of the cases matters. A forced session or one that needs a rerun goes in
        // whatever its run says, and a missing or non-final run goes in even with an error. What
        // is left for the last two cases is final runs.
        if (forced || (run && review.needsRerun(session->id(), *run))) {
            queue = true;
        } else if (!run || !run->isFinal.value_or(true)) {
            queue = true;
        } else if (run->completed) {
            // A completed run is repeated when no stamp is held for the session or when its source
            // has changed since the stamp was taken.
            const auto stamp = reviewedStamps_.find(session->id());
            queue = stamp == reviewedStamps_.end() || !(stamp->second == session->analysisSourceStamp());
        } else {
            // An incomplete final run that recorded an error waits for an explicit retry; one
            // without an error goes back in.
            queue = !(run->error && !options.retry);
        }
        if (queue) {
            enqueue(Work{.client = client, .session = session, .force = forced, .navigation = options.navigation});
        }
    }
    processQueue();
}

namespace {

// Finished, but its speakers are still being told apart (or its processing still runs).
bool isWaitingForSpeakers(const model::TranscriptionSession& session) {
    if (session.isActive()) return false;
    const auto& speakers = session.diarizationStateRawValue();
    return session.transcriptionProcessingStateRawValue() == "postSession" || speakers == "pending" ||
           speakers == "processing";
}

}  // namespace

void ClientFactAnalysisCoordinator::schedule(const std::shared_ptr<model::Folder>& client, const Uuid& sessionID) {
    // A session still in `postSession` is not yet a candidate, so this call does not queue it and
    // the watch below brings it back later. One that is processed but has open speakers can be
    // queued now and is watched too.
    schedule(client, sessionID, ScheduleOptions{});
    if (!client || !isClientCurrent(*client)) return;
    for (const auto& session : client->sessions()) {
        if (session->id() == sessionID && isWaitingForSpeakers(*session)) waitForSpeakers(client, session);
    }
}

void ClientFactAnalysisCoordinator::waitForSpeakers(const std::shared_ptr<model::Folder>& client,
                                                    const std::shared_ptr<model::TranscriptionSession>& session) {
    const auto id = session->id();
    // Held weakly, because the observation is stored in this coordinator and should not keep the
    // records alive.
    const std::weak_ptr<model::Folder> weakClient = client;
    const std::weak_ptr<model::TranscriptionSession> weakSession = session;
    auto changed = [this, id, weakClient, weakSession, alive = lifetime_.watch(), generation = generation_](auto) {
        // Looked at a turn later: the record is in the middle of a change here.
        dependencies_.preparation.main->post([this, id, weakClient, weakSession, alive, generation] {
            // Several changes can each post a turn. The first to find the waiting over removes the
            // entry, and the later ones stop here, as do those left from an earlier configuration.
            if (!alive() || generation != generation_ || !speakerWaits_.contains(id)) return;
            const auto current = weakSession.lock();
            if (current && isWaitingForSpeakers(*current)) return;
            // Removed before scheduling. The call below uses the overload with options, which does
            // not start another watch. If either record is gone, the wait just ends.
            speakerWaits_.erase(id);
            if (const auto owner = weakClient.lock(); owner && current) schedule(owner, id, ScheduleOptions{});
        });
    };
    // Assigning replaces an earlier observation of the same session, so there is one per session.
    speakerWaits_[id] = session->observeChanges(std::move(changed));
}

void ClientFactAnalysisCoordinator::resumeAfterOpening(const std::vector<std::shared_ptr<model::Folder>>& clients) {
    const auto generation = generation_;
    for (const auto& client : clients) {
        // After a reset in mid-loop the remaining clients belong to an earlier configuration and
        // are left alone.
        if (generation != generation_) return;
        if (!client || !isClientCurrent(*client)) continue;
        // A copy of its own, so the loop over the runs is unaffected when `schedule` stores a
        // seeded prompt on the client.
        const auto review = client->clientFactReview();
        for (const auto& [key, run] : review.runs) {
            // Picks up runs that were broken off or have only a live pass. Runs with an error wait
            // for a retry, and keys that are not ids are passed over.
            if (isCompletedFinal(run) || run.error) continue;
            if (const auto id = Uuid::parse(key)) schedule(client, *id, ScheduleOptions{});
        }
        std::shared_ptr<model::TranscriptionSession> newest;
        for (const auto& session : client->sessions()) {
            if (session->isActive() || session->transcriptionProcessingStateRawValue() != "completed") continue;
            if (!newest || session->createdDate() > newest->createdDate()) newest = session;
        }
        if (!newest) continue;
        // The newest finished session is taken up again only if it already has a run and that run
        // is out of date. A session that was not analysed before is not started from here.
        const auto run = review.runs.find(newest->id().toString());
        if (run != review.runs.end() && review.needsRerun(newest->id(), run->second)) {
            schedule(client, newest->id(), ScheduleOptions{});
        }
    }
}

void ClientFactAnalysisCoordinator::enqueue(Work work) {
    if (context_ == nullptr) return;
    // The key stays in the set from here until `queueTask` finishes, so the same work is turned
    // away while it waits and while it runs.
    if (!scheduled_.insert(workKey(work)).second) return;
    queue_.push_back(std::move(work));
}

void ClientFactAnalysisCoordinator::processQueue() {
    // May be called at any moment: with a task running it does nothing, and the end of that task
    // calls it again.
    if (task_.isValid() || queue_.empty()) return;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // A copy is kept because the original moves into the task; `cancelNavigationWork` reads it to
    // learn what is running.
    runningWork_ = work;
    activeClientID_ = work.client->id();
    task_ = spawn(*dependencies_.preparation.main, queueTask(std::move(work), generation_));
    publish();
}

Task<void> ClientFactAnalysisCoordinator::queueTask(Work work, Uuid generation) {
    const auto alive = lifetime_.watch();
    // Taken before `work` is moved into `run`, since the key is needed afterwards to release the
    // entry.
    const auto key = workKey(work);
    try {
        co_await run(std::move(work), generation);
    } catch (const CancelledError&) {
        // the run ended at a check; nothing was written after it
    }
    // After a reset these members describe the next configuration, so clearing them here would
    // lose track of its task.
    if (!alive() || generation != generation_) co_return;
    scheduled_.erase(key);
    activeClientID_.reset();
    // Cleared before `processQueue` below, which would otherwise still see a running task and
    // leave the rest of the queue waiting.
    task_ = {};
    runningWork_.reset();
    publish();
    processQueue();
}

void ClientFactAnalysisCoordinator::setActiveClient(std::optional<Uuid> clientID) {
    activeClientID_ = clientID;
    publish();
}

// --- Live analysis ------------------------------------------------------------------------

void ClientFactAnalysisCoordinator::setLiveSession(std::shared_ptr<model::TranscriptionSession> session) {
    liveSession_ = std::move(session);
    publish();
}

void ClientFactAnalysisCoordinator::endLiveSession() {
    manualTask_.cancel();
    manualTask_ = {};
    liveSession_.reset();
    // Drops the windows of the recording and keeps the work for finished sessions in its order.
    // The keys go too, or the same window could not be queued again.
    std::deque<Work> kept;
    for (auto& work : queue_) {
        if (work.source) {
            scheduled_.erase(workKey(work));
        } else {
            kept.push_back(std::move(work));
        }
    }
    queue_ = std::move(kept);
    // With a task still running, the active client is the one it works for, so it stays until
    // `queueTask` clears it.
    if (!task_.isValid()) activeClientID_.reset();
    publish();
}

void ClientFactAnalysisCoordinator::findFacts(const std::shared_ptr<model::Folder>& client) {
    // Declines while anything is queued, running or being prepared, so repeated requests do not
    // pile up.
    if (!client || !isLiveAnalysisActive(*client) || task_.isValid() || !queue_.empty() || manualTask_.isValid() ||
        !liveSession_) {
        return;
    }
    // Taken now, before the settlement delay, so that it records the moment of the request and not
    // that of the analysis.
    const auto requestedAt = iso8601(dependencies_.preparation.clock->now());
    activeClientID_ = client->id();
    manualTask_ = spawn(*dependencies_.preparation.main, manualTask(client, liveSession_, requestedAt, generation_));
    publish();
}

Task<void> ClientFactAnalysisCoordinator::manualTask(std::shared_ptr<model::Folder> client,
                                                     std::shared_ptr<model::TranscriptionSession> session,
                                                     std::string requestedAt, Uuid generation) {
    const auto alive = lifetime_.watch();
    const auto taskContext = co_await currentTaskContext();
    const CancellationToken token = taskContext.token;
    auto* clock = dependencies_.preparation.clock;
    try {
        co_await clock->sleep(seconds(manualSettlementDelay_));
    } catch (const CancelledError&) {
        // Leaves without touching a member: the handle may have been cleared already, or the
        // coordinator may be gone.
        co_return;
    }
    // The watch is tested first, because `generation_` is a member and must not be read once the
    // coordinator has been destroyed.
    const auto passes = [&] { return alive() && generation == generation_ && !token.isCancelled(); };
    // Writes members, so call it only right after `passes` has held.
    const auto giveUp = [&] {
        manualTask_ = {};
        setActiveClient(std::nullopt);
    };
    if (!passes()) co_return;
    if (!isLiveAnalysisActive(*client)) {
        giveUp();
        co_return;
    }

    // How far the transcript reaches, in seconds. It stays 0 when there is no hook and nothing is
    // cached.
    double through = 0;
    std::optional<std::string> hookFailure;
    bool hookCancelled = false;
    if (prepareLiveTranscript_) {
        try {
            auto prepared = co_await prepareLiveTranscript_(session);
            if (prepared) {
                through = *prepared;
            } else {
                hookFailure = prepared.error();
            }
        } catch (const CancelledError&) {
            hookCancelled = true;  // the session stopped recording: never shown
        }
    } else if (const auto& items = session->cachedTranscriptItems()) {
        for (const auto& item : *items) {
            const double wordEnd =
                item.wordTimings && !item.wordTimings->empty() ? item.wordTimings->back().endTime : 0.0;
            // The later of the item's start and its last word's end counts: an item at 40.0 whose
            // last word ends at 43.2 gives 43.2, and without word timings 40.0.
            through = std::max({through, wordEnd, item.timestamp});
        }
    }
    if (hookCancelled) {
        if (passes()) giveUp();
        co_return;
    }
    if (hookFailure) {
        // Another recording may have become the live one during the wait, and this failure must
        // not be shown for it.
        if (!passes() || liveSession_ != session) co_return;
        manualTask_ = {};
        setActiveClient(std::nullopt);
        if (context_ != nullptr) {
            co_await recordLiveFailure(client, *session, std::string(kTranscriptNotPrepared) + *hookFailure);
        }
        co_return;
    }
    if (!passes() || liveSession_ != session) co_return;
    if (!isLiveAnalysisActive(*client)) {
        giveUp();
        co_return;
    }

    // A millisecond past the last known word, so 43.2 becomes about 43.201. The same value goes
    // into the work's key, which keeps a later pass over more transcript from being dropped as a
    // duplicate.
    const double windowEnd = through + 0.001;
    auto window = co_await completion::SessionAnalysisRequestBuilder::prepareWindow(session, windowEnd,
                                                                                    dependencies_.preparation);
    if (!passes() || liveSession_ != session || context_ == nullptr) co_return;
    // Cleared as soon as the window is back: from here the queue or the recorded failure carries
    // the request on.
    manualTask_ = {};
    if (!window) {
        co_await recordLiveFailure(client, *session, std::string(kWaitingForTranscript));
        // Saving the failure suspends, so both tests are repeated before a member is called.
        if (alive() && generation == generation_) setActiveClient(std::nullopt);
        co_return;
    }
    enqueue(Work{.client = client,
                 .session = session,
                 .source = std::move(*window),
                 .throughSeconds = windowEnd,
                 .requestedAt = std::move(requestedAt)});
    processQueue();
    // When nothing was started, the active client set by `findFacts` has to be cleared here, as no
    // `queueTask` will do it.
    if (!task_.isValid()) setActiveClient(std::nullopt);
}

Task<void> ClientFactAnalysisCoordinator::recordLiveFailure(std::shared_ptr<model::Folder> client,
                                                            const model::TranscriptionSession& session,
                                                            std::string error) {
    // The failure replaces the run held for this session and leaves those of other sessions as
    // they are. `session` is a reference, so the caller has to keep the record alive during the
    // wait, as `manualTask` does.
    auto review = client->clientFactReview();
    review.runs[session.id().toString()] = liveFailureRun(review, std::move(error));
    (void)co_await persistReview(std::move(review), client, *context_);
}

void ClientFactAnalysisCoordinator::cancelNavigationWork(const Uuid& clientID) {
    std::deque<Work> kept;
    for (auto& work : queue_) {
        // Only work queued by opening this client's board is withdrawn; a retry or live window for
        // the same client stays.
        if (work.navigation && work.client->id() == clientID) {
            scheduled_.erase(workKey(work));
        } else {
            kept.push_back(std::move(work));
        }
    }
    queue_ = std::move(kept);
    if (runningWork_ && runningWork_->navigation && runningWork_->client->id() == clientID && task_.isValid()) {
        // Only cancelled, not cleared: `queueTask` resets the handle and the running work when the
        // run ends, and then starts the next in line.
        task_.cancel();
    }
}

// --- Emoji and saving ---------------------------------------------------------------------

std::vector<FactEmojiCatalogEntry> ClientFactAnalysisCoordinator::catalogEntries() const {
    return dependencies_.catalog ? dependencies_.catalog() : factEmojiCatalog();
}

Task<completion::CompletionOutcome<std::string>> ClientFactAnalysisCoordinator::selectEmoji(
    std::string text, std::shared_ptr<model::Folder> client) {
    const auto clientTest = [this, client] {
        return client && client->modelContext() == context_ && belongsToCurrentAccount(*client);
    };
    // Thrown as a cancellation, so that a request for a client outside this notebook ends quietly
    // and not as a service error.
    if (!service_ || !clientTest()) throw CancelledError();
    const auto alive = lifetime_.watch();
    const auto generation = generation_;
    // A copy of its own, because a reset during the wait drops `service_`.
    auto service = service_;
    auto glyph = co_await service->selectEmoji(std::move(text), catalogEntries());
    co_await checkCancellation();
    // The client is tested again because it may have left the context or the account during the
    // wait; the glyph is then discarded.
    if (!alive() || generation != generation_ || !clientTest()) throw CancelledError();
    co_return glyph;
}

Task<Result<std::string, std::string>> ClientFactAnalysisCoordinator::chooseEmoji(
    std::string text, std::shared_ptr<model::Folder> client) {
    // Errors of the service become text for the caller, while a cancellation passes straight
    // through as an exception.
    auto glyph = co_await selectEmoji(std::move(text), std::move(client));
    if (!glyph) co_return fail(glyph.error().description());
    co_return std::move(*glyph);
}

std::vector<facts_board::EmojiChoice> ClientFactAnalysisCoordinator::emojiChoices() const {
    std::vector<facts_board::EmojiChoice> choices;
    for (auto& entry : catalogEntries()) choices.push_back({std::move(entry.emoji), std::move(entry.name)});
    return choices;
}

std::string ClientFactAnalysisCoordinator::defaultFactPrompt(const model::Folder& client) const {
    if (dependencies_.preferences == nullptr) return std::string(builtInFactPrompt());
    return fact_analysis::defaultFactPrompt(client.ownerUserID(), *dependencies_.preferences);
}

std::optional<std::string> ClientFactAnalysisCoordinator::validateFactPrompt(std::string_view prompt) const {
    // The namespace is spelled out because this method has the same name and would be found first.
    // No value means that the prompt is accepted.
    if (const auto refused = fact_analysis::validateFactPrompt(prompt)) return std::string(*refused);
    return std::nullopt;
}

// --- The facts board's requests -----------------------------------------------------------

void ClientFactAnalysisCoordinator::reviewOnOpening(const std::shared_ptr<model::Folder>& client) {
    // Marked as navigation so that `cancelNavigationWork` can withdraw it again.
    schedule(client, std::nullopt, ScheduleOptions{.navigation = true});
}

void ClientFactAnalysisCoordinator::retryFailedRuns(const std::shared_ptr<model::Folder>& client) {
    // Without an id, this considers the newest session and those with unfinished runs. `retry`
    // lets runs with an error back in, and during a recording of this client it becomes a live
    // request.
    schedule(client, std::nullopt, ScheduleOptions{.retry = true});
}

Task<bool> ClientFactAnalysisCoordinator::persistReview(model::ClientFactReview review,
                                                        std::shared_ptr<model::Folder> client,
                                                        model::ModelContext& context) {
    const auto alive = lifetime_.watch();
    const auto generation = generation_;
    // Cleared at the start, so an error shown afterwards belongs to this attempt.
    persistenceError_.reset();
    // On a refusal nothing is saved and the client's date is not moved; the two messages tell
    // unreadable stored facts from facts that could not be encoded.
    if (auto stored = client->setClientFactReview(review); !stored) {
        persistenceError_ =
            std::string(stored.error() == model::Folder::FactWriteRefusal::unreadableStoredFacts ? kUnreadableFacts
                                                                                                 : kFactsNotEncoded);
        publish();
        co_return false;
    }
    client->setUpdatedAt(dependencies_.preparation.clock->now());
    publish();
    auto saved = co_await model::saveAndFlush(context);
    // A save that succeeded is reported as such even if the notebook was reset meanwhile; only the
    // failure message depends on the generation.
    if (saved) co_return true;
    // A failure of a notebook that has since closed or changed account is not this one's.
    if (alive() && generation == generation_) {
        persistenceError_ = saved.error().description;
        publish();
    }
    co_return false;
}

}  // namespace rizi::fact_analysis
