/*
 * Turns the input on the sign-in screen into calls on AuthenticationService, and their results
 * into an error text, an activity and a flag for the legal agreement. Only one action runs at a
 * time: each sets activity_ before its first wait, and the others return at once while it is set.
 * The model may be destroyed during a wait, so each action takes a lifetime watch beforehand and
 * asks it before touching a member again. The setters emit changed only when the value really
 * differs.
 */
#include "account/authentication_view_model.hpp"

#include <algorithm>
#include <string_view>

#include "platform/analytics.hpp"

namespace rizi::account {
namespace {

constexpr std::string_view kScreen = "authentication";

using GoogleFailure = std::variant<SignInError, GoogleSignInError>;

void trackStarted(const char* provider) {
    platform::Analytics::shared().track(platform::AnalyticsEvent::signInStarted, kScreen,
                                        {{"provider", std::string(provider)}});
}

void trackFailed(const char* provider) {
    platform::Analytics::shared().track(
        platform::AnalyticsEvent::signInFailed, kScreen,
        {{"provider", std::string(provider)}, {"error_category", std::string("authentication")}});
}

std::string describe(const GoogleFailure& failure) {
    if (const auto* google = std::get_if<GoogleSignInError>(&failure)) return google->description();
    // Named with its namespace, so that the call goes to the version for SignInError and not back
    // to this function.
    return account::describe(std::get<SignInError>(failure));
}

bool isCancelled(const GoogleFailure& failure) {
    if (const auto* google = std::get_if<GoogleSignInError>(&failure)) {
        return google->kind == GoogleSignInError::Kind::cancelled;
    }
    return isCancellation(std::get<SignInError>(failure));
}

// Looks through two variants, as a GoogleFailure may hold a SignInError and that in turn an
// AuthError. A failure of the Google token step gives false.
bool needsLegalAgreement(const GoogleFailure& failure) {
    const auto* error = std::get_if<SignInError>(&failure);
    const auto* auth = error != nullptr ? std::get_if<AuthError>(error) : nullptr;
    return auth != nullptr && auth->kind() == AuthError::Kind::legalAgreementRequired;
}

// The typed characters are overwritten before the text is let go.
void wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

}  // namespace

// The address pattern [A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,64}, matched by hand: the
// standard library's matcher recurses once per character and overflows the stack on a long
// pasted text. Neither side allows "@", so there is exactly one; the letters-only ending cannot
// hold a dot, so it follows the domain's last dot.
bool isValidEmailAddress(std::string_view email) {
    const auto isAsciiLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto isAsciiAlphanumeric = [&](char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); };
    const auto all = [](std::string_view text, auto allowed) { return std::all_of(text.begin(), text.end(), allowed); };
    const auto at = email.find('@');
    if (at == std::string_view::npos) return false;
    const auto local = email.substr(0, at);
    const auto domain = email.substr(at + 1);
    const auto dot = domain.rfind('.');
    // The test on all characters is true for an empty text, so empty parts are refused here. The
    // domain mail.example.org splits into mail.example and org; .org has its dot at 0 and fails,
    // and example.o fails below because the ending needs two letters.
    if (local.empty() || dot == std::string_view::npos || dot == 0) return false;
    const auto ending = domain.substr(dot + 1);
    return all(local,
               [&](char c) {
                   return isAsciiAlphanumeric(c) || std::string_view("._%+-").find(c) != std::string_view::npos;
               }) &&
           all(domain.substr(0, dot), [&](char c) { return isAsciiAlphanumeric(c) || c == '.' || c == '-'; }) &&
           ending.size() >= 2 && ending.size() <= 64 && all(ending, isAsciiLetter);
}

AuthenticationViewModel::AuthenticationViewModel(AuthenticationService& authService,
                                                 GoogleAuthTokenProviding* googleTokenProvider)
    : service_(authService), googleTokenProvider_(googleTokenProvider) {}

AuthenticationViewModel::~AuthenticationViewModel() {
    // Ended first, so that an action still waiting returns on resuming without touching the
    // members.
    lifetime_.end();
    wipe(password_);
}

void AuthenticationViewModel::setEmail(std::string email) {
    if (email == email_) return;
    email_ = std::move(email);
    changed.emit();
}

void AuthenticationViewModel::setPassword(std::string password) {
    if (password == password_) return;
    // Moving the new text in could release the old buffer with its characters still in it.
    wipe(password_);
    password_ = std::move(password);
    changed.emit();
}

void AuthenticationViewModel::setRequiresLegalAgreement(bool required) {
    if (required == requiresLegalAgreement_) return;
    requiresLegalAgreement_ = required;
    changed.emit();
}

void AuthenticationViewModel::setActivity(AuthSignInActivity activity) {
    if (activity == activity_) return;
    activity_ = activity;
    changed.emit();
}

