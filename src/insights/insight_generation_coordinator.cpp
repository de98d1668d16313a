/*
 * Generates insight cards through one chain of actions per session. A request becomes an action in
 * appendAction; runAction then obtains the prepared transcript, waits for the session's previous
 * action, checks that the request still applies and hands the source over. configure must supply
 * an account context and both services before work is accepted. cancelAll ends that work and
 * changes epoch_, which waiting coroutines compare when they resume. lastPrepared_, preparations_
 * and verifiedSources_ let requests on an unchanged transcript share or skip work.
 */
#include "insights/insight_generation_coordinator.hpp"

#include <algorithm>

#include "base/unicode.hpp"
#include "completion/session_analysis_service.hpp"
#include "insights/insight_analytics.hpp"
#include "insights/insight_generation_job.hpp"
#include "model/model_context.hpp"
#include "model/save_and_flush.hpp"
#include "model/transcription_session.hpp"
#include "platform/analytics.hpp"
#include "settings/insight_template_store.hpp"

namespace rizi::insights {

namespace {

// How many sessions keep a verified source. When a 65th is added, runAction drops the one added
// first, and isCardCurrent answers false for that session until it is prepared again.
constexpr std::size_t kVerifiedSourceLimit = 64;

}  // namespace

// Templates are matched by id against the defaults, so a default's tile is named by its raw kind,
// which callers turn back with sessionInsightKindFromRaw. A template with another id gets that id
// as text, even if it carries a builtinKind.
std::string insightTileID(const model::InsightTemplate& insightTemplate) {
    for (auto kind : model::kSessionInsightKinds) {
        if (defaultTemplate(kind).id == insightTemplate.id) return std::string(rawValue(kind));
    }
    return insightTemplate.id.toString();
}

InsightGenerationCoordinator::InsightGenerationCoordinator(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    // After these fallbacks the other methods use analytics and templates without a null check.
    // boards has no fallback, so queueBoardCards tests it.
    if (dependencies_.analytics == nullptr) dependencies_.analytics = &platform::Analytics::shared();
    if (dependencies_.templates == nullptr) dependencies_.templates = &settings::InsightTemplateStore::shared();
}

InsightGenerationCoordinator::~InsightGenerationCoordinator() {
    // Ended before the cancellations, so that a runAction resumed by one of them finds its watch
    // dead and returns without touching the maps being walked here.
    lifetime_.end();
    for (auto& [token, entry] : preparationActions_) entry.task.cancel();
    for (auto& [id, preparation] : preparations_) preparation.task.cancel();
    for (auto& [id, task] : upNextTasks_) task.cancel();
    for (auto& [id, task] : running_) task.cancel();
}

void InsightGenerationCoordinator::configure(std::string accountID, model::ModelContext& context,
                                             std::shared_ptr<completion::SessionAnalysisServicing> bundleService,
                                             std::shared_ptr<completion::InsightCardServicing> cardService) {
    // Must come first: it clears the account fields set below and changes epoch_, so work started
    // for the previous account cannot pass the checks of the new one.
    cancelAll();
    accountID_ = std::move(accountID);
    accountContext_ = &context;
    // Kept beside the raw pointer because an address alone cannot show that the context still
    // exists; contextMatches also requires this token to be unexpired.
    accountContextToken_ = context.identityToken();
    // Computed before the moves below, which leave the parameters empty. If either service is
    // missing, no work is accepted.
    isAcceptingWork_ = bundleService != nullptr && cardService != nullptr;
    bundleService_ = std::move(bundleService);
    cardService_ = std::move(cardService);
}

void InsightGenerationCoordinator::cancelAll() {
    accountID_.reset();
    accountContext_ = nullptr;
    accountContextToken_.reset();
    isAcceptingWork_ = false;
    // Makes finishAction and the checks in runAction disregard actions begun before this call,
    // even where cancellation comes too late to stop them.
    epoch_ = Uuid::random();
    // Taken out first: a cancelled task may end at once and look at the maps.
    auto actions = std::exchange(preparationActions_, {});
    auto preparations = std::exchange(preparations_, {});
    actionTails_.clear();
    lastPrepared_.reset();
    verifiedSources_.clear();
    verifiedOrder_.clear();
    auto upNext = std::exchange(upNextTasks_, {});
    auto running = std::exchange(running_, {});
    queue_.clear();
    scheduled_.clear();
    for (auto& [token, entry] : actions) entry.task.cancel();
    for (auto& [id, preparation] : preparations) preparation.task.cancel();
    for (auto& [id, task] : upNext) task.cancel();
    for (auto& [id, task] : running) task.cancel();
}

bool InsightGenerationCoordinator::hasPendingWork() const {
    // preparations_ is left out because the action that starts a preparation stays in
    // preparationActions_ while it waits for it.
    return !queue_.empty() || !running_.empty() || !preparationActions_.empty() || !upNextTasks_.empty();
}

bool InsightGenerationCoordinator::contextMatches(const model::ModelContext* context) const {
    // With no account context any context matches; after cancelAll it is isAcceptingWork_ that
    // makes canAccept refuse.
    if (accountContext_ == nullptr) return true;
    return context == accountContext_ && !accountContextToken_.expired();
}

bool InsightGenerationCoordinator::canAccept(const model::TranscriptionSession& session,
                                             const model::ModelContext& context) const {
    return isAcceptingWork_ && !session.isDeleted() && session.modelContext() != nullptr && contextMatches(&context);
}

bool InsightGenerationCoordinator::passesGuard(const model::TranscriptionSession& session,
                                               const model::ModelContext& context) const {
    // Stricter than canAccept: the session must also be inactive and out of the "postSession"
    // state. appendAction tests this for each request, so methods such as generateCard need not.
    return canAccept(session, context) && !session.isActive() &&
           session.transcriptionProcessingStateRawValue() != "postSession";
}

// Requests

void InsightGenerationCoordinator::generateCard(const model::InsightTemplate& insightTemplate,
                                                const std::shared_ptr<model::TranscriptionSession>& session,
                                                model::ModelContext& context, bool force) {
    if (!session) return;
    // The card as it stands at request time, copied because the action runs later and
    // templateCardAction is given this earlier state. It stays empty when the session has no card
    // for the template.
    std::optional<model::SessionInsightCard> expected;
    if (const auto envelope = session->insightEnvelope()) {
        const auto found =
            std::find_if(envelope->cards.begin(), envelope->cards.end(),
                         [&](const model::SessionInsightCard& card) { return card.templateID == insightTemplate.id; });
        if (found != envelope->cards.end()) expected = *found;
    }
    // The lambda keeps the session alive through its shared pointer but holds the context only by
    // address. runAction therefore tests contextMatches before it calls the action.
    auto* contextPointer = &context;
    appendAction(session, context,
                 [this, insightTemplate, session, contextPointer, expected,
                  force](completion::PreparedSessionAnalysis prepared) {
                     return templateCardAction(insightTemplate, session, contextPointer, expected, force,
                                               std::move(prepared));
                 });
}

void InsightGenerationCoordinator::requestCard(const model::InsightTemplate& insightTemplate,
                                               const std::shared_ptr<model::TranscriptionSession>& session,
                                               model::ModelContext& context) {
    // Tested here although appendAction tests it again, because retryCard changes the stored card
    // before it reaches appendAction.
    if (!session || !passesGuard(*session, context)) return;
    if (insightTemplate.validationMessage()) return;
    if (!session->isAnalysisAvailable(dependencies_.preparation.clock->now())) return;
    if (const auto envelope = session->insightEnvelope()) {
        for (const auto& card : envelope->cards) {
            if (card.templateID == insightTemplate.id) {
                // An existing card is reused, with the given template as its replacement, so the
                // session does not get a second card for it.
                retryCard(card.id, session, context, insightTemplate);
                return;
            }
        }
    }
    for (auto kind : model::kSessionInsightKinds) {
        if (defaultTemplate(kind).id == insightTemplate.id) {
            // Passing the template as the replacement also bypasses the isCardCurrent shortcut in
            // generateBuiltinCard.
            generateBuiltinCard(kind, session, context, insightTemplate, false);
            return;
        }
    }
    generateCard(insightTemplate, session, context, false);
}

void InsightGenerationCoordinator::generateBuiltinCard(model::SessionInsightKind kind,
                                                       const std::shared_ptr<model::TranscriptionSession>& session,
                                                       model::ModelContext& context,
                                                       const std::optional<model::InsightTemplate>& replacement,
                                                       bool force) {
    if (!session) return;
    auto expected = insightCard(*session, kind);
    // Only a plain request is skipped for a current card; force or a replacement goes ahead
    // regardless. When canAccept fails, control continues to appendAction, which refuses the
    // request itself.
    if (!force && !replacement && canAccept(*session, context) && isCardCurrent(expected, *session)) return;
    auto* contextPointer = &context;
    appendAction(session, context,
                 [this, kind, session, expected, contextPointer, force,
                  replacement](completion::PreparedSessionAnalysis prepared) {
                     return builtinCardAction(kind, session, expected, contextPointer, force, replacement,
                                              std::move(prepared));
                 });
}

void InsightGenerationCoordinator::ensureBuiltinCards(const std::shared_ptr<model::TranscriptionSession>& session,
                                                      model::ModelContext& context,
                                                      const std::vector<std::string>& tileIDs) {
    for (const auto& tileID : tileIDs) {
        // Ids that name no built-in kind are passed over; queueBoardCards matches those against
        // the library templates.
        if (const auto kind = model::sessionInsightKindFromRaw(tileID)) generateBuiltinCard(*kind, session, context);
    }
}

void InsightGenerationCoordinator::generateBoardCard(const model::InsightTemplate& insightTemplate,
                                                     const std::shared_ptr<model::TranscriptionSession>& session,
                                                     model::ModelContext& context, bool force) {
    if (const auto kind = model::sessionInsightKindFromRaw(insightTileID(insightTemplate))) {
        // force settles both arguments: true passes the template as the replacement, while false
        // passes none, so a card that is already current is left alone.
        generateBuiltinCard(*kind, session, context, force ? std::optional(insightTemplate) : std::nullopt, force);
    } else if (force) {
        generateCard(insightTemplate, session, context, true);
    } else {
        requestCard(insightTemplate, session, context);
    }
}

void InsightGenerationCoordinator::refreshBoardCard(const model::InsightTemplate& insightTemplate,
                                                    const std::shared_ptr<model::TranscriptionSession>& session,
                                                    model::ModelContext& context) {
    if (const auto kind = model::sessionInsightKindFromRaw(insightTileID(insightTemplate))) {
        generateBuiltinCard(*kind, session, context);
        return;
    }
    // Goes straight to generateCard rather than through requestCard, so an existing card is not
    // reset to queued by retryCard.
    generateCard(insightTemplate, session, context, false);
}

void InsightGenerationCoordinator::queueBoardCards(const std::shared_ptr<model::TranscriptionSession>& session,
                                                   model::ModelContext& context) {
    auto* boards = dependencies_.boards;
    if (!session || boards == nullptr) return;
    const auto tiles = boards->seedBoardTiles(*session);
    ensureBuiltinCards(session, context, tiles);
    // The library's other templates get their cards when their tiles are on the board.
    for (const auto& insightTemplate : boards->libraryTemplates(session->ownerUserID())) {
        const auto tileID = insightTileID(insightTemplate);
        // Built-in tiles on the board were handled by ensureBuiltinCards; taking them again would
        // append a second action.
        if (model::sessionInsightKindFromRaw(tileID)) continue;
        if (std::find(tiles.begin(), tiles.end(), tileID) != tiles.end())
            generateCard(insightTemplate, session, context, false);
    }
}

void InsightGenerationCoordinator::prepareTranscript(const std::shared_ptr<model::TranscriptionSession>& session,
                                                     model::ModelContext& context) {
    // The action itself does nothing. The gain is in runAction, which fills lastPrepared_ and
    // verifiedSources_ before calling it, so a later request for the same source can skip the
    // preparation.
    appendAction(session, context, prepareOnlyAction());
}

void InsightGenerationCoordinator::retryCard(const Uuid& cardID,
                                             const std::shared_ptr<model::TranscriptionSession>& session,
                                             model::ModelContext& context,
                                             const std::optional<model::InsightTemplate>& replacement) {
    if (!session || !canAccept(*session, context)) return;
    auto envelope = session->insightEnvelope();
    if (!envelope) return;
    const auto target = std::find_if(envelope->cards.begin(), envelope->cards.end(),
                                     [&](const model::SessionInsightCard& card) { return card.id == cardID; });
    if (target == envelope->cards.end()) return;
    auto insightTemplate = replacement;
    if (!insightTemplate) insightTemplate = dependencies_.templates->templateWithID(target->templateID);
    // With neither a replacement nor a stored template the card stays as it was.
    if (!insightTemplate) return;
    // A retry never gives a session two cards of one template or two built-in cards of one kind.
    for (const auto& other : envelope->cards) {
        // Without this, retrying a card with its own template would be refused as a duplicate of
        // itself.
        if (other.id == cardID) continue;
        if (other.templateID == insightTemplate->id) return;
        // The first test keeps two templates without a built-in kind from counting as duplicates,
        // since two empty optionals compare equal.
        if (other.snapshot.builtinKind && other.snapshot.builtinKind == insightTemplate->builtinKind) return;
    }

    // Gathered before the card is changed, so the event reports the state and template that the
    // retry started from.
    auto properties = sessionProperties(*session);
    for (auto& [key, value] : cardProperties(*target)) properties[key] = value;
    properties["scope"] = std::string("session");
    properties["replacement_selected"] = replacement.has_value();
    dependencies_.analytics->track(platform::AnalyticsEvent::insightCardRetryRequested, "completed_session",
                                   properties);

    // A card with content keeps the snapshot that goes with that content, while an empty card
    // takes the new template at once. Both get pendingTemplate, and isCardCurrent stays false as
    // long as it is set.
    if (!target->content) target->snapshot = *insightTemplate;
    target->pendingTemplate = *insightTemplate;
    target->templateID = insightTemplate->id;
    target->state = model::InsightJobState::queued;
    target->error.reset();
    target->runID = Uuid::random();
    target->generationSource = "retry";
    // A refused update ends the retry before the save and before an action is appended.
    if (!session->updateInsightEnvelope(static_cast<int>(envelope->version), envelope->cards)) return;
    (void)context.save();  // a failed save leaves the change in the context for the next one

    auto* contextPointer = &context;
    appendAction(session, context,
                 [this, session, contextPointer, cardID](completion::PreparedSessionAnalysis prepared) {
                     return enqueueCards(session, contextPointer, cardID, std::move(prepared), false);
                 });
}

// Current means ready, with no template pending, and made from the transcript last verified for
// the session's present source. A session without a verified entry is never current, so its next
// plain request appends an action. For example, if hash "a1" was verified and the transcript is
// then edited, the stamps differ and the answer is false, although the card still carries "a1".
bool InsightGenerationCoordinator::isCardCurrent(const std::optional<model::SessionInsightCard>& card,
                                                 const model::TranscriptionSession& session) const {
    if (!card || card->state != model::InsightJobState::ready) return false;
    if (card->pendingTemplate) return false;
    const auto verified = verifiedSources_.find(session.id());
    if (verified == verifiedSources_.end()) return false;
    if (!(verified->second.source == session.analysisSourceStamp())) return false;
    if (!card->transcriptHash || *card->transcriptHash != verified->second.hash) return false;
    // A card without an execution hash passes on its transcript hash alone. Otherwise the hash is
    // recomputed from the card as it stands now and must be equal.
    return !card->executionHash ||
           *card->executionHash == model::SessionInsightCard::makeExecutionHash(*card, verified->second.hash);
}

// Drops the session's preparation and its chained actions, but leaves queue_ and running_ alone.
// Each handle is copied and its entry erased before the cancel, because a cancelled task may end
// at once and search these maps.
void InsightGenerationCoordinator::cancelPendingActions(model::TranscriptionSession& session) {
    const Uuid id = session.id();
    if (auto found = preparations_.find(id); found != preparations_.end()) {
        auto task = found->second.task;
        preparations_.erase(found);
        task.cancel();
    }
    if (auto found = actionTails_.find(id); found != actionTails_.end()) {
        auto task = found->second.task;
        actionTails_.erase(found);
        task.cancel();
    }
    // Cancelled only after the walk, so that a task ending at once cannot change the map under the
    // iterator.
    std::vector<TaskHandle<void>> cancelled;
    for (auto entry = preparationActions_.begin(); entry != preparationActions_.end();) {
        if (entry->second.id == id) {
            cancelled.push_back(entry->second.task);
            entry = preparationActions_.erase(entry);
        } else {
            ++entry;
        }
    }
    for (auto& task : cancelled) task.cancel();
    if (lastPrepared_ && lastPrepared_->id == id) lastPrepared_.reset();
    if (!session.isActive()) session.invalidateTranscriptCaches();
}

// The action chain

struct InsightGenerationCoordinator::PendingAction {
    // Tells whether the coordinator still exists; runAction tests it after a wait, before using
    // any member.
    LifetimeWatch coordinator;
    Uuid epoch;
    Uuid token;
    Uuid sessionID;
    // The source as it was at request time, compared with the session's stamp again before the
    // action runs.
    model::AnalysisSourceStamp stamp;
    std::shared_ptr<model::TranscriptionSession> session;
    // The chain's tail when this action was appended; empty if the session had none.
    std::optional<TaskHandle<void>> previous;
    model::ModelContext* context = nullptr;
    Action action;
};

InsightGenerationCoordinator::Action InsightGenerationCoordinator::prepareOnlyAction() {
    return [](completion::PreparedSessionAnalysis) -> Task<void> { co_return; };
}

void InsightGenerationCoordinator::appendAction(const std::shared_ptr<model::TranscriptionSession>& session,
                                                model::ModelContext& context, Action action) {
    if (!session || !passesGuard(*session, context)) return;
    auto pending = std::make_shared<PendingAction>();
    pending->coordinator = lifetime_.watch();
    pending->epoch = epoch_;
    pending->stamp = session->analysisSourceStamp();
    pending->sessionID = session->id();
    pending->token = Uuid::random();
    pending->session = session;
    pending->context = &context;
    pending->action = std::move(action);
    // Read before the new tail is stored, which links actions in request order. With A unfinished,
    // B gets A as its previous and C gets B, so C runs after both.
    if (auto tail = actionTails_.find(pending->sessionID); tail != actionTails_.end()) {
        pending->previous = tail->second.task;
    }
    // Copied out because the move into runAction leaves pending empty.
    const Uuid token = pending->token;
    const Uuid sessionID = pending->sessionID;
    auto task = spawn(*dependencies_.preparation.main, runAction(std::move(pending)));
    // The id in a ChainEntry depends on the map. Here, keyed by token, it is the session, which
    // cancelPendingActions filters on. In actionTails_, keyed by session, it is the token, which
    // finishAction compares.
    preparationActions_[token] = ChainEntry{sessionID, task};
    actionTails_[sessionID] = ChainEntry{token, task};
}

Task<std::optional<completion::PreparedSessionAnalysis>> InsightGenerationCoordinator::prepareSource(
    std::shared_ptr<model::TranscriptionSession> session) {
    auto prepared =
        co_await completion::SessionAnalysisRequestBuilder::prepare(std::move(session), dependencies_.preparation);
    if (!prepared) co_return std::nullopt;  // a failed preparation counts as no source
    co_return std::move(*prepared);
}

Task<void> InsightGenerationCoordinator::runAction(std::shared_ptr<PendingAction> action) {
    // Refers into the action, which the coroutine's own shared pointer keeps alive even after the
    // coordinator is gone.
    const auto& alive = action->coordinator;
    try {
        const auto task = co_await currentTaskContext();
        if (!alive()) co_return;
        if (task.token.isCancelled() || epoch_ != action->epoch) {
            finishAction(action->epoch, action->token, action->sessionID);
            co_return;
        }

        std::optional<completion::PreparedSessionAnalysis> prepared;
        // Only the latest result is remembered, so several cards requested in a row for one
        // unchanged transcript need a single preparation.
        if (lastPrepared_ && lastPrepared_->id == action->sessionID && lastPrepared_->source == action->stamp) {
            prepared = lastPrepared_->value;
        } else {
            Preparation preparation;
            const auto existing = preparations_.find(action->sessionID);
            if (existing != preparations_.end() && existing->second.source == action->stamp) {
                preparation = existing->second;  // shared with the action that started it
            } else {
                // A preparation for another stamp is no use here. Actions still waiting for it
                // receive CancelledError and go on without a source.
                if (existing != preparations_.end()) existing->second.task.cancel();
                preparation.token = Uuid::random();
                preparation.source = action->stamp;
                preparation.task = spawn(*dependencies_.preparation.main, prepareSource(action->session));
                preparations_[action->sessionID] = preparation;
            }
            try {
                prepared = co_await preparation.task.wait();
            } catch (const CancelledError&) {
                // The error has two possible origins: this action's own cancellation, which must
                // end it, or that of the awaited preparation, which only leaves it without a
                // source.
                if (task.token.isCancelled()) throw;
                prepared.reset();  // the preparation was replaced or dropped: no source
            } catch (const std::exception&) {
                prepared.reset();
            }
            // No finishAction is needed after an epoch change, because cancelAll has already
            // emptied the maps.
            if (!alive() || epoch_ != action->epoch) co_return;
            // The token tells whether the entry is still the awaited one; a newer preparation
            // stored for the same session must stay.
            if (auto entry = preparations_.find(action->sessionID);
                entry != preparations_.end() && entry->second.token == preparation.token) {
                preparations_.erase(entry);
            }
        }

        // Comes after the preparation, so a transcript can be prepared while an earlier action is
        // still running. It is reached without a source too, because a later action waits only for
        // this one and relies on it for the order.
        if (action->previous) co_await untilEnded(*action->previous);
        if (!alive()) co_return;

        auto& session = *action->session;
        const auto now = dependencies_.preparation.clock->now();
        // A rename alone does not drop the work: the title is no part of the transcript.
        const auto stampNow = session.analysisSourceStamp();
        // The request was checked in appendAction, but during the waits the account may have
        // changed, the session may have been deleted or its transcript edited.
        const bool stillApplies = epoch_ == action->epoch && !task.token.isCancelled() && isAcceptingWork_ &&
                                  !session.isDeleted() && session.modelContext() != nullptr &&
                                  contextMatches(action->context) && session.isTranscriptAvailable(now) &&
                                  stampNow.matchesIgnoringTitle(action->stamp);
        if (!stillApplies) {
            finishAction(action->epoch, action->token, action->sessionID);
            co_return;
        }
        if (!prepared) {
            finishAction(action->epoch, action->token, action->sessionID);
            co_return;
        }
        // The stamp test lets a rename pass, so the prepared request may hold an old title; it is
        // refreshed before the result is remembered and used.
        prepared->request.sessionTitle = session.displayTitle();
        lastPrepared_ = LastPrepared{action->sessionID, stampNow, *prepared};
        // A session is listed once, when first verified, and later updates do not move it.
        // Eviction therefore follows the order of first entry, not of last use.
        if (!verifiedSources_.contains(action->sessionID)) verifiedOrder_.push_back(action->sessionID);
        verifiedSources_[action->sessionID] = VerifiedSource{stampNow, prepared->hash};
        if (verifiedOrder_.size() > kVerifiedSourceLimit) {
            verifiedSources_.erase(verifiedOrder_.front());
            verifiedOrder_.erase(verifiedOrder_.begin());
        }
        // The next action in the chain waits until this one has ended. Moving the source is fine
        // because lastPrepared_ holds its own copy.
        co_await action->action(std::move(*prepared));
        if (!alive()) co_return;
        finishAction(action->epoch, action->token, action->sessionID);
    } catch (const CancelledError&) {
        if (alive()) finishAction(action->epoch, action->token, action->sessionID);
    }
}

// Removes an action's bookkeeping. After cancelPendingActions the entries are already gone and the
// calls find nothing to erase.
void InsightGenerationCoordinator::finishAction(const Uuid& epoch, const Uuid& token, const Uuid& sessionID) {
    // An action from before cancelAll has no entries left, and the maps now belong to newer work.
    if (epoch != epoch_) return;
    preparationActions_.erase(token);
    // The tail may already be a later action. If B was appended while A ran, the tail holds B's
    // token and A's end must leave it, or a third request would not wait for B.
    if (auto tail = actionTails_.find(sessionID); tail != actionTails_.end() && tail->second.id == token) {
        actionTails_.erase(tail);
    }
}

}  // namespace rizi::insights
