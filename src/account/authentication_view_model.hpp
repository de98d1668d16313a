#pragma once

// The state behind the sign-in screen: what was typed, the one sign-in step under way, the
// sentence to show, and whether the terms and privacy agreement must be shown. It turns the
// screen's actions into calls on the authentication service, maps their failures to what the
// screen shows and sends the sign-in analytics events. It keeps no session: a sign-in becomes
// visible through the service's own published state.
//
// Everything runs on the main executor. The actions are tasks the screen starts and owns; the
// activity is set before the first wait, so a second request while one runs changes nothing.

#include <optional>
#include <string>
#include <variant>

#include "account/authentication_service.hpp"
#include "account/google_sign_in.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"

namespace rizi::account {

// The step under way; `none` is idle.
enum class AuthSignInActivity { none, email, google, apple, legalAgreement };

inline constexpr std::string_view kInvalidEmailText = "Please enter a valid email address";

class AuthenticationViewModel final {
public:
    // `googleTokenProvider` serves the older sign-in mode only (the service without federated
    // sign-in); without one, that mode's Google sign-in fails as unconfigured.
    explicit AuthenticationViewModel(AuthenticationService& authService,
                                     GoogleAuthTokenProviding* googleTokenProvider = nullptr);
    ~AuthenticationViewModel();
    AuthenticationViewModel(const AuthenticationViewModel&) = delete;
    AuthenticationViewModel& operator=(const AuthenticationViewModel&) = delete;

    [[nodiscard]] const std::string& email() const { return email_; }
    [[nodiscard]] const std::string& password() const { return password_; }
    [[nodiscard]] const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    [[nodiscard]] AuthSignInActivity activeSignInActivity() const { return activity_; }
    [[nodiscard]] bool requiresLegalAgreement() const { return requiresLegalAgreement_; }
    [[nodiscard]] AuthenticationService& authService() const { return service_; }

    void setEmail(std::string email);
    void setPassword(std::string password);
    // The agreement sheet's binding: dismissing the sheet writes false.
    void setRequiresLegalAgreement(bool required);

    // Empty e-mail or password, or a step under way.
    [[nodiscard]] bool isEmailSignInDisabled() const;
    // The whole address, exactly as typed, is name@domain.tld with a top-level domain of 2 to
    // 64 letters.
    [[nodiscard]] bool isEmailValid() const;

    // None of these fails: failures land in `errorMessage`.
    [[nodiscard]] Task<void> signInWithEmail();
    [[nodiscard]] Task<void> signInWithGoogle();
    [[nodiscard]] Task<void> acceptLegalAgreements();

    void resetForm();

    // After each change of the published state.
    Signal<> changed;

private:
    void setActivity(AuthSignInActivity activity);
    void setError(std::optional<std::string> message);
    // The Google step: the federated sign-in, or the older mode's tokens and token sign-in.
    [[nodiscard]] Task<Result<void, std::variant<SignInError, GoogleSignInError>>> runGoogleSignIn();

    AuthenticationService& service_;
    GoogleAuthTokenProviding* googleTokenProvider_;
    std::string email_;
    std::string password_;
    std::optional<std::string> errorMessage_;
    AuthSignInActivity activity_ = AuthSignInActivity::none;
    bool requiresLegalAgreement_ = false;
    Lifetime lifetime_;
};

// The e-mail check on its own (the whole text, no trimming, no case folding).
[[nodiscard]] bool isValidEmailAddress(std::string_view email);

}  // namespace rizi::account
