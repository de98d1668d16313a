#include "model/folder.hpp"

#include "model/model_context.hpp"
#include "model/transcription_session.hpp"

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

fact_analysis::ClientFactReview Folder::clientFactReview() const {
    const auto& data = clientFactsData();  // read first: observers of the review follow the data
    if (factCache_.value && factCache_.data == data) return *factCache_.value;
    factCache_.data = data;
    factCache_.value = fact_analysis::ClientFactReview::decode(data);
    return *factCache_.value;
}

void Folder::setClientFactReview(const fact_analysis::ClientFactReview& review) {
    auto encoded = review.encode();
    // A review that cannot be written must not cost the client the facts already stored.
    if (!encoded) return;
    setClientFactsData(encoded.value());
    factCache_.data = std::move(encoded).value();
    factCache_.value = review;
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
    auto decode = [data] { return fact_analysis::ClientFactReview::decode(data); };
    auto review = co_await runOn(worker, std::move(decode));

    // Back on the owner's thread: the result applies only to the folder as it was.
    if (self->isDeleted() || self->modelContext() != context || self->clientFactsData_ != data) {
        throw CancelledError();
    }
    self->factCache_.data = data;
    self->factCache_.value = std::move(review);
}

}  // namespace rizi::model
