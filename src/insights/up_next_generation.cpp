// Next-session preparation: bringing a client's up-next record up to date and generating its
// cards one after another, under the coordinator's request limiter, checking after every wait
// that the client's latest session is still the one the record prepares from.

#include <algorithm>

#include "base/date.hpp"
#include "base/unicode.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/folder.hpp"
#include "model/model_context.hpp"
#include "model/save_and_flush.hpp"
#include "model/transcription_session.hpp"
#include "model/up_next_record.hpp"

namespace rizi::insights {

namespace {

// The sentence when a client's stored preparation cannot be read (and is therefore kept).
constexpr std::string_view kUnreadablePreparationText =
    "The saved next-session preparation of this client could not be read, so it was left unchanged.";

// A missing identifier stays missing, so two absent owners compare as equal while an absent and a
// present one do not.
std::optional<std::string> upNextLowercased(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return unicode::lowercased(*text);
}

// The generation time alone decides this, not the card's state.
bool upNextAnswered(const model::SessionInsightCard& card) {
    return card.generatedAt.has_value();
}

// The result points into the given vector and is null when the id is absent. It must be looked up
// again once that vector is moved from or assigned anew.
model::UpNextRecord* upNextFindRecord(std::vector<model::UpNextRecord>& records, const Uuid& id) {
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const model::UpNextRecord& record) { return record.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// The run must match as well as the id, so an answer asked for under one run cannot land in a card
// that has since been given another.
model::SessionInsightCard* upNextFindCard(model::UpNextRecord& record, const model::SessionInsightCard& wanted) {
    const auto found = std::find_if(
        record.cards.begin(), record.cards.end(),
        [&](const model::SessionInsightCard& card) { return card.id == wanted.id && card.runID == wanted.runID; });
    return found == record.cards.end() ? nullptr : &*found;
}

bool upNextSessionBelongsTo(const model::TranscriptionSession& session, const model::Folder& folder) {
    const auto client = session.folder();
    return client && client->id() == folder.id();
}

bool upNextIsLatest(const model::Folder& folder, const model::TranscriptionSession& session) {
    const auto latest = folder.latestCompletedSession();
    return latest && latest->id() == session.id();
}

}  // namespace

// What a run needs across its waits. It shares ownership of the folder, session and service, but
// the context is a plain pointer that the run does not keep alive. The record is a copy from the
// start and only tells which cards to ask for; writes go to the list read afresh from the folder.
struct InsightGenerationCoordinator::UpNextRun {
    LifetimeWatch coordinator;
    Uuid epoch;
    Uuid recordID;
    std::shared_ptr<model::Folder> folder;
    std::shared_ptr<model::TranscriptionSession> session;
    model::ModelContext* context = nullptr;
    model::AnalysisSourceStamp stamp;
    std::optional<completion::PreparedSessionAnalysis> prepared;
    model::UpNextRecord record;
    std::shared_ptr<completion::InsightCardServicing> service;
};

// Checks that the session, its folder and the context belong together and to the current account.
// It says nothing about whether the session is the latest or its transcript has changed;
// upNextIsCurrent adds that for a run under way.
bool InsightGenerationCoordinator::upNextAllowed(const model::Folder& folder,
                                                 const model::TranscriptionSession& session,
                                                 const model::ModelContext& context) const {
    if (!isAcceptingWork_ || session.isDeleted() || session.modelContext() == nullptr) return false;
    if (!contextMatches(&context) || session.modelContext() != &context) return false;
    if (folder.modelContext() != &context || folder.isDeleted()) return false;
    // Account identifiers are compared without regard to case everywhere.
    if (upNextLowercased(folder.ownerUserID()) != upNextLowercased(session.ownerUserID())) return false;
    if (accountID_) {
        const auto owner = upNextLowercased(session.ownerUserID());
        // With an account set, a session without an owner is refused. Without an account, it is
        // enough that folder and session agree on their owner.
        if (!owner || *owner != unicode::lowercased(*accountID_)) return false;
    }
    return upNextSessionBelongsTo(session, folder);
}

// Asked again after the waits of a run, before an answer is written or another card is begun.
// Availability is tested against the present time, so the result can change even when the session
// itself has not.
bool InsightGenerationCoordinator::upNextIsCurrent(const UpNextRun& run, const CancellationToken& token) const {
    if (run.epoch != epoch_ || token.isCancelled()) return false;
    if (!upNextAllowed(*run.folder, *run.session, *run.context)) return false;
    if (!upNextIsLatest(*run.folder, *run.session)) return false;
    if (!run.session->isTranscriptAvailable(dependencies_.preparation.clock->now())) return false;
    return run.session->analysisSourceStamp().matchesIgnoringTitle(run.stamp);  // a rename does not stop it
}

// Returns true when the record is already generated, when its stored answers or edits can be
// shown, or when a record has been prepared and saved. Card generation then goes on in a task of
// its own, so true does not mean that the cards are answered.
Task<Result<bool, std::string>> InsightGenerationCoordinator::refreshUpNext(std::shared_ptr<model::Folder> folder,
                                                                            model::ModelContext& context) {
    const auto alive = lifetime_.watch();
    if (!folder || folder->modelContext() != &context || folder->isDeleted()) co_return false;
    auto session = folder->latestCompletedSession();
    if (!session || !upNextAllowed(*folder, *session, context)) co_return false;
    if (const auto current = folder->currentUpNextRecord(); current && current->generated) co_return true;

    // The epoch and the stamp are taken before the wait so that the checks after it can tell
    // whether the account's work was ended or the session's content changed in between.
    const Uuid epoch = epoch_;
    const auto stamp = session->analysisSourceStamp();
    auto prepared = co_await completion::SessionAnalysisRequestBuilder::prepare(session, dependencies_.preparation);
    co_await checkCancellation();
    if (!alive()) co_return false;
    if (!prepared) {
        // A session that changed meanwhile is no failure: the next refresh prepares it again.
        if (prepared.error().kind == completion::CompletionErrorKind::cancelled) co_return false;
        co_return fail(prepared.error().description());
    }
    if (epoch != epoch_ || !upNextAllowed(*folder, *session, context) || folder->isDeleted() ||
        folder->modelContext() != &context || !upNextSessionBelongsTo(*session, *folder) ||
        !upNextIsLatest(*folder, *session) || !session->analysisSourceStamp().matchesIgnoringTitle(stamp)) {
        co_return false;
    }
    const auto current = folder->currentUpNextRecord();
    // There is no input to generate from. The existing record is still worth showing if at least
    // one card has an answer or the user's own edits; otherwise there is nothing to prepare.
    if (!*prepared) {
        co_return current&& std::any_of(
            current->cards.begin(), current->cards.end(),
            [](const model::SessionInsightCard& card) { return upNextAnswered(card) || card.hasUserEdits; });
    }

    // Taken before prepareUpNextRecord changes the stored list, so that a failed save can be
    // undone. If the list went from A to B and is still B after the failure, A returns; if another
    // writer has made it C, C stays.
    const auto remembered = folder->upNextData();
    auto record = folder->prepareUpNextRecord(session);
    if (!record) co_return fail(std::string(kUnreadablePreparationText));
    const auto written = folder->upNextData();
    const auto saved = co_await model::saveAndFlush(context);
    if (!alive()) co_return false;
    if (!saved) {
        // Only this call's list goes back: a list another writer stored during the save stays.
        if (folder->upNextData() == written) folder->setUpNextData(remembered);
        co_return fail(saved.error().description);
    }
    // The prepared input is handed over so the run need not build it again. startUpNext may
    // decline, for instance when a task for this record already exists, and the result is still
    // true because the record has been saved.
    startUpNext(folder, record->id, session, context, std::move(**prepared));
    co_return true;
}

void InsightGenerationCoordinator::generateUpNextCards(const std::shared_ptr<model::Folder>& folder,
                                                       const Uuid& recordID,
                                                       const std::shared_ptr<model::TranscriptionSession>& session,
                                                       model::ModelContext& context) {
    // No prepared input is passed, so the run builds it itself before asking for the first card.
    startUpNext(folder, recordID, session, context, std::nullopt);
}

// The common entry to a run for both callers. If a condition is not met it returns without effect
// and without an error, so callers cannot tell from it whether a run began.
void InsightGenerationCoordinator::startUpNext(const std::shared_ptr<model::Folder>& folder, const Uuid& recordID,
                                               const std::shared_ptr<model::TranscriptionSession>& session,
                                               model::ModelContext& context,
                                               std::optional<completion::PreparedSessionAnalysis> prepared) {
    if (!folder || !session || !upNextAllowed(*folder, *session, context)) return;
    if (!upNextIsLatest(*folder, *session)) return;
    if (session->isActive() || session->transcriptionProcessingStateRawValue() == "postSession") return;
    const auto current = folder->currentUpNextRecord();
    // The id guards against a caller holding an older record: only the folder's current record is
    // worked on, and only until it is marked generated.
    if (!current || current->id != recordID || current->generated) return;
    // One run per record at a time. finishUpNext removes the entry, after which a record with
    // unanswered cards can be started again.
    if (upNextTasks_.contains(recordID)) return;

    auto run = std::make_shared<UpNextRun>();
    run->coordinator = lifetime_.watch();
    run->epoch = epoch_;
    run->recordID = recordID;
    run->folder = folder;
    run->session = session;
    run->context = &context;
    run->stamp = session->analysisSourceStamp();
    run->prepared = std::move(prepared);
    run->record = *current;
    run->service = cardService_;
    upNextTasks_[recordID] = spawn(*dependencies_.preparation.main, runUpNext(std::move(run)));
}

// The arguments are taken by value because the coroutine waits for a slot before it uses them; its
// own copies stay valid for that time.
Task<InsightGenerationCoordinator::CardAnswer> InsightGenerationCoordinator::requestUpNextCard(
    std::shared_ptr<completion::InsightCardServicing> service, model::InsightTemplate insightTemplate,
    completion::PreparedSessionAnalysis prepared) {
    // Shared with the session card jobs; given back however the request ends.
    auto slot = co_await requestLimiter_.acquire();
    // A run cancelled while it queued for the slot stops here, before a request is sent.
    co_await checkCancellation();
    // The binding is left empty, whereas runJob passes the card's id and run.
    co_return co_await service->generateInsight(std::move(insightTemplate), std::move(prepared.request),
                                                completion::InsightJobBinding{});
}

// Takes the unanswered cards in order: mark one as generating and save, ask for it, then write the
// answer or the error and save again. A failed request fails only its own card and the loop goes
// on, while a failed preparation or a failed save of a mark goes into runFailure, ends the work
// and is then written to the cards still unanswered.
Task<void> InsightGenerationCoordinator::runUpNext(std::shared_ptr<UpNextRun> run) {
    const auto& alive = run->coordinator;
    auto& folder = *run->folder;
    auto& context = *run->context;
    std::optional<std::string> runFailure;
    try {
        const auto task = co_await currentTaskContext();
        // Stores the list and saves: nothing, or the sentence of what failed.
        const auto store = [&](std::vector<model::UpNextRecord> records) -> Task<std::optional<std::string>> {
            // When the list is refused, nothing is saved. The lambda captures by reference and is
            // itself a coroutine, so its task has to be awaited while this block is still running.
            if (!folder.setUpNextRecords(records)) co_return std::string(kUnreadablePreparationText);
            const auto saved = co_await model::saveAndFlush(context);
            if (!saved) co_return saved.error().description;
            co_return std::nullopt;
        };
        if (!alive()) co_return;

        std::optional<completion::PreparedSessionAnalysis> prepared = run->prepared;
        if (!prepared) {
            auto made =
                co_await completion::SessionAnalysisRequestBuilder::prepare(run->session, dependencies_.preparation);
            if (!alive()) co_return;
            if (!made) {
                // A failed preparation skips the card loop and goes to the failure step below. A
                // preparation that succeeds without input sets no failure, so the cards are left
                // as they are.
                runFailure = made.error().description();
            } else if (*made) {
                prepared = std::move(**made);
            }
        }

        if (!runFailure && prepared && upNextIsCurrent(*run, task.token)) {
            for (const auto& wanted : run->record.cards) {
                if (upNextAnswered(wanted)) continue;
                if (!upNextIsCurrent(*run, task.token)) break;
                // The list is read again for each card, and again after the request, because
                // others may have stored changes during the waits. Writing back an older copy
                // would undo those changes.
                auto records = folder.upNextRecords();
                auto* record = upNextFindRecord(records, run->recordID);
                auto* card = record ? upNextFindCard(*record, wanted) : nullptr;
                if (!card) continue;
                // The migrated template is both stored in the card and sent with the request, so
                // the snapshot matches what the answer was made from.
                const auto used = model::UpNextRecord::migratedTemplate(card->snapshot);
                card->snapshot = used;
                card->state = model::InsightJobState::generating;
                card->error.reset();
                // The list is moved away here, so record and card must not be used until they are
                // found again after the answer.
                auto marking = store(std::move(records));
                runFailure = co_await std::move(marking);
                if (!alive()) co_return;
                if (runFailure) break;

                auto asking = requestUpNextCard(run->service, used, *prepared);
                auto answer = co_await std::move(asking);
                if (!alive()) co_return;
                // The answer is dropped when the session or the account has moved on, and the
                // remaining cards are not asked for.
                if (!upNextIsCurrent(*run, task.token)) break;
                records = folder.upNextRecords();
                record = upNextFindRecord(records, run->recordID);
                card = record ? upNextFindCard(*record, wanted) : nullptr;
                if (!card) continue;
                if (answer) {
                    card->receiveGeneratedContent(std::move(answer->first));
                    card->state = model::InsightJobState::ready;
                    card->model = answer->second.model;
                    // This is the hash of the input the request was made with, not of one prepared
                    // after the answer.
                    card->transcriptHash = prepared->hash;
                    card->generatedAt = iso8601(dependencies_.preparation.clock->now());
                    auto writing = store(records);
                    const auto notSaved = co_await std::move(writing);
                    if (!alive()) co_return;
                    if (!notSaved) continue;
                    // A failed save of an answer fails only this card.
                    if (!upNextIsCurrent(*run, task.token)) break;
                    // The save was another wait, so the card is looked up anew before the error
                    // goes into it. The write then takes the same path as a failed request.
                    records = folder.upNextRecords();
                    record = upNextFindRecord(records, run->recordID);
                    card = record ? upNextFindCard(*record, wanted) : nullptr;
                    if (!card) continue;
                    card->state = model::InsightJobState::failed;
                    card->error = *notSaved;
                } else {
                    card->state = model::InsightJobState::failed;
                    card->error = answer.error().description();
                }
                auto failing = store(std::move(records));
                runFailure = co_await std::move(failing);
                if (!alive()) co_return;
                if (runFailure) break;
            }
            if (!runFailure && alive() && upNextIsCurrent(*run, task.token)) {
                auto records = folder.upNextRecords();
                if (auto* record = upNextFindRecord(records, run->recordID)) {
                    // A single card without a generation time keeps this false: with two of three
                    // answered, the record stays open and a later refresh can start it again. A
                    // record without cards counts as generated.
                    record->generated = std::all_of(record->cards.begin(), record->cards.end(), upNextAnswered);
                    auto finishing = store(std::move(records));
                    runFailure = co_await std::move(finishing);
                }
            }
        }

        // These conditions are looser than upNextIsCurrent: the session need not be the latest nor
        // its stamp unchanged, so a failure is still recorded after the source has moved on.
        if (runFailure && alive() && run->epoch == epoch_ && !task.token.isCancelled() &&
            upNextAllowed(folder, *run->session, context) && upNextSessionBelongsTo(*run->session, folder)) {
            auto records = folder.upNextRecords();
            if (auto* record = upNextFindRecord(records, run->recordID)) {
                for (auto& card : record->cards) {
                    // Answers already received and cards the user has edited are kept as they are.
                    if (upNextAnswered(card) || card.hasUserEdits) continue;
                    card.state = model::InsightJobState::failed;
                    card.error = *runFailure;
                }
                auto marking = store(std::move(records));
                (void)co_await std::move(marking);  // a failure here has nothing left to fall back on
            }
        }
    } catch (const CancelledError&) {
    }
    // This stands after the catch so that a cancelled run is removed too. The early returns above
    // happen only when the coordinator is gone, and then there is no map left to tidy.
    if (alive()) finishUpNext(run->epoch, run->recordID);
}

void InsightGenerationCoordinator::finishUpNext(const Uuid& epoch, const Uuid& recordID) {
    // After an epoch change the same record may have a newer task under its id, which an older run
    // must not remove.
    if (epoch != epoch_) return;
    upNextTasks_.erase(recordID);
}

}  // namespace rizi::insights
