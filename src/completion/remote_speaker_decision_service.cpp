#include "completion/remote_speaker_decision_service.hpp"

namespace rizi::completion {

namespace {

// The client is copied into the frame, so the call does not depend on the service outliving it.
Task<Result<transcription::SpeakerNames, std::string>> decideSpeakersWith(
    CompletionAPIClient client, transcription::SpeakerDecisionRequest request) {
    auto outcome = co_await client.requestSpeakerDecision(std::move(request));
    if (!outcome) co_return fail(outcome.error().description());
    co_return std::move(*outcome);
}

}  // namespace

Task<Result<transcription::SpeakerNames, std::string>> RemoteSpeakerDecisionService::decideSpeakers(
    transcription::SpeakerDecisionRequest request) {
    return decideSpeakersWith(client_, std::move(request));
}

}  // namespace rizi::completion
