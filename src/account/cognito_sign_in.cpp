/*
 * Signs a user in through the hosted browser page, then renews and revokes the resulting session.
 * Sign-in runs the browser flow, trades its code for tokens, checks the id token and loads the
 * user before a session is built. Renewal takes one of two routes, chosen by the session's
 * `nativeApple` mark: the OAuth token endpoint or the provider's JSON service. Each operation
 * starts from a freshly checked configuration, and renewal and revocation refuse a session whose
 * issuer differs from it. Transport failures keep their own message, while unusable replies mostly
 * become `invalidResponse`.
 */
#include "account/cognito_sign_in.hpp"

#include <algorithm>

#include "account/provider_replies.hpp"
#include "base/crypto.hpp"
#include "base/encoding.hpp"
#include "base/url.hpp"

namespace rizi::account {
namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(60);
// Every identity provider reply (tokens, the user, a revocation, the service's JSON) is a few
// kilobytes at most.
constexpr std::size_t kIdentityReplyLimit = 64 * 1024;

SignInError invalidResponse() {
    return CognitoSignInError::invalidResponse;
}
// Keeps the transport's own message, so `describe` can show it unchanged.
SignInError passedOn(const http::Error& error) {
    return PassedOnError{error.message};
}

using replies::nonEmptyText;
using replies::objectIn;
using replies::positiveNumber;
using replies::textMember;

}  // namespace

// Picks the text by the type held in the error. The last branch takes whatever the first two do
// not, so a new alternative without a `message` member fails to compile here instead of showing
// nothing.
std::string describe(const SignInError& error) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, AuthError>) {
                return value.description();
            } else if constexpr (std::is_same_v<T, CognitoSignInError>) {
                return std::string(description(value));
            } else {
                return value.message;
            }
        },
        error);
}

// True for the one `cancelled` code. The browser flow's timeout ends as cancelled too, so a wait
// that ran out is also reported as a cancellation, unlike a request that failed in the transport.
bool isCancellation(const SignInError& error) {
    const auto* cognito = std::get_if<CognitoSignInError>(&error);
    return cognito != nullptr && *cognito == CognitoSignInError::cancelled;
}

http::Request formRequest(std::string address, std::vector<std::pair<std::string, std::string>> pairs) {
    // Sorting by name makes the body independent of the order in which the caller lists the pairs.
    // The code exchange goes out as client_id, code, code_verifier, grant_type, redirect_uri. The
    // sort does not keep the order of equal names, so the names should be distinct, as they are in
    // the calls below.
    std::sort(pairs.begin(), pairs.end(), [](const auto& left, const auto& right) { return left.first < right.first; });
    return http::Request{.method = "POST",
                         .url = std::move(address),
                         .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                         .body = url::formBody(pairs),
                         .timeout = kRequestTimeout,
                         .replyLimit = kIdentityReplyLimit};
}

CognitoSignInService::CognitoSignInService(ConfigurationSource configuration, std::shared_ptr<http::Client> transport,
                                           Clock& clock, Executor& main, SignInPresenter& presenter)
    : configuration_(std::move(configuration)),
      transport_(std::move(transport)),
      clock_(clock),
      main_(main),
      presenter_(presenter) {}

CognitoSignInService::~CognitoSignInService() = default;

// Asks the source anew on each call and validates what it returns, whatever the source checked
// itself. Callers can therefore build addresses from the result without testing its parts again.
Result<CognitoConfiguration, SignInError> CognitoSignInService::checkedConfiguration() const {
    auto configuration = configuration_();
    if (!configuration) return fail(SignInError(configuration.error()));
    if (auto valid = configuration->validated(); !valid) return fail(SignInError(valid.error()));
    return std::move(*configuration);
}

Task<Result<AuthSession, SignInError>> CognitoSignInService::signIn(FederatedProvider provider) {
    // Refused before the configuration is read or the slot is taken, so this answer does not
    // depend on either.
    if (provider == FederatedProvider::apple) {
        co_return fail(SignInError(AuthError::missingConfiguration(std::string(kAppleUnavailableText))));
    }
    auto configuration = checkedConfiguration();
    if (!configuration) co_return fail(std::move(configuration.error()));
    // There is no wait between this test and `hold()`, so on one executor two sign-ins cannot both
    // get past it.
    if (slot_.isActive() || !presenter_.hasWindow()) co_return fail(invalidResponse());

    // The guard lives in this coroutine until `runSignIn` has finished, on success and failure
    // alike. Without it a second sign-in could call `begin`, which would destroy the flow the
    // first one is waiting on.
    const auto held = slot_.hold();
    co_return co_await runSignIn(std::move(*configuration));
}

