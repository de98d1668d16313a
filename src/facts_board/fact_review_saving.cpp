/*
 * Builds changed copies of a client's facts document and stores them. The pure functions take the
 * document by value and return the result; writeClientReview then puts it into the record, and
 * flushClientReview sends the notebook to the store. The write must come first, because the flush
 * stores what the record holds.
 */
#include "facts_board/fact_review_saving.hpp"

#include <algorithm>

#include "model/folder.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/save_and_flush.hpp"
#include "model/transcription_session.hpp"

namespace rizi::facts_board {

std::optional<model::ClientFactReview> reviewSavingFact(model::ClientFactReview review, const model::ClientFact& fact,
                                                        bool isNew) {
    if (!isNew) {
        // The caller gets no document when the update finds nothing to replace, so it has nothing
        // to write.
        if (!review.updateFact(fact)) return std::nullopt;
        return review;
    }
    const auto same = std::find_if(review.facts.begin(), review.facts.end(),
                                   [&](const model::ClientFact& saved) { return saved.id == fact.id; });
    if (same != review.facts.end()) {
        *same = fact;
    } else {
        review.facts.push_back(fact);
    }
    review.pruneSuggestions();
    return review;
}

model::ClientFactReview reviewRemovingFact(model::ClientFactReview review, const Uuid& factID) {
    std::erase_if(review.facts, [&](const model::ClientFact& saved) { return saved.id == factID; });
    review.pruneSuggestions();
    return review;
}

std::optional<std::string> latestRunError(const model::Folder& client, const model::ClientFactReview& review) {
    // A local list is sorted newest first; stable sorting leaves sessions of equal date in the
    // client's order.
    auto sessions = client.sessions();
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const auto& left, const auto& right) { return left->createdDate() > right->createdDate(); });
    for (const auto& session : sessions) {
        const auto run = review.runs.find(session->id().toString());
        // A newer session without an error does not end the search, so an older failure is still
        // reported.
        if (run != review.runs.end() && run->second.error) return run->second.error;
    }
    return std::nullopt;
}

bool writeClientReview(model::Folder& client, const model::ClientFactReview& review) {
    if (client.modelContext() == nullptr) return false;
    // The date is stamped after the facts are accepted, so a refused write leaves it alone.
    if (!client.setClientFactReview(review)) return false;
    client.setUpdatedAt(model::modelNow());
    return true;
}

Task<Result<void, std::string>> flushClientReview(std::shared_ptr<model::Folder> client) {
    model::ModelContext* context = client->modelContext();
    if (context == nullptr) co_return fail(std::string());
    auto saved = co_await model::saveAndFlush(*context);
    if (saved) co_return Result<void, std::string>{};
    co_return fail(saved.error().description);
}

}  // namespace rizi::facts_board
