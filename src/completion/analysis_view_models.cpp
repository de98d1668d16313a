#include "completion/analysis_view_models.hpp"

namespace rizi::completion {

void AppChatViewModel::cancelWork() {
    photoWorkGeneration = Uuid::random();
    photoTask.cancel();
    generationTask.cancel();
}

}  // namespace rizi::completion