Task<Result<AuthSession, SignInError>> CognitoSignInService::runSignIn(CognitoConfiguration configuration) {
    // Sent with the authorize request and later compared with the id token, which ties that token
    // to this sign-in.
    const std::string nonce = crypto::randomUrlToken(16);
    auto& flow = slot_.begin(
        AuthorizationRequest{
            .authorizationEndpoint = url::appendingPathComponent(configuration.domain, "oauth2/authorize"),
            .clientID = configuration.clientID,
            .redirectURL = configuration.redirectURL,
            .scope = "openid email profile",
            .nonce = nonce,
            .additionalParameters = {{"identity_provider", "Google"}, {"prompt", "select_account"}}},
        clock_, main_);
    // The authorize address carries just the hash of the verifier. The verifier itself goes out in
    // the token exchange, where the server hashes it and compares the two.
    const std::string verifier = flow.codeVerifier();
    // Returning here avoids waiting ten minutes for a redirect that cannot come.
    if (!presenter_.openInBrowser(flow.authorizationAddress())) {
        co_return fail(SignInError(PassedOnError{"The web browser could not be opened."}));
    }
    // Suspends until a matching redirect, a cancellation or the timeout. The flow stays alive
    // meanwhile because the slot is held by `signIn`.
    auto code = co_await flow.code();
    if (!code) {
        // Each case returns, so the code below can read `*code`. A new `Failure` value needs a
        // case of its own here.
        switch (code.error().failure) {
            case AuthorizationFlow::Failure::cancelled:
                co_return fail(SignInError(CognitoSignInError::cancelled));
            case AuthorizationFlow::Failure::providerError:
                co_return fail(SignInError(
                    PassedOnError{"The sign-in page reported an error (" + code.error().providerError + ")."}));
            case AuthorizationFlow::Failure::noCode:
                co_return fail(invalidResponse());
        }
    }

    // Built before the await: GCC 12 mishandles braced temporaries inside a co_await operand.
    auto exchangeRequest = formRequest(url::appendingPathComponent(configuration.domain, "oauth2/token"),
                                       {{"grant_type", "authorization_code"},
                                        {"code", *code},
                                        {"redirect_uri", configuration.redirectURL},
                                        {"client_id", configuration.clientID},
                                        {"code_verifier", verifier}});
    auto exchange = co_await transport_->send(std::move(exchangeRequest));
    if (!exchange) co_return fail(passedOn(exchange.error()));
    // Taken before the user is fetched, so that request does not lengthen the token's life. With
    // an expires_in of 3600 and a reply at 12:00:00, the session ends at 13:00:00 even if the user
    // arrives five seconds later.
    const Date received = clock_.now();
    auto tokens = json::parse(exchange->body);
    // The body is parsed before the status is tested because a refusal may name its reason there.
    // A 400 with the error "invalid_grant" shows "(invalid_grant)"; a 502 with an HTML body does
    // not parse and shows "(502)".
    if (exchange->status != 200) {
        const auto error = tokens && tokens->is_object() ? textMember(*tokens, "error") : std::nullopt;
        co_return fail(SignInError(PassedOnError{"The sign-in could not be completed (" +
                                                 error.value_or(std::to_string(exchange->status)) + ")."}));
    }
    if (!tokens) co_return fail(SignInError(PassedOnError{tokens.error().description()}));
    if (!tokens->is_object()) co_return fail(invalidResponse());
    const auto accessToken = nonEmptyText(*tokens, "access_token");
    const auto refreshToken = nonEmptyText(*tokens, "refresh_token");
    const auto expiresIn = positiveNumber(*tokens, "expires_in");
    const auto idToken = nonEmptyText(*tokens, "id_token");
    // A first sign-in must bring a refresh token, since there is no earlier one to fall back on as
    // there is in `refresh`.
    if (!accessToken || !refreshToken || !expiresIn) co_return fail(invalidResponse());
    // Checked before the access token is used, so a token reply meant for another client or
    // another sign-in does not lead to a session.
    if (!idToken || !replies::idTokenMatches(*idToken, configuration, nonce, received))
        co_return fail(invalidResponse());

    // The provider is given as "google" because the authorize request asked for that one.
    auto user = co_await fetchUserInfo(*accessToken, configuration, std::string("google"));
    if (!user) co_return fail(std::move(user.error()));
    // The issuer is stored so that `refresh` and `revoke` can tell whether the session still
    // belongs to the current configuration. An unset `nativeApple` sends later renewals to the
    // token endpoint.
    co_return AuthSession{.accessToken = *accessToken,
                          .refreshToken = *refreshToken,
                          .expiresAt = received.addingSeconds(*expiresIn),
                          .user = std::move(*user),
                          .issuer = configuration.issuer,
                          .nativeApple = std::nullopt};
}

