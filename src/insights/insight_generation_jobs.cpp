// The card actions of the session chain, the enqueue step they end in, and the job queue.

#include <algorithm>

#include "insights/insight_generation_coordinator.hpp"
#include "insights/insight_generation_job.hpp"
#include "model/model_context.hpp"
#include "model/save_and_flush.hpp"
#include "model/transcription_session.hpp"
#include "settings/insight_template_store.hpp"

namespace rizi::insights {

namespace {

// Two missing cards count as the same run, one missing card does not. A card asked for under run
// R1 that has since been given run R2 compares unequal, so the older action drops out instead of
// overwriting the newer request.
bool jobsSameRun(const std::optional<model::SessionInsightCard>& now,
                 const std::optional<model::SessionInsightCard>& expected) {
    if (!now || !expected) return now.has_value() == expected.has_value();
    return now->id == expected->id && now->runID == expected->runID;
}

// The source tag is "manual" for a card that a library template request adds, and "default" for a
// session kind's card or a seeded one.
model::SessionInsightCard jobsNewCard(const model::InsightTemplate& from, std::string source) {
    auto card = model::SessionInsightCard::placeholder(from);
    card.generationSource = std::move(source);
    return card;
}

bool jobsIsSessionKindTemplate(const Uuid& id) {
    return std::any_of(model::kSessionInsightKinds.begin(), model::kSessionInsightKinds.end(),
                       [&](model::SessionInsightKind kind) { return defaultTemplate(kind).id == id; });
}

}  // namespace

// All edits go into a local copy of the cards and reach the session in one `updateInsightEnvelope`
// call, so each early return before it leaves the stored envelope as it was. The job itself is
// left to `enqueueCards`.
Task<void> InsightGenerationCoordinator::templateCardAction(model::InsightTemplate insightTemplate,
                                                            std::shared_ptr<model::TranscriptionSession> session,
                                                            model::ModelContext* context,
                                                            std::optional<model::SessionInsightCard> expected,
                                                            bool force, completion::PreparedSessionAnalysis prepared) {
    if (!passesGuard(*session, *context)) co_return;
    auto envelope = session->insightEnvelope();
    std::vector<model::SessionInsightCard> cards =
        envelope ? envelope->cards : std::vector<model::SessionInsightCard>{};
    // A lambda rather than one stored iterator, because the `push_back` below can move the
    // vector's storage; the search has to be repeated after it.
    const auto matching = [&] {
        return std::find_if(cards.begin(), cards.end(), [&](const model::SessionInsightCard& card) {
            return card.templateID == insightTemplate.id;
        });
    };
    // A card that came without its template (an imported one) is never generated over, even
    // when a request names its snapshot.
    if (std::any_of(cards.begin(), cards.end(), [&](const model::SessionInsightCard& card) {
            return !card.templateID && card.snapshot.id == insightTemplate.id;
        }))
        co_return;
    std::optional<model::SessionInsightCard> present;
    if (auto found = matching(); found != cards.end()) present = *found;
    if (!jobsSameRun(present, expected)) co_return;  // the card changed since it was asked for

    // Taken before the edit so that the change can be reported to `enqueueCards`, which takes its
    // own snapshot only after this write and could not see it.
    const auto before = session->analysisData();
    if (matching() == cards.end()) {
        auto card = jobsNewCard(insightTemplate, "manual");
        card.pendingTemplate = insightTemplate;
        cards.push_back(std::move(card));
    }
    auto card = matching();
    // Only prompt and format are compared, so a template that was merely renamed starts no new
    // run. The comparison is against the pending template when there is one, since that is what
    // the card would be generated with next.
    const auto& asked = card->pendingTemplate ? *card->pendingTemplate : card->snapshot;
    if (force && (asked.prompt != insightTemplate.prompt || asked.format != insightTemplate.format)) {
        // Forced with a template that asks differently (its prompt changed on the board): the
        // card runs again with it, as a session kind's card does with its replacement.
        if (insightTemplate.validationMessage()) co_return;
        card->pendingTemplate = insightTemplate;
        card->state = model::InsightJobState::queued;
        card->error.reset();
        // The run is part of the scheduling key, so a fresh one lets the card be queued although a
        // job of its earlier run may still hold a key: session:card:R1 does not block
        // session:card:R2.
        card->runID = Uuid::random();
    } else if (force &&
               (card->state == model::InsightJobState::stale || card->state == model::InsightJobState::failed)) {
        card->state = model::InsightJobState::queued;
        card->error.reset();
        card->runID = Uuid::random();
    }
    // Copied as an ID because `enqueueCards` reads the envelope anew and finds the card there by
    // it.
    const Uuid target = card->id;
    const auto version = envelope ? envelope->version : model::kInsightEnvelopeVersion;
    if (!session->updateInsightEnvelope(static_cast<int>(version), cards)) co_return;  // unreadable cards stay
    const bool changed = session->analysisData() != before;
    co_await enqueueCards(session, context, target, std::move(prepared), changed);
}

// Works like `templateCardAction`, on a local copy that is written once, but finds the card by the
// ID of the kind's default template and takes a replacement whether or not `force` is set.
Task<void> InsightGenerationCoordinator::builtinCardAction(model::SessionInsightKind kind,
                                                           std::shared_ptr<model::TranscriptionSession> session,
                                                           std::optional<model::SessionInsightCard> expected,
                                                           model::ModelContext* context, bool force,
                                                           std::optional<model::InsightTemplate> replacement,
                                                           completion::PreparedSessionAnalysis prepared) {
    if (!jobsSameRun(insightCard(*session, kind), expected)) co_return;
    if (!passesGuard(*session, *context)) co_return;
    const auto before = session->analysisData();
    auto envelope = session->insightEnvelope();
    std::vector<model::SessionInsightCard> cards =
        envelope ? envelope->cards : std::vector<model::SessionInsightCard>{};
    const Uuid kindID = defaultTemplate(kind).id;
    auto card = std::find_if(cards.begin(), cards.end(),
                             [&](const model::SessionInsightCard& each) { return each.templateID == kindID; });
    if (card == cards.end()) {
        // Without a preferences store the kind's default template is used as it stands.
        const auto current = dependencies_.defaults != nullptr
                                 ? model::resolvedTemplate(kind, session->ownerUserID(), *dependencies_.defaults)
                                 : defaultTemplate(kind);
        cards.push_back(jobsNewCard(current, "default"));
        // `push_back` may have invalidated the iterator, so it is taken again from the end.
        card = std::prev(cards.end());
    }
    // With no replacement, only a forced request for a stale or failed card starts a new run; a
    // ready, queued or generating card keeps its run. A replacement starts a new run from any
    // state.
    if (!replacement) {
        if (force && (card->state == model::InsightJobState::stale || card->state == model::InsightJobState::failed)) {
            card->state = model::InsightJobState::queued;
            card->error.reset();
            card->runID = Uuid::random();
        }
    } else {
        if (replacement->validationMessage()) co_return;
        card->pendingTemplate = *replacement;
        card->state = model::InsightJobState::queued;
        card->error.reset();
        card->runID = Uuid::random();
    }
    // Pins the template of a card that has no content yet. `enqueueCards` refreshes the snapshot
    // of queued cards without a pending template from the template store, which would otherwise
    // replace the one resolved above.
    if (!card->pendingTemplate && !card->content) card->pendingTemplate = card->snapshot;
    const Uuid target = card->id;
    const auto version = envelope ? envelope->version : model::kInsightEnvelopeVersion;
    if (!session->updateInsightEnvelope(static_cast<int>(version), cards)) co_return;
    const bool changed = session->analysisData() != before;
    co_await enqueueCards(session, context, target, std::move(prepared), changed);
}

void InsightGenerationCoordinator::seedEnvelope(model::TranscriptionSession& session,
                                                const model::ModelContext& context) {
    if (!canAccept(session, context)) return;
    if (const auto envelope = session.insightEnvelope()) {
        // An envelope read from the older layout is written back in the current one.
        if (!model::decodeStoredEnvelopeOnly(session.analysisData())) {
            (void)session.updateInsightEnvelope(static_cast<int>(envelope->version), envelope->cards);
        }
        // An existing envelope is never topped up: the default cards are added only where there
        // was none at all.
        return;
    }
    std::vector<model::SessionInsightCard> cards;
    for (const auto& insightTemplate : dependencies_.templates->defaultTemplates()) {
        cards.push_back(jobsNewCard(insightTemplate, "default"));
    }
    (void)session.updateInsightEnvelope(static_cast<int>(model::kInsightEnvelopeVersion), cards);
}

// A card marked generating is taken as well, provided no key is held for its run. One left in that
// state after the keys were emptied can thus be queued again, while one whose job is waiting or
// running is not.
bool InsightGenerationCoordinator::needsJob(const model::SessionInsightCard& card, const Uuid& targetCardID,
                                            const model::TranscriptionSession& session) const {
    return (card.state == model::InsightJobState::queued || card.state == model::InsightJobState::generating) &&
           card.templateID.has_value() && card.id == targetCardID &&
           !scheduled_.contains(schedulingKey(session.id(), card));
}

// Brings the session's cards in line with the prepared source, builds at most one job, for the
// target card, and queues it only once the save has succeeded.
Task<void> InsightGenerationCoordinator::enqueueCards(std::shared_ptr<model::TranscriptionSession> session,
                                                      model::ModelContext* context, Uuid targetCardID,
                                                      completion::PreparedSessionAnalysis prepared,
                                                      bool storedDataChanged) {
    if (!passesGuard(*session, *context)) co_return;
    // The coordinator may be destroyed while the save below is suspended, so the watch has to be
    // taken before it.
    const auto alive = lifetime_.watch();
    const auto before = session->analysisData();
    seedEnvelope(*session, *context);
    auto envelope = session->insightEnvelope();
    if (!envelope) co_return;
    const std::string& hash = prepared.hash;
    // This covers the session's other cards too, not just the target. They are only marked:
    // `needsJob` does not take a stale card, so it waits for a request that queues it again.
    for (auto& card : envelope->cards) {
        if (card.content && card.state == model::InsightJobState::ready && card.transcriptHash != hash) {
            card.state = model::InsightJobState::stale;
        }
    }
    // A queued card with nothing generated yet takes the store's present wording. This comes
    // before the job is built, so the card copied into the job carries the same snapshot as the
    // stored one.
    for (auto& card : envelope->cards) {
        if (card.state != model::InsightJobState::queued || card.content || card.pendingTemplate) continue;
        if (auto current = dependencies_.templates->templateWithID(card.templateID))
            card.snapshot = std::move(*current);
    }
    if (!session->updateInsightEnvelope(static_cast<int>(envelope->version), envelope->cards)) co_return;

    std::shared_ptr<Job> job;
    for (const auto& card : envelope->cards) {
        if (!needsJob(card, targetCardID, *session)) continue;
        job = std::make_shared<Job>();
        job->id = Uuid::random();
        job->session = session;
        job->context = context;
        // A copy, so that the client facts added below stay with this job.
        job->request = prepared.request;
        const auto& used = card.pendingTemplate ? *card.pendingTemplate : card.snapshot;
        // Client facts go only with the three session kinds' cards.
        if (jobsIsSessionKindTemplate(used.id)) {
            job->request.clientFacts = completion::SessionAnalysisRequestBuilder::clientFacts(*session);
        }
        job->hash = hash;
        job->source = session->analysisSourceStamp();
        // The copy keeps the run the card had when queued, and `jobTask` later releases the key
        // built from it, even if the session's card has moved on to another run.
        job->cards = {card};
        job->bundle = bundleService_;
        job->individual = cardService_;
        break;
    }

    const Uuid epoch = epoch_;
    // Nothing was altered and nothing is to be queued, as when a ready card with a matching hash
    // is requested again without force. The save is skipped, but waiting jobs still get a chance
    // to start.
    if (!storedDataChanged && !job && session->analysisData() == before) {
        if (epoch == epoch_ && canAccept(*session, *context)) startJobs();
        co_return;
    }
    const auto saved = co_await model::saveAndFlush(*context);
    // This check comes first, since the ones after it read members of the coordinator.
    if (!alive()) co_return;
    if (!saved) co_return;  // the job is dropped; the next request selects the card again
    if (epoch != epoch_ || !canAccept(*session, *context)) co_return;
    if (job) addJob(std::move(job));
    startJobs();
}

// The keys are checked again although `needsJob` did so, because the save lies between the two:
// two requests for one card run can both pass `needsJob`, and the second to arrive here is
// dropped.
void InsightGenerationCoordinator::addJob(std::shared_ptr<Job> job) {
    std::vector<std::string> keys;
    for (const auto& card : job->cards) keys.push_back(schedulingKey(job->session->id(), card));
    if (std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return scheduled_.contains(key); })) {
        return;
    }
    scheduled_.insert(keys.begin(), keys.end());
    queue_.push_back(std::move(job));
}

