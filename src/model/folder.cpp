#include "model/folder.hpp"

#include "base/log.hpp"

#include "model/model_context.hpp"
#include "model/transcription_session.hpp"
#include "model/up_next_record.hpp"

namespace rizi::model {

std::vector<std::shared_ptr<TranscriptionSession>> Folder::sessions() const {
    std::vector<std::shared_ptr<TranscriptionSession>> found;
    for (const auto& membership : memberships()) {
        if (auto session = membership->session()) found.push_back(std::move(session));
    }
    return found;
}

std::shared_ptr<TranscriptionSession> Folder::latestCompletedSession() const {
    std::shared_ptr<TranscriptionSession> latest;
    for (const auto& session : sessions()) {
        if (session->isActive() || session->transcriptionProcessingStateRawValue() == "postSession") continue;
        if (!latest || session->createdDate() > latest->createdDate() ||
            (session->createdDate() == latest->createdDate() && session->id().toString() > latest->id().toString())) {
            latest = session;
        }
    }
    return latest;
}

namespace {

using model::UpNextRecord;

// A fresh queued card in place of a card of the previous preparation: same template, no
// generated content; the clinician's own text stays with it.
model::SessionInsightCard carriedUpNextCard(const model::SessionInsightCard& old) {
    auto card = model::SessionInsightCard::placeholder(old.snapshot);
    if (old.hasUserEdits) {
        card.content = old.content;
        card.hasUserEdits = true;
    }
    return card;
}

}  // namespace

std::vector<UpNextRecord> Folder::upNextRecords() const {
    return model::decodeUpNextRecords(upNextData()).value_or(std::vector<UpNextRecord>{});
}

bool Folder::hasUnreadableUpNextData() const {
    return !model::decodeStoredUpNextRecords(upNextData()).has_value();
}

bool Folder::setUpNextRecords(const std::vector<UpNextRecord>& records) {
    // The elements that cannot be read are taken from what is stored now, not from what the
    // caller read earlier, so none is lost whatever was written in between.
    const auto stored = model::decodeStoredUpNextRecords(upNextData());
    if (!stored) return false;
    auto encoded = model::encodeUpNextRecords(records, stored->unreadable);
    // Writing "no data" instead would drop every record the client has.
    if (!encoded) return false;
    setUpNextData(std::move(encoded));
    setUpdatedAt(modelNow());
    return true;
}

std::optional<UpNextRecord> Folder::currentUpNextRecord() const {
    const auto latest = latestCompletedSession();
    if (!latest) return std::nullopt;
    const Uuid sessionID = latest->id();
    for (auto& record : upNextRecords()) {
        if (record.afterSessionID == sessionID) return std::move(record);
    }
    return std::nullopt;
}

bool Folder::hasUpNextPreparation(Date now) const {
    const auto latest = latestCompletedSession();
    if (!latest) return false;
    const Uuid sessionID = latest->id();
    for (const auto& record : upNextRecords()) {
        if (record.afterSessionID != sessionID) continue;
        if (record.generated) return true;
        for (const auto& card : record.cards) {
            if (card.generatedAt || card.hasUserEdits) return true;
        }
        break;  // only the first such record is current
    }
    return latest->isAnalysisAvailable(now);
}

std::optional<UpNextRecord> Folder::prepareUpNextRecord(const std::shared_ptr<TranscriptionSession>& after) {
    const auto stored = model::decodeUpNextRecords(upNextData());
    if (!stored) return std::nullopt;
    const auto& records = *stored;
    const std::optional<Uuid> sessionID = after ? std::optional<Uuid>(after->id()) : std::nullopt;

    for (const auto& record : records) {
        if (record.afterSessionID != sessionID) continue;
        if (records.size() > 1 && !setUpNextRecords({record})) return std::nullopt;
        return record;
    }

    std::vector<model::SessionInsightCard> cards;
    if (records.empty()) {
        cards = UpNextRecord::defaultCards();
    } else {
        // The newest by date; on equal dates the earlier in the list.
        const UpNextRecord* newest = &records.front();
        for (const auto& record : records) {
            if (record.createdAt > newest->createdAt) newest = &record;
        }
        cards.reserve(newest->cards.size());
        for (const auto& card : newest->cards) cards.push_back(carriedUpNextCard(card));
    }
    UpNextRecord made(Uuid::random(), sessionID, after ? after->createdDate() : createdDate(), std::move(cards), false);
    if (!setUpNextRecords({made})) return std::nullopt;
    return made;
}

model::ClientFactReview Folder::clientFactReview() const {
    const auto& data = clientFactsData();  // read first: observers of the review follow the data
    if (factCache_.value && factCache_.data == data) return *factCache_.value;
    auto read = model::ClientFactReview::read(data);
    factCache_.data = data;
    factCache_.unreadable = !read.has_value();
    factCache_.value = std::move(read).value_or(model::ClientFactReview{});
    return *factCache_.value;
}

bool Folder::hasUnreadableClientFacts() const {
    (void)clientFactReview();  // fills the cache for the bytes stored now
    return factCache_.unreadable;
}

Result<void, Folder::FactWriteRefusal> Folder::setClientFactReview(const model::ClientFactReview& review) {
    if (hasUnreadableClientFacts()) {
        log::warning("model", "client_facts_write_refused", {{"reason", "unreadable"}});
        return fail(FactWriteRefusal::unreadableStoredFacts);
    }
    auto encoded = review.encode();
    // A review that cannot be written must not cost the client the facts already stored.
    if (!encoded) {
        log::warning("model", "client_facts_write_refused", {{"reason", "encoding"}});
        return fail(FactWriteRefusal::encodingFailed);
    }
    setClientFactsData(encoded.value());
    factCache_.data = std::move(encoded).value();
    factCache_.value = review;
    factCache_.unreadable = false;
    return {};
}

bool Folder::isClientFactCacheCurrent() const {
    return factCache_.value.has_value() && factCache_.data == clientFactsData_;
}

Task<void> Folder::warmClientFactCache(Executor& worker, WorkLimiter& limiter) {
    if (isClientFactCacheCurrent()) co_return;
    const auto self = std::static_pointer_cast<Folder>(shared_from_this());  // lives as long as the warm-up
    const std::optional<Bytes> data = clientFactsData_;
    const ModelContext* context = modelContext();

    auto permit = co_await limiter.acquire();
    co_await checkCancellation();
    // A named callable: GCC 12 destroys a capturing temporary in a co_await operand twice.
    auto decode = [data] { return model::ClientFactReview::read(data); };
    auto review = co_await runOn(worker, std::move(decode));

    // Back on the owner's thread: the result applies only to the folder as it was.
    if (self->isDeleted() || self->modelContext() != context || self->clientFactsData_ != data) {
        throw CancelledError();
    }
    self->factCache_.data = data;
    self->factCache_.unreadable = !review.has_value();
    self->factCache_.value = std::move(review).value_or(model::ClientFactReview{});
}

}  // namespace rizi::model
