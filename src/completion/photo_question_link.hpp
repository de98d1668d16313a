#pragma once

// The language-model client as the study mode's photo-question service takes it: the same
// token provider, and the same transport with the notebook's refusal told as the client tells
// it. The service sits in a lower layer and names these types itself.

#include "completion/completion_api_client.hpp"
#include "study/photo_question_service.hpp"

namespace rizi::completion {

[[nodiscard]] study::LanguageModelLink photoQuestionLink(const CompletionAPIClient& client);

}  // namespace rizi::completion
