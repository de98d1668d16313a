// Transcript retention: the sweep that repairs and shreds, the shred of one session, a policy
// change and the wait for shreds under way. All of it runs on the main executor and gives it
// back often (a 1 ms pause between sessions and every 16 lines scanned, a yield after every
// two deletions), because it shares that thread with the interface.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/contracts.hpp"
#include "base/task_handle.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_manager.hpp"

#include <memory>
#include <set>

namespace rizi::model {
namespace {

using ShredResult = Result<bool, StoreError>;

constexpr auto kPause = std::chrono::milliseconds(1);
constexpr std::size_t kLinesPerPause = 16;
constexpr std::size_t kDeletionsPerSave = 2;

struct PendingShred {
    ModelContext* context;
    TaskHandle<ShredResult> task;
};

// The shreds under way, by record object (not by stored identity: each object is shredded by
// its own task). The task holds the session, so a key never dangles while its entry exists.
// Main thread only.
std::unordered_map<const TranscriptionSession*, PendingShred>& pendingShredTasks() {
    static std::unordered_map<const TranscriptionSession*, PendingShred> tasks;
    return tasks;
}

// Contexts whose retention changes could not be saved: the next sweep over one saves even when
// it changes nothing. Main thread only.
// Held weakly through each context's identity token: a context that goes away leaves the set.
class UnsavedContexts final {
public:
    void insert(const ModelContext& context) {
        pruneExpired();
        tokens_.insert(context.identityToken());
    }
    void erase(const ModelContext& context) { tokens_.erase(context.identityToken()); }
    [[nodiscard]] bool contains(const ModelContext& context) const {
        return tokens_.count(context.identityToken()) != 0;
    }

private:
    void pruneExpired() {
        std::erase_if(tokens_, [](const auto& token) { return token.expired(); });
    }
    std::set<std::weak_ptr<const void>, std::owner_less<std::weak_ptr<const void>>> tokens_;
};

UnsavedContexts& unsavedRetentionContexts() {
    static UnsavedContexts contexts;
    return contexts;
}

bool hasTranscriptContent(const TranscriptionSession& session) {
    return !session.segments().empty() || !session.persistedMarkers().empty();
}

bool isSweptHere(const TranscriptionSession& session, const ModelContext& context, std::string_view accountID) {
    if (session.isDeleted() || session.modelContext() != &context) return false;
    const auto& owner = session.ownerUserID();
    return owner.has_value() && sameAccount(*owner, accountID);
}

// A missing or unknown policy becomes thirty days, counted from now for a finished session.
bool repairPolicy(TranscriptionSession& session, Date now) {
    const auto& stored = session.transcriptRetentionPolicyRawValue();
    if (stored && fromRawValue<TranscriptRetentionPolicy>(*stored)) return false;
    session.setTranscriptRetentionPolicy(TranscriptRetentionPolicy::thirtyDays);
    session.setTranscriptRetentionStartedAt(session.isActive() ? std::nullopt : std::optional<Date>(now));
    return true;
}

// A finished session with nothing to count its deadline from.
bool lacksRetentionStart(const TranscriptionSession& session) {
    return !session.isActive() && !session.transcriptShreddedAt() && !session.transcriptRetentionStartedAt() &&
           !session.audioDurationSeconds() && !session.cachedDuration();
}

// From the earliest to the latest line start (end times are not used); 0 without lines.
Task<double> transcriptSpan(std::shared_ptr<TranscriptionSession> session, Clock& clock) {
    const auto segments = session->segments();
    std::optional<double> earliest;
    std::optional<double> latest;
    std::size_t read = 0;
    for (const auto& segment : segments) {
        const double start = segment->startTime();
        if (std::isfinite(start)) {
            earliest = earliest ? std::min(*earliest, start) : start;
            latest = latest ? std::max(*latest, start) : start;
        }
        if (++read % kLinesPerPause == 0) co_await clock.sleep(kPause);
    }
    if (!earliest) co_return 0.0;
    co_return std::max(*latest - *earliest, 0.0);
}

bool shouldShred(const TranscriptionSession& session, Date now) {
    if (session.isActive()) return false;
    // An earlier shred that was interrupted is finished whatever the deadline says.
    if (session.transcriptShreddedAt() && hasTranscriptContent(session)) return true;
    const auto deadline = session.transcriptRetentionDeadline();
    return deadline.has_value() && *deadline <= now;
}

// Deletes the records two at a time, saving after each pair and letting other work run.
template <class Child>
Task<Result<void, StoreError>> deleteInPairs(std::vector<std::shared_ptr<Child>> children, ModelContext& context) {
    std::size_t deleted = 0;
    for (const auto& child : children) {
        if (child->isDeleted() || child->modelContext() != &context) continue;
        context.remove(child);
        if (++deleted % kDeletionsPerSave != 0) continue;
        if (auto saved = co_await saveAndFlush(context); !saved) co_return fail(std::move(saved).error());
        co_await yieldNow();
    }
    co_return Result<void, StoreError>{};
}

// Ends the pending entry of the session when the shred ends, however it ends, before anyone
// waiting for it wakes.
class PendingShredEntry final {
public:
    explicit PendingShredEntry(const TranscriptionSession* session) : session_(session) {}
    ~PendingShredEntry() { pendingShredTasks().erase(session_); }
    PendingShredEntry(const PendingShredEntry&) = delete;
    PendingShredEntry& operator=(const PendingShredEntry&) = delete;

private:
    const TranscriptionSession* session_;
};

Task<ShredResult> shredNow(std::shared_ptr<TranscriptionSession> session, ModelContext& context, Date now) {
    const PendingShredEntry entry(session.get());
    if (session->isActive()) co_return false;
    if (session->transcriptShreddedAt() && !hasTranscriptContent(*session)) co_return false;

    // Everything pending is stored before anything is deleted. Nothing of the shred has changed
    // yet, so a failure here does not mark the context.
    if (auto saved = co_await saveAndFlush(context); !saved) co_return fail(std::move(saved).error());
    co_await checkCancellation();

    const auto segments = session->segments();
    const auto markers = session->persistedMarkers();
    const auto keptDuration = session->cachedDuration() ? session->cachedDuration() : session->audioDurationSeconds();
    session->setTranscriptShreddedAt(session->transcriptShreddedAt().value_or(now));
    session->markTranscriptChanged();

    const auto failed = [&context](StoreError error) {
        unsavedRetentionContexts().insert(context);
        return ShredResult(fail(std::move(error)));
    };
    if (auto done = co_await deleteInPairs(segments, context); !done) co_return failed(std::move(done).error());
    if (auto done = co_await deleteInPairs(markers, context); !done) co_return failed(std::move(done).error());

    session->setSegments({});
    session->setPersistedMarkers({});
    session->setTimeRangeSelectionsData(Bytes());
    session->setSpeakerDiarizationData(std::nullopt);
    session->setAnalysisTranscriptHash(std::nullopt);
    session->setCachedDuration(keptDuration);
    session->setUpdatedAt(now);
    if (auto saved = co_await saveAndFlush(context); !saved) co_return failed(std::move(saved).error());
    unsavedRetentionContexts().erase(context);
    co_return true;
}

}  // namespace

Task<Result<void, StoreError>> SessionManager::purgeExpiredTranscripts(
    std::vector<std::shared_ptr<TranscriptionSession>> sessions, ModelContext& context, std::string accountID, Date now,
    Clock& clock) {
    bool changed = false;
    for (const auto& session : sessions) {
        co_await checkCancellation();
        if (!session || !isSweptHere(*session, context, accountID)) continue;
        if (repairPolicy(*session, now)) changed = true;
        if (lacksRetentionStart(*session)) {
            session->setCachedDuration(co_await transcriptSpan(session, clock));
            changed = true;
        }
        if (shouldShred(*session, now)) {
            auto shredded = co_await shredTranscript(session, context, now, clock);
            if (!shredded) co_return fail(std::move(shredded).error());
        }
        co_await clock.sleep(kPause);
    }

    auto& unsaved = unsavedRetentionContexts();
    if (!changed && !unsaved.contains(context)) co_return Result<void, StoreError>{};
    if (auto saved = co_await saveAndFlush(context); !saved) {
        unsaved.insert(context);
        co_return fail(std::move(saved).error());
    }
    unsaved.erase(context);
    co_return Result<void, StoreError>{};
}

Task<Result<bool, StoreError>> SessionManager::shredTranscript(std::shared_ptr<TranscriptionSession> session,
                                                               ModelContext& context, Date now,
                                                               [[maybe_unused]] Clock& clock) {
    RIZI_EXPECTS(session != nullptr);
    auto& pending = pendingShredTasks();
    if (const auto running = pending.find(session.get()); running != pending.end()) {
        const auto task = running->second.task;  // the entry goes when the task ends
        co_return co_await task.wait();
    }
    co_await checkCancellation();
    const auto caller = co_await currentTaskContext();
    RIZI_EXPECTS(caller.executor != nullptr);
    // No parent token: once started, the shred runs to its end even if this caller stops waiting.
    const auto task = spawn(*caller.executor, shredNow(session, context, now));
    pending.emplace(session.get(), PendingShred{&context, task});
    co_return co_await task.wait();
}

Task<Result<void, StoreError>> SessionManager::setTranscriptRetentionPolicy(
    TranscriptRetentionPolicy policy, std::shared_ptr<TranscriptionSession> session, ModelContext& context, Date now,
    Clock& clock, PreferencesStore& accountDefaults) {
    RIZI_EXPECTS(session != nullptr);
    session->setTranscriptRetentionPolicy(policy);
    session->setUpdatedAt(now);
    if (auto saved = co_await saveAndFlush(context); !saved) co_return fail(std::move(saved).error());

    const std::optional<std::string> owner = session->ownerUserID();
    storeAccountDefault(policy, owner ? std::optional<std::string_view>(*owner) : std::nullopt, accountDefaults);
    // An ownerless session is swept with no account, which skips it.
    std::vector<std::shared_ptr<TranscriptionSession>> only;
    only.push_back(std::move(session));
    co_return co_await purgeExpiredTranscripts(std::move(only), context, owner.value_or(std::string()), now, clock);
}

Task<void> SessionManager::waitForPurges(ModelContext& context) {
    std::vector<TaskHandle<ShredResult>> running;
    for (const auto& [session, entry] : pendingShredTasks()) {
        if (entry.context == &context) running.push_back(entry.task);
    }
    for (const auto& task : running) {
        try {
            (void)co_await task.wait();
        } catch (const CancelledError&) {
            if (!task.wasCancelled()) throw;  // this waiter was cancelled, not the shred
        }
    }
}

}  // namespace rizi::model
