#pragma once

// The older direct sign-in with Google: the authorization-code flow against Google itself in
// the system browser, returning Google's ID and access tokens for the hosted backend. Only the
// older sign-in mode would use it, and the authentication service refuses its tokens in the
// mode this program runs in. Sign in with Apple has no Linux counterpart; only its error
// sentences remain.

#include <memory>
#include <string>
#include <string_view>

#include "account/auth_session.hpp"
#include "account/authorization_flow.hpp"
#include "account/cognito_sign_in.hpp"
#include "account/redirect_handling.hpp"
#include "base/http_client.hpp"

namespace rizi::account {

// The sentences of one provider's sign-in errors.
struct ProviderSignInTexts {
    std::string_view missingPresenter;
    std::string_view missingIDToken;
    std::string_view cancelled;
};

template <const ProviderSignInTexts& Texts>
struct ProviderSignInError {
    enum class Kind { failed, missingPresenter, missingIDToken, cancelled };
    Kind kind = Kind::failed;
    std::string message;  // the sentence of `failed`

    [[nodiscard]] std::string description() const {
        switch (kind) {
            case Kind::failed:
                return message;
            case Kind::missingPresenter:
                return std::string(Texts.missingPresenter);
            case Kind::missingIDToken:
                return std::string(Texts.missingIDToken);
            case Kind::cancelled:
                return std::string(Texts.cancelled);
        }
        return {};
    }
    bool operator==(const ProviderSignInError&) const = default;
};

inline constexpr ProviderSignInTexts kGoogleSignInTexts{
    "Unable to present Google Sign-In.", "Google Sign-In did not return an ID token.", "Google Sign-In was cancelled."};
inline constexpr ProviderSignInTexts kAppleSignInTexts{"Unable to present Sign in with Apple.",
                                                       "Sign in with Apple did not return an ID token.",
                                                       "Sign in with Apple was cancelled."};
using GoogleSignInError = ProviderSignInError<kGoogleSignInTexts>;
using AppleSignInError = ProviderSignInError<kAppleSignInTexts>;

// What hands out Google's tokens for the older sign-in mode.
class GoogleAuthTokenProviding {
public:
    virtual ~GoogleAuthTokenProviding() = default;
    [[nodiscard]] virtual Task<Result<GoogleAuthTokens, GoogleSignInError>> signIn() = 0;
};

class GoogleSignInService final : public GoogleAuthTokenProviding, public RedirectHandling {
public:
    struct Settings {
        std::string anonKey;
        std::string clientID;
        std::string serverClientID;
        std::string authorizationEndpoint = "https://accounts.google.com/o/oauth2/v2/auth";
        std::string tokenEndpoint = "https://oauth2.googleapis.com/token";
    };

    GoogleSignInService(Settings settings, std::shared_ptr<http::Client> transport, Clock& clock, Executor& main,
                        SignInPresenter& presenter);

    [[nodiscard]] Task<Result<GoogleAuthTokens, GoogleSignInError>> signIn() override;
    bool handleRedirect(const std::string& address) override { return slot_.handleRedirect(address); }
    void cancel() { slot_.cancel(); }
    [[nodiscard]] bool isSigningIn() const { return slot_.isActive(); }

    // The client identifier's labels in reverse order, then ":/oauth2callback".
    [[nodiscard]] static std::string redirectURL(const std::string& clientID);

private:
    [[nodiscard]] Task<Result<GoogleAuthTokens, GoogleSignInError>> run();

    Settings settings_;
    std::shared_ptr<http::Client> transport_;
    Clock& clock_;
    Executor& main_;
    SignInPresenter& presenter_;
    BrowserSignInSlot slot_;
};

}  // namespace rizi::account
