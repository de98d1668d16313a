#include "completion/analysis_view_models.hpp"

namespace rizi::completion {

void AppChatViewModel::cancelWork() {
    photoWorkGeneration = Uuid::random();
    photoTask.cancel();
    generationTask.cancel();
    // A copy: a reset's observers may publish a new list.
    const auto photoModels = published().photoModels;
    for (const auto& [id, model] : photoModels) {
        if (model) model->reset();
    }
}

}  // namespace rizi::completion