// The arguments are taken by value: the coroutine keeps its own copies while it is suspended,
// whatever happens to the caller's.
Task<Result<User, SignInError>> CognitoSignInService::fetchUserInfo(std::string accessToken,
                                                                    CognitoConfiguration configuration,
                                                                    std::optional<std::string> provider) {
    http::Request request{.method = "GET",
                          .url = url::appendingPathComponent(configuration.domain, "oauth2/userInfo"),
                          .headers = {{"Authorization", "Bearer " + accessToken}},
                          .timeout = kRequestTimeout,
                          .replyLimit = kIdentityReplyLimit};
    auto response = co_await transport_->send(std::move(request));
    if (!response) co_return fail(passedOn(response.error()));
    // Any other status, 401 included, is an invalid response and not an expired session; that
    // verdict is left to the refresh calls.
    if (response->status != 200) co_return fail(invalidResponse());
    auto parsed = json::parse(response->body);
    if (!parsed) co_return fail(SignInError(PassedOnError{parsed.error().description()}));
    if (!parsed->is_object()) co_return fail(invalidResponse());
    auto user = replies::userFromUserInfo(*parsed, clock_.now(), std::move(provider));
    if (!user) co_return fail(invalidResponse());
    co_return std::move(*user);
}

Task<Result<AuthSession, SignInError>> CognitoSignInService::refresh(AuthSession session) {
    auto configuration = checkedConfiguration();
    if (!configuration) co_return fail(std::move(configuration.error()));
    // A refresh token is valid just for the pool that issued it. After a change of issuer the
    // session counts as expired and nothing is sent.
    if (session.issuer != configuration->issuer) co_return fail(SignInError(CognitoSignInError::sessionExpired));
    // An unset mark counts as false, so such sessions take the token endpoint below.
    if (session.nativeApple.value_or(false)) co_return co_await refreshWithInitiateAuth(session, *configuration);

    auto request = formRequest(url::appendingPathComponent(configuration->domain, "oauth2/token"),
                               {{"grant_type", "refresh_token"},
                                {"client_id", configuration->clientID},
                                {"refresh_token", session.refreshToken}});
    auto response = co_await transport_->send(std::move(request));
    if (!response) co_return fail(passedOn(response.error()));
    // A 400 is split in two. "invalid_grant" means that the refresh token is no longer accepted
    // and the user must sign in again; any other reason, or a body that is not an object, is an
    // invalid response that does not declare the session over.
    if (response->status == 400) {
        const auto body = objectIn(response->body);
        if (body && textMember(*body, "error") == "invalid_grant") {
            co_return fail(SignInError(CognitoSignInError::sessionExpired));
        }
        co_return fail(invalidResponse());
    }
    if (response->status != 200) co_return fail(invalidResponse());
    auto parsed = json::parse(response->body);
    if (!parsed) co_return fail(SignInError(PassedOnError{parsed.error().description()}));
    if (!parsed->is_object()) co_return fail(invalidResponse());
    const auto accessToken = nonEmptyText(*parsed, "access_token");
    const auto expiresIn = positiveNumber(*parsed, "expires_in");
    if (!accessToken || !expiresIn) co_return fail(invalidResponse());

    // The provider is carried over from the old session, as the reply to a renewal is not asked
    // for it.
    auto user = co_await fetchUserInfo(*accessToken, *configuration, session.user.authProvider);
    if (!user) co_return fail(std::move(user.error()));
    // A renewal must not turn the session into another user's, so a different identifier rejects
    // the new tokens.
    if (user->id != session.user.id) co_return fail(invalidResponse());
    // The server may leave out the refresh token when it does not rotate it. The old one is then
    // kept, because without it the next renewal would have nothing to send.
    co_return AuthSession{.accessToken = *accessToken,
                          .refreshToken = textMember(*parsed, "refresh_token").value_or(session.refreshToken),
                          .expiresAt = clock_.now().addingSeconds(*expiresIn),
                          .user = std::move(*user),
                          .issuer = session.issuer,
                          .nativeApple = std::nullopt};
}

