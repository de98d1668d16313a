#pragma once

// The one object that knows who is signed in. It restores the stored session at start (a
// federated session is published only once its first refresh confirmed it), keeps the access
// token fresh with a single-flight refresh and a 60-second loop, adopts sessions after sign-in
// and legal acceptance, tears everything down at sign-out and account erase, and hands out
// bearer tokens. Everything runs on the main executor; `changed` fires after each change of
// the published state.
//
// Console lines of the sign-in code go to standard output, each beginning with its status
// mark; they never carry an e-mail address or a token.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "account/account_deletion_service.hpp"
#include "account/auth_error.hpp"
#include "account/auth_session.hpp"
#include "account/cognito_configuration.hpp"
#include "account/cognito_sign_in.hpp"
#include "account/session_store.hpp"
#include "base/clock.hpp"
#include "base/http_client.hpp"
#include "base/json.hpp"
#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"

namespace rizi::account {

// Which documents a waiting session must still accept.
struct LegalAgreementRequirements {
    bool termsOfUseRequired = true;
    bool privacyPolicyRequired = true;
    bool operator==(const LegalAgreementRequirements&) const = default;
};

inline constexpr std::string_view kTermsVersion = "2026-10-08";
inline constexpr std::string_view kPrivacyVersion = "2026-10-08";
inline constexpr double kRefreshMargin = 300;  // seconds before expiry that count as "soon"
inline constexpr Duration kRefreshLoopInterval = std::chrono::seconds(60);

class AuthenticationService final {
public:
    struct Dependencies {
        std::shared_ptr<AuthSessionStoring> store;
        bool usesFederatedSignIn = true;
        std::shared_ptr<CognitoAuthenticating> cognito;
        std::shared_ptr<http::Client> transport;  // the legal requests and the account deletion
        Clock* clock = nullptr;
        Executor* main = nullptr;
        std::string issuer;         // the identity provider's issuer of this build
        std::string gatewayOrigin;  // the account service
        CognitoRegion region;
        std::string appVersion;
        std::string backendOrigin;  // the older mode's hosted backend
        std::string anonKey;
    };

    explicit AuthenticationService(Dependencies dependencies);
    ~AuthenticationService();
    AuthenticationService(const AuthenticationService&) = delete;
    AuthenticationService& operator=(const AuthenticationService&) = delete;

    // Restores the stored session and starts the refresh loop (the end of creation). The program
    // calls it once its window's first frame is on the screen, so the keyring is read after.
    void start();
    // Whether `start` has looked for a stored session: before that, nobody knows yet whether an
    // account is signed in, and nothing that depends on it may be shown.
    [[nodiscard]] bool hasLookedForStoredSession() const { return hasLookedForStoredSession_; }

    [[nodiscard]] const std::optional<User>& currentUser() const { return currentUser_; }
    [[nodiscard]] bool isAuthenticated() const { return isAuthenticated_; }
    [[nodiscard]] bool isLoading() const { return isLoading_; }
    [[nodiscard]] bool isRestoringSession() const { return isRestoringSession_; }
    [[nodiscard]] const std::optional<LegalAgreementRequirements>& pendingLegalAgreementRequirements() const {
        return pendingRequirements_;
    }
    [[nodiscard]] bool usesFederatedSignIn() const { return dependencies_.usesFederatedSignIn; }
    Signal<> changed;

    [[nodiscard]] Task<Result<void, SignInError>> signInWithProvider(FederatedProvider provider);
    [[nodiscard]] Task<Result<void, SignInError>> acceptLegalAgreements();
    [[nodiscard]] Task<Result<void, SignInError>> signInWithEmail(std::string email, std::string password);
    [[nodiscard]] Task<Result<void, SignInError>> signInWithIDToken(GoogleAuthTokens tokens);

    // The local sign-out happens before anything is sent; only the revoke's failure is reported.
    [[nodiscard]] Task<Result<void, SignInError>> signOut();
    [[nodiscard]] std::shared_ptr<RemoteAccountDeletionService> accountDeletionService();
    // Signs out only after the server confirmed the deletion; no revoke is sent.
    [[nodiscard]] Task<Result<void, AccountDeletionError>> eraseAccount(std::shared_ptr<AccountDeleting> deletion);

    [[nodiscard]] Task<Result<std::string, SignInError>> validAccessToken();
    [[nodiscard]] Task<Result<std::string, SignInError>> legacyAccessToken();
    [[nodiscard]] Task<Result<AuthSession, SignInError>> refreshSession();
    [[nodiscard]] Task<Result<AuthSession, SignInError>> refreshFederatedSession();

    void startAutoRefresh();

private:
    void restoreSession();
    [[nodiscard]] Result<void, KeychainSessionStoreError> adoptSession(const AuthSession& session);
    void clearStoredSession();
    [[nodiscard]] Task<Result<void, SignInError>> legalAgreementStatus(AuthSession session);
    [[nodiscard]] Task<Result<json::Json, SignInError>> sendLegalRequest(std::string kind, AuthSession session);
    [[nodiscard]] Task<Result<AuthSession, SignInError>> runFederatedRefresh(AuthSession session);
    [[nodiscard]] Task<Result<AuthSession, SignInError>> settleFederatedRefresh(AuthSession session, std::uint64_t run);
    [[nodiscard]] Task<void> refreshLoop();
    // The refresh's result; a cancelled refresh becomes an error, unless the asker is cancelled.
    [[nodiscard]] static Task<Result<AuthSession, SignInError>> outcomeOf(
        TaskHandle<Result<AuthSession, SignInError>> refresh);
    [[nodiscard]] bool expiresSoon(const AuthSession& session) const;
    void trackSignOut();
    void publish() { changed.emit(); }

    Dependencies dependencies_;
    std::optional<User> currentUser_;
    bool isAuthenticated_ = false;
    bool isLoading_ = false;
    bool isRestoringSession_ = false;
    bool hasLookedForStoredSession_ = false;
    std::optional<AuthSession> pendingSession_;
    std::optional<LegalAgreementRequirements> pendingRequirements_;
    std::optional<AuthSession> storedSession_;
    TaskHandle<Result<AuthSession, SignInError>> refreshTask_;  // the one federated refresh in flight
    std::uint64_t refreshRun_ = 0;                              // counts refreshes started, and sign-outs that end one
    TaskHandle<void> loopTask_;
    Lifetime lifetime_;
};

// One line on standard output (the sign-in code's console lines).
void consoleLine(std::string_view text);

}  // namespace rizi::account
