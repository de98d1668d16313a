/*
 * Sends one authenticated POST that requests the deletion and turns each outcome into success or a
 * typed error. deleteAccount() checks the configured address before it asks for a token, so a bad
 * address ends the call without a token request. The reply then passes two gates, the status code
 * and the JSON envelope. The helpers above it build the error values and choose the sentence for a
 * refused request.
 */
#include "account/account_deletion_service.hpp"

#include "base/http_client.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"
#include "base/url.hpp"

namespace rizi::account {
namespace {

constexpr auto kDeletionTimeout = std::chrono::seconds(35);
// The service answers with a small JSON envelope ({"success": true} or a reason).
constexpr std::size_t kDeletionReplyLimit = 64 * 1024;

// The message counts only for networkError and serverError; description() ignores it for the other
// two kinds, so their callers leave it out.
AccountDeletionError serviceError(AccountDeletionServiceError::Kind kind, std::string message = {}) {
    return AccountDeletionServiceError{kind, std::move(message)};
}

// "reason" when present (even empty), else "error.message", else the fixed sentence.
std::string envelopeMessage(const std::string& body) {
    // A body that is not a JSON object, such as an HTML page, drops to the fixed sentence. A
    // "reason" of another type is passed over: {"reason":7,"error":{"message":"Busy"}} gives
    // "Busy".
    auto parsed = json::parse(body);
    if (parsed && parsed->is_object()) {
        const auto reason = parsed->find("reason");
        if (reason != parsed->end() && reason->is_string()) {
            return unicode::displayExcerpt(reason->get_ref<const std::string&>(), http::kLongestServerMessage);
        }
        const auto error = parsed->find("error");
        if (error != parsed->end() && error->is_object()) {
            const auto message = error->find("message");
            if (message != error->end() && message->is_string()) {
                return unicode::displayExcerpt(message->get_ref<const std::string&>(), http::kLongestServerMessage);
            }
        }
    }
    return "The account deletion API returned an error.";
}

}  // namespace

std::string describe(const AccountDeletionError& error) {
    if (const auto* own = std::get_if<AccountDeletionServiceError>(&error)) return own->description();
    // The variant has two alternatives, so the sign-in error is what remains here; a third one
    // would make this std::get throw.
    return describe(std::get<SignInError>(error));
}

Task<Result<void, AccountDeletionError>> RemoteAccountDeletionService::deleteAccount() {
    using Kind = AccountDeletionServiceError::Kind;
    const bool cognito = settings_.backend == Backend::cognito;
    const auto base = url::parse(settings_.baseURL);
    // For cognito the two settings must match as text, so a trailing slash on just one of them
    // ends in invalidURL.
    if (!base || base->scheme != "https" || base->user || base->password || base->query || base->fragment ||
        (cognito && settings_.baseURL != settings_.gatewayOrigin)) {
        co_return fail(serviceError(Kind::invalidURL));
    }
    auto token = co_await settings_.tokenProvider();
    if (!token) co_return fail(AccountDeletionError(std::move(token.error())));

    http::Request request{
        .method = "POST",
        .url = url::appendingPathComponent(settings_.baseURL, cognito ? "auth/delete-account" : "delete-account"),
        .headers = {{"Authorization", "Bearer " + *token},
                    {"Content-Type", "application/json"},
                    {"Accept", "application/json"}},
        .body = "{}",
        .timeout = kDeletionTimeout,
        .replyLimit = kDeletionReplyLimit};
    if (!cognito) request.headers.emplace_back("apikey", settings_.anonKey);
    auto response = co_await settings_.transport->send(std::move(request));
    if (!response) co_return fail(serviceError(Kind::networkError, response.error().message));
    if (response->status < 200 || response->status > 299) {
        co_return fail(serviceError(Kind::serverError, envelopeMessage(response->body)));
    }
    auto parsed = json::parse(response->body);
    // The order matters: the type is tested before get<bool>(), which throws on a non-boolean.
    // {"success":"true"} and an empty 204 reply both end as invalidResponse.
    const bool succeeded = parsed && parsed->is_object() && parsed->contains("success") &&
                           (*parsed)["success"].is_boolean() && (*parsed)["success"].get<bool>();
    if (!succeeded) co_return fail(serviceError(Kind::invalidResponse));
    co_return Result<void, AccountDeletionError>();
}

}  // namespace rizi::account
