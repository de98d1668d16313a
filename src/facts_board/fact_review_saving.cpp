#include "facts_board/fact_review_saving.hpp"

#include "model/folder.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/save_and_flush.hpp"

namespace rizi::facts_board {

bool writeClientReview(model::Folder& client, const model::ClientFactReview& review) {
    if (client.modelContext() == nullptr) return false;
    if (!client.setClientFactReview(review)) return false;
    client.setUpdatedAt(model::modelNow());
    return true;
}

Task<std::optional<std::string>> flushClientReview(std::shared_ptr<model::Folder> client) {
    model::ModelContext* context = client->modelContext();
    if (context == nullptr) co_return std::string(kBackgroundSavePending);
    auto saved = co_await model::saveAndFlush(*context);
    if (saved) co_return std::nullopt;
    co_return std::string(kBackgroundSavePending) + saved.error().description;
}

}  // namespace rizi::facts_board
