#include "completion/photo_question_link.hpp"

#include <utility>
#include <variant>

namespace rizi::completion {
namespace {

// A coroutine of its own (not a capturing lambda), so the transport lives in its frame.
Task<Result<http::Response, http::Error>> exchangeForPhotoQuestions(CompletionAPIClient::Transport transport,
                                                                    http::Request request) {
    auto answer = co_await transport(std::move(request));
    if (answer) co_return std::move(*answer);
    if (const auto* network = std::get_if<http::Error>(&answer.error())) co_return fail(*network);
    co_return fail(http::Error{http::ErrorKind::transfer, vault::description(answer.error())});
}

}  // namespace

study::LanguageModelLink photoQuestionLink(const CompletionAPIClient& client) {
    return {client.tokenProvider, [transport = client.transport](http::Request request) {
                return exchangeForPhotoQuestions(transport, std::move(request));
            }};
}

}  // namespace rizi::completion