// The renewal for sessions marked `nativeApple`. It follows the same steps as `refresh` but speaks
// to the JSON service, whose replies nest the tokens and spell their names differently. The caller
// has already compared the issuers.
Task<Result<AuthSession, SignInError>> CognitoSignInService::refreshWithInitiateAuth(
    AuthSession session, CognitoConfiguration configuration) {
    json::Json body{{"ClientId", configuration.clientID},
                    {"AuthFlow", "REFRESH_TOKEN_AUTH"},
                    {"AuthParameters", {{"REFRESH_TOKEN", session.refreshToken}}}};
    auto reply = co_await callIdentityService("InitiateAuth", std::move(body), configuration);
    if (!reply) co_return fail(std::move(reply.error()));
    // `result` points into `reply`, and it is read again after the wait for the user. `reply` must
    // therefore stay in place and unchanged until the session is built.
    const auto result = reply->find("AuthenticationResult");
    if (result == reply->end() || !result->is_object()) co_return fail(invalidResponse());
    const auto accessToken = nonEmptyText(*result, "AccessToken");
    const auto expiresIn = positiveNumber(*result, "ExpiresIn");
    if (!accessToken || !expiresIn) co_return fail(invalidResponse());
    auto user = co_await fetchServiceUser(*accessToken, configuration);
    if (!user) co_return fail(std::move(user.error()));
    // The same rule as in `refresh`: the user must be the one who owned the old session.
    if (user->id != session.user.id) co_return fail(invalidResponse());
    // The mark is set again so that the next renewal takes this route too. A missing refresh token
    // keeps the old one.
    co_return AuthSession{.accessToken = *accessToken,
                          .refreshToken = textMember(*result, "RefreshToken").value_or(session.refreshToken),
                          .expiresAt = clock_.now().addingSeconds(*expiresIn),
                          .user = std::move(*user),
                          .issuer = configuration.issuer,
                          .nativeApple = true};
}

// Loads the user with "GetUser" in place of the hosted domain's user endpoint. The access token
// travels in the JSON body, not in an Authorization header.
Task<Result<User, SignInError>> CognitoSignInService::fetchServiceUser(std::string accessToken,
                                                                       CognitoConfiguration configuration) {
    json::Json body{{"AccessToken", accessToken}};
    auto reply = co_await callIdentityService("GetUser", std::move(body), configuration);
    if (!reply) co_return fail(std::move(reply.error()));
    auto user = replies::userFromServiceReply(*reply, clock_.now());
    if (!user) co_return fail(invalidResponse());
    co_return std::move(*user);
}

// The single way to the JSON service for "InitiateAuth" and "GetUser". It returns the reply's
// object for a 200 and otherwise sorts the failure into an expired session or an invalid response.
Task<Result<json::Json, SignInError>> CognitoSignInService::callIdentityService(std::string operation, json::Json body,
                                                                                CognitoConfiguration configuration) {
    const auto endpoint = configuration.region.serviceEndpoint();
    if (!url::parse(endpoint)) co_return fail(invalidResponse());
    // The bodies carry tokens, so the configuration is validated again before anything is sent,
    // independently of what the caller did.
    if (auto valid = configuration.validated(); !valid) co_return fail(SignInError(valid.error()));
    auto text = json::dumpCompact(body);
    if (!text) co_return fail(SignInError(PassedOnError{text.error().description()}));
    // Operations share one address, and the target header selects between them, as in
    // "AWSCognitoIdentityProviderService.GetUser".
    http::Request request{.method = "POST",
                          .url = endpoint,
                          .headers = {{"Content-Type", "application/x-amz-json-1.1"},
                                      {"X-Amz-Target", "AWSCognitoIdentityProviderService." + operation}},
                          .body = std::move(*text),
                          .timeout = kRequestTimeout,
                          .replyLimit = kIdentityReplyLimit};
    auto response = co_await transport_->send(std::move(request));
    if (!response) co_return fail(passedOn(response.error()));
    auto object = objectIn(response->body);
    // A 200 whose body is not an object falls through; it has no type to read and ends as an
    // invalid response.
    if (response->status == 200 && object) co_return std::move(*object);
    const auto type = object ? textMember(*object, "__type") : std::nullopt;
    // Searched for within the text, not compared whole, so a type with a prefix such as
    // "x#NotAuthorizedException" matches as well.
    if (type && type->find("NotAuthorizedException") != std::string::npos) {
        co_return fail(SignInError(CognitoSignInError::sessionExpired));
    }
    co_return fail(invalidResponse());
}

// Sends the refresh token, the long-lived half of the session, for revocation. The stored session
// is not changed here; success means that the server answered 200.
Task<Result<void, SignInError>> CognitoSignInService::revoke(AuthSession session) {
    auto configuration = checkedConfiguration();
    if (!configuration) co_return fail(std::move(configuration.error()));
    // The configured domain did not issue this session's token, so the call stops before sending
    // it there.
    if (session.issuer != configuration->issuer) co_return fail(SignInError(CognitoSignInError::sessionExpired));
    auto request = formRequest(url::appendingPathComponent(configuration->domain, "oauth2/revoke"),
                               {{"client_id", configuration->clientID}, {"token", session.refreshToken}});
    auto response = co_await transport_->send(std::move(request));
    if (!response) co_return fail(passedOn(response.error()));
    if (response->status != 200) co_return fail(invalidResponse());
    co_return Result<void, SignInError>();
}

}  // namespace rizi::account