void AuthenticationViewModel::setError(std::optional<std::string> message) {
    if (message == errorMessage_) return;
    errorMessage_ = std::move(message);
    changed.emit();
}

// Also true while any action runs, which is why signInWithEmail can use it as its guard against a
// second start.
bool AuthenticationViewModel::isEmailSignInDisabled() const {
    return email_.empty() || password_.empty() || activity_ != AuthSignInActivity::none;
}

bool AuthenticationViewModel::isEmailValid() const {
    return isValidEmailAddress(email_);
}

void AuthenticationViewModel::resetForm() {
    // Noted before the fields are emptied, so that the whole reset emits once, and not at all for
    // an empty form.
    const bool hadAnything = !email_.empty() || !password_.empty() || errorMessage_;
    wipe(email_);
    wipe(password_);
    errorMessage_.reset();
    if (hadAnything) changed.emit();
}

Task<void> AuthenticationViewModel::signInWithEmail() {
    if (isEmailSignInDisabled()) co_return;
    // Refused before trackStarted, so a mistyped address does not count as a started sign-in.
    if (!isEmailValid()) {
        setError(std::string(kInvalidEmailText));
        co_return;
    }
    trackStarted("email");
    setError(std::nullopt);
    setActivity(AuthSignInActivity::email);
    const auto alive = lifetime_.watch();
    // The service takes both texts by value, so typing during the wait does not alter the attempt.
    auto result = co_await service_.signInWithEmail(email_, password_);
    if (!alive()) co_return;
    if (result) {
        resetForm();
    } else {
        const std::string description = describe(result.error());
        setError(description);
        trackFailed("email");
        consoleLine("\u274c Sign in failed: " + description);
    }
    setActivity(AuthSignInActivity::none);
}

// In the federated mode the service does the whole sign-in. Otherwise the token provider signs in
// first and the service is given its tokens. Errors of both kinds are wrapped in GoogleFailure, so
// that the caller handles one type.
Task<Result<void, GoogleFailure>> AuthenticationViewModel::runGoogleSignIn() {
    if (service_.usesFederatedSignIn()) {
        auto signedIn = co_await service_.signInWithProvider(FederatedProvider::google);
        if (!signedIn) co_return fail(GoogleFailure(std::move(signedIn.error())));
        co_return Result<void, GoogleFailure>();
    }
    // The provider may be null; only the older mode needs it, so this is checked after the
    // federated path has returned.
    if (googleTokenProvider_ == nullptr) {
        co_return fail(GoogleFailure(GoogleSignInError{GoogleSignInError::Kind::missingPresenter, {}}));
    }
    auto tokens = co_await googleTokenProvider_->signIn();
    if (!tokens) co_return fail(GoogleFailure(std::move(tokens.error())));
    auto signedIn = co_await service_.signInWithIDToken(std::move(*tokens));
    if (!signedIn) co_return fail(GoogleFailure(std::move(signedIn.error())));
    co_return Result<void, GoogleFailure>();
}

Task<void> AuthenticationViewModel::signInWithGoogle() {
    if (activity_ != AuthSignInActivity::none) co_return;
    trackStarted("google");
    setError(std::nullopt);
    setActivity(AuthSignInActivity::google);
    const auto alive = lifetime_.watch();
    auto result = co_await runGoogleSignIn();
    if (!alive()) co_return;
    if (result) {
        resetForm();
    } else if (isCancelled(result.error())) {
        // The person closed the provider's page: nothing to report.
        setError(std::nullopt);
    } else if (needsLegalAgreement(result.error())) {
        // The service keeps the session until the agreement is accepted.
        setRequiresLegalAgreement(true);
        setActivity(AuthSignInActivity::none);
    } else {
        // Only this branch is tracked as a failure; a cancelled sign-in and a missing agreement
        // are not.
        const std::string description = describe(result.error());
        setError(description);
        trackFailed("google");
        consoleLine("\u274c Google sign in failed: " + description);
    }
    // Takes back only its own activity. If a listener has started another action from changed,
    // such as the acceptance, that action's activity must stand.
    if (activity_ == AuthSignInActivity::google) setActivity(AuthSignInActivity::none);
}

Task<void> AuthenticationViewModel::acceptLegalAgreements() {
    if (activity_ != AuthSignInActivity::none) co_return;
    setError(std::nullopt);
    setActivity(AuthSignInActivity::legalAgreement);
    const auto alive = lifetime_.watch();
    auto result = co_await service_.acceptLegalAgreements();
    if (!alive()) co_return;
    if (result) {
        // The flag falls only on success. After a failure it stays set beside the error text, so
        // the person can accept again.
        setRequiresLegalAgreement(false);
        resetForm();
    } else {
        setError(describe(result.error()));
    }
    setActivity(AuthSignInActivity::none);
}

}  // namespace rizi::account
