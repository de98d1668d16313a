#pragma once

// The speaker decision over the language-model service: hands the whole request, its session
// identifier included, to the completion client.

#include "completion/completion_api_client.hpp"
#include "transcription/speaker_decision.hpp"

namespace rizi::completion {

class RemoteSpeakerDecisionService final : public transcription::SpeakerDecisionServicing {
public:
    explicit RemoteSpeakerDecisionService(CompletionAPIClient client) : client_(std::move(client)) {}

    // The client's map, or the sentence of its error.
    [[nodiscard]] Task<Result<transcription::SpeakerNames, std::string>> decideSpeakers(
        transcription::SpeakerDecisionRequest request) override;

    [[nodiscard]] const CompletionAPIClient& client() const { return client_; }

private:
    CompletionAPIClient client_;
};

}  // namespace rizi::completion