// Fills the free slots from the front of the queue. With one job running and three waiting, one
// starts and two stay queued.
void InsightGenerationCoordinator::startJobs() {
    while (running_.size() < kInsightRequestSlots && !queue_.empty()) {
        auto job = std::move(queue_.front());
        queue_.pop_front();
        // Read before the job is moved into the task, after which the local pointer is empty.
        const Uuid id = job->id;
        running_[id] = spawn(*dependencies_.preparation.main, jobTask(std::move(job), epoch_));
    }
}

Task<void> InsightGenerationCoordinator::jobTask(std::shared_ptr<Job> job, Uuid epoch) {
    const auto alive = lifetime_.watch();
    try {
        co_await runJob(job, epoch, alive);
    } catch (const CancelledError&) {
        // cancelAll has already emptied the queue, the running map and the keys
    }
    // After an epoch change the collections belong to newer work, and a job there may hold the
    // same key; releasing it here would let that card be queued twice.
    if (!alive() || epoch != epoch_) co_return;
    running_.erase(job->id);
    for (const auto& card : job->cards) scheduled_.erase(schedulingKey(job->session->id(), card));
    // Has to follow the erase from `running_`, or the finished job would still occupy its slot and
    // the next one would not start.
    startJobs();
}

}  // namespace rizi::insights
