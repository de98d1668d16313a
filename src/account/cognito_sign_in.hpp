#pragma once

// The hosted identity provider's client: sign-in with the authorization-code flow and PKCE in
// the system browser, the code exchange, the user lookup, token refresh and revoke, and the
// provider's service interface for sessions that came from the native Apple sign-in.
//
// The browser hands the redirect back to the running program, which passes it to
// `handleRedirect`; a redirect is taken only while a sign-in waits for one, only with the
// exact redirect address and the matching state, and only once. A sign-in that gets no
// redirect can be cancelled and ends by itself after `kSignInTimeout`.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "account/auth_error.hpp"
#include "account/auth_session.hpp"
#include "account/authorization_flow.hpp"
#include "account/cognito_configuration.hpp"
#include "account/redirect_handling.hpp"
#include "base/clock.hpp"
#include "base/http_client.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "base/task.hpp"

namespace rizi::account {

enum class CognitoSignInError { cancelled, invalidResponse, sessionExpired };

[[nodiscard]] constexpr std::string_view description(CognitoSignInError error) {
    switch (error) {
        case CognitoSignInError::cancelled:
            return "Sign-in was cancelled.";
        case CognitoSignInError::invalidResponse:
            return "AWS could not complete sign-in. Please try again.";
        case CognitoSignInError::sessionExpired:
            return "Your session has expired. Please sign in again.";
    }
    return {};
}

// A failure outside the sign-in's own errors, passed on with its sentence: the network's, a
// reply that is not JSON, the provider's own OAuth error.
struct PassedOnError {
    std::string message;
    bool operator==(const PassedOnError&) const = default;
};

using SignInError = std::variant<AuthError, CognitoSignInError, PassedOnError>;
[[nodiscard]] std::string describe(const SignInError& error);
[[nodiscard]] bool isCancellation(const SignInError& error);

enum class FederatedProvider { google, apple };

class CognitoAuthenticating {
public:
    virtual ~CognitoAuthenticating() = default;
    [[nodiscard]] virtual Task<Result<AuthSession, SignInError>> signIn(FederatedProvider provider) = 0;
    [[nodiscard]] virtual Task<Result<AuthSession, SignInError>> refresh(AuthSession session) = 0;
    [[nodiscard]] virtual Task<Result<void, SignInError>> revoke(AuthSession session) = 0;
};

// Where the sign-in page is shown: the program's window must be there (the page belongs to
// it), and the system browser opens the address.
class SignInPresenter {
public:
    virtual ~SignInPresenter() = default;
    [[nodiscard]] virtual bool hasWindow() const = 0;
    [[nodiscard]] virtual bool openInBrowser(const std::string& address) = 0;
};

class CognitoSignInService final : public CognitoAuthenticating, public RedirectHandling {
public:
    using ConfigurationSource = std::function<Result<CognitoConfiguration, AuthError>()>;

    CognitoSignInService(ConfigurationSource configuration, std::shared_ptr<http::Client> transport, Clock& clock,
                         Executor& main, SignInPresenter& presenter);
    ~CognitoSignInService() override;

    [[nodiscard]] Task<Result<AuthSession, SignInError>> signIn(FederatedProvider provider) override;
    [[nodiscard]] Task<Result<AuthSession, SignInError>> refresh(AuthSession session) override;
    [[nodiscard]] Task<Result<void, SignInError>> revoke(AuthSession session) override;

    // A redirect address from the browser; true when it completed the waiting sign-in.
    bool handleRedirect(const std::string& address) override { return slot_.handleRedirect(address); }
    // Ends a waiting sign-in as cancelled (the person closed the page and came back).
    void cancelSignIn() { slot_.cancel(); }
    [[nodiscard]] bool isSigningIn() const { return slot_.isActive(); }

    [[nodiscard]] Task<Result<User, SignInError>> fetchUserInfo(std::string accessToken,
                                                                CognitoConfiguration configuration,
                                                                std::optional<std::string> provider);

private:
    [[nodiscard]] Task<Result<AuthSession, SignInError>> runSignIn(CognitoConfiguration configuration);
    [[nodiscard]] Task<Result<AuthSession, SignInError>> refreshWithInitiateAuth(AuthSession session,
                                                                                 CognitoConfiguration configuration);
    [[nodiscard]] Task<Result<User, SignInError>> fetchServiceUser(std::string accessToken,
                                                                   CognitoConfiguration configuration);
    [[nodiscard]] Task<Result<json::Json, SignInError>> callIdentityService(std::string operation, json::Json body,
                                                                            CognitoConfiguration configuration);
    [[nodiscard]] Result<CognitoConfiguration, SignInError> checkedConfiguration() const;

    ConfigurationSource configuration_;
    std::shared_ptr<http::Client> transport_;
    Clock& clock_;
    Executor& main_;
    SignInPresenter& presenter_;
    BrowserSignInSlot slot_;
};

// A form POST to a token endpoint with the pairs sorted by name (the refresh and revoke bodies),
// time-out 60 s, its reply limited to the size of an identity provider's answer.
[[nodiscard]] http::Request formRequest(std::string address, std::vector<std::pair<std::string, std::string>> pairs);

}  // namespace rizi::account
