// Running one generation job: the request slot, the still-current checks after every wait, the
// staleness decision, writing results or the failure into the job's cards, and the reports.

#include <chrono>

#include "base/date.hpp"
#include "insights/insight_analytics.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "insights/insight_generation_job.hpp"
#include "model/model_context.hpp"
#include "model/save_and_flush.hpp"
#include "model/transcription_session.hpp"
#include "platform/analytics.hpp"

namespace rizi::insights {

namespace {

// Both the id and the run must match. The first job card with the same id settles the answer, so a
// card that was given a new run after the job was made no longer belongs to it, and a late write
// from the old run passes it by.
bool resultsBelongsToJob(const model::SessionInsightCard& card,
                         const std::vector<model::SessionInsightCard>& jobCards) {
    for (const auto& jobCard : jobCards) {
        if (jobCard.id == card.id) return jobCard.runID == card.runID;
    }
    return false;
}

// A generating card outranks a failed one, and a failed one outranks everything else: failed plus
// generating gives generating, failed plus ready gives failed. Stale cards do not count against
// the session, and an empty list gives ready.
model::SessionAnalysisState resultsAnalysisState(const std::vector<model::SessionInsightCard>& cards) {
    bool failed = false;
    for (const auto& card : cards) {
        if (card.state == model::InsightJobState::generating) return model::SessionAnalysisState::generating;
        failed = failed || card.state == model::InsightJobState::failed;
    }
    return failed ? model::SessionAnalysisState::failed : model::SessionAnalysisState::ready;
}

platform::AnalyticsProperties jobAnalyticsProperties(const model::TranscriptionSession& session, const Uuid& jobID,
                                                     const model::SessionInsightCard& card) {
    auto properties = cardProperties(card);
    properties["session_id"] = session.id().toString();
    properties["request_id"] = jobID.toString();
    properties["request_kind"] = std::string("individual");
    properties["card_count"] = std::int64_t{1};
    properties["scope"] = std::string("session");
    // This reads the job's own copy of the card. writeJobCards changes the cards of the session's
    // envelope, so marking the card as generating does not turn this true.
    properties["is_resumed"] = card.state == model::InsightJobState::generating;
    properties["source"] = card.generationSource.value_or("legacy");
    return properties;
}

std::int64_t resultsMilliseconds(ContinuousInstant since, ContinuousInstant now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
}

}  // namespace

// The epoch is the one the run was started with; once epoch_ changes, earlier runs fail this test.
// It reads members of the coordinator, so after a wait the caller has to test alive() first.
bool InsightGenerationCoordinator::jobIsCurrent(const Job& job, const Uuid& epoch,
                                                const CancellationToken& token) const {
    return epoch == epoch_ && !token.isCancelled() && isAcceptingWork_ && !job.session->isDeleted() &&
           job.session->modelContext() != nullptr && contextMatches(job.context);
}

// A run goes through waiting for a slot, marking the card as generating, asking, deciding whether
// the answer is still up to date, and writing. Both the job and the coordinator's state can change
// during each wait, which is why the checks are repeated and an outdated run simply returns.
Task<void> InsightGenerationCoordinator::runJob(std::shared_ptr<Job> job, Uuid epoch, LifetimeWatch alive) {
    const auto task = co_await currentTaskContext();
    // Held until the run ends, whichever way; the next waiter gets it in arrival order.
    auto slot = co_await requestLimiter_.acquire();
    if (!alive() || !jobIsCurrent(*job, epoch, task.token)) co_return;
    auto& session = *job->session;
    // The job must hold at least one card. The reference stays valid across the waits because this
    // coroutine owns a share of the job.
    const auto& jobCard = job->cards.front();
    const auto envelope = session.insightEnvelope();
    if (!envelope ||
        std::none_of(envelope->cards.begin(), envelope->cards.end(),
                     [&](const model::SessionInsightCard& card) { return resultsBelongsToJob(card, job->cards); })) {
        co_return;
    }

    auto& analytics = *dependencies_.analytics;
    auto properties = jobAnalyticsProperties(session, job->id, jobCard);
    // The clock starts once the slot is held, so the reported latency leaves out the time spent
    // queueing but includes saving the generating mark.
    const auto started = dependencies_.preparation.clock->continuousNow();
    analytics.track(platform::AnalyticsEvent::insightsGenerationRequested, "completed_session", properties);

    CardWrite marking;
    marking.kind = WriteKind::generating;
    // No request is sent unless the generating mark was stored and saved.
    if (!co_await writeJobCards(job, std::move(marking))) co_return;
    if (!alive() || !jobIsCurrent(*job, epoch, task.token)) co_return;

    // A pending template takes precedence over the snapshot. writeJobCards makes it the card's
    // snapshot only when the answer is written, so a failed request leaves the earlier snapshot in
    // place.
    const auto& used = jobCard.pendingTemplate ? *jobCard.pendingTemplate : jobCard.snapshot;
    // The request keys: a pending remote job of this card and run may be taken up again.
    const completion::InsightJobBinding binding{jobCard.id.toString(), jobCard.runID.toString()};
    auto answer = co_await job->individual->generateInsight(used, job->request, binding);
    if (!alive()) co_return;

    if (!answer) {
        // A job that is no longer current drops its failure too: nothing is reported and the card
        // is not touched.
        if (!jobIsCurrent(*job, epoch, task.token)) co_return;
        properties["latency_ms"] = resultsMilliseconds(started, dependencies_.preparation.clock->continuousNow());
        properties["error_category"] = std::string(errorCategory(answer.error()));
        analytics.track(platform::AnalyticsEvent::insightsGenerationFailed, "completed_session", properties);
        CardWrite failure;
        failure.kind = WriteKind::failure;
        failure.error = answer.error().description();
        (void)co_await writeJobCards(job, std::move(failure));
        co_return;
    }

    CardWrite results;
    results.kind = WriteKind::results;
    results.requestHash = job->hash;
    // Only the content is moved out of the answer; the model name is copied, because the report
    // below still reads it.
    results.results[jobCard.id] = GeneratedResult{std::move(answer->first), answer->second.model,
                                                  iso8601(dependencies_.preparation.clock->now())};
    if (!jobIsCurrent(*job, epoch, task.token)) co_return;  // a late answer is dropped
    properties["model"] = answer->second.model;

    const auto now = dependencies_.preparation.clock->now();
    // With an unchanged source stamp and an available transcript, the job's hash is taken as
    // current without preparing the input again.
    if (session.analysisSourceStamp() == job->source && session.isTranscriptAvailable(now)) {
        results.currentHash = job->hash;
    } else {
        // Something changed while the card was asked for: ready only if the transcript is the same.
        auto prepared =
            co_await completion::SessionAnalysisRequestBuilder::prepare(job->session, dependencies_.preparation);
        if (!alive() || !jobIsCurrent(*job, epoch, task.token)) co_return;
        // The hash is set only when the new preparation yields input. If the request used hash A
        // and the transcript still gives A, the card becomes ready; if it now gives B, the answer
        // is kept but marked stale.
        if (prepared && *prepared) results.currentHash = (*prepared)->hash;
    }

    if (!co_await writeJobCards(job, std::move(results))) co_return;
    // The results are already saved here, so a cancelled token no longer holds back the completion
    // report; only a new epoch does.
    if (!alive() || epoch != epoch_) co_return;
    std::int64_t items = 0;
    if (const auto written = session.insightEnvelope()) {
        for (const auto& card : written->cards) {
            if (card.id == jobCard.id && card.runID == jobCard.runID && card.content && card.content->items) {
                items = static_cast<std::int64_t>(card.content->items->size());
            }
        }
    }
    properties["latency_ms"] = resultsMilliseconds(started, dependencies_.preparation.clock->continuousNow());
    properties["result_item_count"] = items;
    analytics.track(platform::AnalyticsEvent::insightsGenerationCompleted, "completed_session", properties);
}

Task<bool> InsightGenerationCoordinator::writeJobCards(std::shared_ptr<Job> job, CardWrite write) {
    const auto alive = lifetime_.watch();
    auto& session = *job->session;
    auto envelope = session.insightEnvelope();
    if (!envelope) co_return false;
    for (auto& card : envelope->cards) {
        // Cards outside the job keep their state, yet they still count in the analysis state
        // worked out below.
        if (!resultsBelongsToJob(card, job->cards)) continue;
        switch (write.kind) {
            case WriteKind::generating:
                card.state = model::InsightJobState::generating;
                card.error.reset();
                break;
            case WriteKind::failure:
                card.state = model::InsightJobState::failed;
                card.error = write.error;
                break;
            case WriteKind::results: {
                const auto entry = write.results.find(card.id);
                if (entry == write.results.end()) break;  // no answer for it: it stays generating
                if (card.pendingTemplate) {
                    // The template has to move into the snapshot before makeExecutionHash is given
                    // the card, so that the hash is made from the card as it was generated.
                    card.snapshot = std::move(*card.pendingTemplate);
                    card.pendingTemplate.reset();
                }
                card.receiveGeneratedContent(entry->second.content);
                card.model = entry->second.model;
                card.generatedAt = entry->second.generatedAt;
                card.transcriptHash = write.requestHash;
                card.executionHash = model::SessionInsightCard::makeExecutionHash(card, write.requestHash);
                card.state = write.currentHash == write.requestHash ? model::InsightJobState::ready
                                                                    : model::InsightJobState::stale;
                card.error.reset();
                break;
            }
        }
    }
    // A refused update ends the write before the analysis state is changed or anything is saved.
    if (!session.updateInsightEnvelope(static_cast<int>(envelope->version), envelope->cards)) co_return false;
    // The state covers the whole envelope: when this job's card is ready but another is still
    // generating, the session stays generating.
    session.setAnalysisState(resultsAnalysisState(envelope->cards));
    const auto saved = co_await model::saveAndFlush(*job->context);
    if (!alive()) co_return false;
    co_return saved.hasValue();
}

}  // namespace rizi::insights
