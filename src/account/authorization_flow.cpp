/*
 * Runs one authorization-code round trip through the browser. The constructor fixes the state,
 * verifier and address and starts the timer; the caller then opens the address and awaits
 * `code()`. `handleRedirect` and `cancel` both close the flow through `end()` and wake that wait
 * through the shared channel, so whichever comes first decides the outcome.
 */
#include "account/authorization_flow.hpp"

#include <algorithm>

#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/url.hpp"

namespace rizi::account {
namespace {

// The first item of that name wins. An absent name gives nullopt, a present one with no value an
// empty text.
std::optional<std::string> queryValue(const std::vector<std::pair<std::string, std::string>>& items, const char* name) {
    const auto found =
        std::find_if(items.begin(), items.end(), [name](const auto& item) { return item.first == name; });
    if (found == items.end()) return std::nullopt;
    return found->second;
}

// The query of a redirect whose address was already matched (a scheme such as Google's
// "com.googleusercontent.apps.…:/oauth2callback" has no host, so it is not parsed as a URL).
std::vector<std::pair<std::string, std::string>> itemsOf(const std::string& address) {
    const auto question = address.find('?');
    if (question == std::string::npos) return {};
    // The fragment is cut off: in "r:/cb?a=1#x" the marks are at 5 and 9, which leaves "a=1".
    const auto end = address.find('#', question);
    return url::queryItems(std::string_view(address).substr(
        question + 1, end == std::string::npos ? std::string::npos : end - question - 1));
}

}  // namespace

AuthorizationFlow::AuthorizationFlow(const AuthorizationRequest& request, Clock& clock, Executor& main)
    : redirectURL_(request.redirectURL), state_(crypto::randomUrlToken(16)), codeVerifier_(crypto::randomUrlToken(32)) {
    std::vector<std::pair<std::string, std::string>> query = {
        {"response_type", "code"},
        {"client_id", request.clientID},
        {"redirect_uri", request.redirectURL},
        {"scope", request.scope},
        {"state", state_},
        {"code_challenge", encoding::base64UrlEncode(crypto::sha256(codeVerifier_))},
        {"code_challenge_method", "S256"},
    };
    if (request.nonce) query.emplace_back("nonce", *request.nonce);
    query.insert(query.end(), request.additionalParameters.begin(), request.additionalParameters.end());
    address_ = request.authorizationEndpoint + "?" + url::formBody(query);
    // The browser never says that its tab was closed: the wait ends by itself.
    timeout_ = Timer::oneShot(clock, kSignInTimeout, main, [this] { cancel(); });
}

// Destroying a flow that still waits ends its `code()` as cancelled.
AuthorizationFlow::~AuthorizationFlow() {
    cancel();
}

void AuthorizationFlow::end() {
    answered_ = true;
    timeout_.cancel();
}

void AuthorizationFlow::cancel() {
    if (answered_) return;
    end();
    redirects_->finish(Error{Failure::cancelled, {}});
}

bool AuthorizationFlow::handleRedirect(const std::string& address) {
    if (answered_ || !address.starts_with(redirectURL_ + "?")) return false;
    // A missing or foreign state leaves the flow open, so the real redirect can still arrive.
    if (queryValue(itemsOf(address), "state") != state_) return false;
    end();
    (void)redirects_->send(address);
    return true;
}

Task<Result<std::string, AuthorizationFlow::Error>> AuthorizationFlow::code() {
    // The local copy keeps the channel alive if the flow is destroyed during the wait; nothing
    // after it touches a member.
    const auto redirects = redirects_;
    auto redirect = co_await redirects->next();
    if (!redirect) co_return fail(std::move(redirect.error()));
    if (!redirect->has_value()) co_return fail(Error{Failure::cancelled, {}});
    const auto items = itemsOf(**redirect);
    // Checked before the code, so a redirect carrying both fails as a provider error.
    if (const auto error = queryValue(items, "error")) co_return fail(Error{Failure::providerError, *error});
    const auto code = queryValue(items, "code");
    if (!code || code->empty()) co_return fail(Error{Failure::noCode, {}});
    co_return *code;
}

}  // namespace rizi::account
