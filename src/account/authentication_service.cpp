/*
 * Keeps the sign-in state and moves sessions through it. In the federated mode a session from a
 * sign-in or a refresh must pass the legal check before adoptSession saves and publishes it; if
 * agreements are missing, it waits in pendingSession_ for acceptLegalAgreements. The loop and the
 * token callers share the one refresh held in refreshTask_, and refreshRun_ tells a refresh that
 * finishes late whether it is still the current one. Sign-out, account erase and an expired
 * session all go through clearStoredSession. Members are changed before publish, so that listeners
 * read the new values.
 */
#include "account/authentication_service.hpp"

#include <cstdio>

#include "base/url.hpp"
#include "platform/analytics.hpp"
#include "platform/app_info.hpp"

namespace rizi::account {
namespace {

constexpr auto kLegalTimeout = std::chrono::seconds(60);
// The legal service answers with a small JSON object (the versions a person accepted).
constexpr std::size_t kLegalReplyLimit = 64 * 1024;

SignInError authError(AuthError error) {
    return SignInError(std::move(error));
}

// Picks out the one provider failure for which settleFederatedRefresh drops the stored session;
// after other failures the session stays for a later try.
bool isSessionExpired(const SignInError& error) {
    const auto* cognito = std::get_if<CognitoSignInError>(&error);
    return cognito != nullptr && *cognito == CognitoSignInError::sessionExpired;
}

bool isAuthError(const SignInError& error, AuthError::Kind kind) {
    const auto* auth = std::get_if<AuthError>(&error);
    return auth != nullptr && auth->kind() == kind;
}

// A JSON boolean, or the numbers 0 and 1.
std::optional<bool> booleanMember(const json::Json& object, const char* key) {
    // A missing member, a null, a string or a number such as 2 gives nullopt, so the caller
    // decides what an unclear answer means.
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_boolean()) return found->get<bool>();
    if (found->is_number()) {
        const double value = found->get<double>();
        if (value == 0) return false;
        if (value == 1) return true;
    }
    return std::nullopt;
}

}  // namespace

void consoleLine(std::string_view text) {
    // Written by length, because a string_view need not end in a null character; the flush makes
    // the line appear at once even when the output is a pipe.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

AuthenticationService::AuthenticationService(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    // The methods dereference these five without checking them again.
    RIZI_EXPECTS(dependencies_.store && dependencies_.cognito && dependencies_.transport && dependencies_.clock &&
                 dependencies_.main);
}

AuthenticationService::~AuthenticationService() {
    // The lifetime ends first, so that a watch asked from now on answers no; then the two tasks
    // that work on this object's members are cancelled.
    lifetime_.end();
    refreshTask_.cancel();
    loopTask_.cancel();
}

void AuthenticationService::start() {
    // Comes before the loop, whose first pass then finds the restored session and can refresh it
    // without waiting a minute.
    restoreSession();
    startAutoRefresh();
    // Also when nothing was found: whoever waited for the answer can show what depends on it.
    publish();
}

bool AuthenticationService::expiresSoon(const AuthSession& session) const {
    // With the margin of 300 seconds, a token that expires at 12:05:00 counts as expiring soon
    // from 12:00:00 on; one that has already expired counts too.
    return dependencies_.clock->now().addingSeconds(kRefreshMargin) >= session.expiresAt;
}

void AuthenticationService::restoreSession() {
    auto loaded = dependencies_.store->load();
    // Known from here on, so that what is published next already says so.
    hasLookedForStoredSession_ = true;
    // The load has three outcomes: an error, success with nothing stored, and success with a
    // session. This is why the session is reached through two dereferences below.
    if (!loaded) {
        consoleLine("\u274c Failed to restore session: " + loaded.error().description());
        // Only a copy that does not decode is dropped: a keyring that is locked or out of
        // reach right now still holds a good session for the next start.
        if (loaded.error().kind == KeychainSessionStoreError::Kind::decodingFailed) (void)dependencies_.store->clear();
        return;
    }
    if (!loaded->has_value()) {
        consoleLine("\u2139\ufe0f No stored session found");
        return;
    }
    auto session = std::move(**loaded);
    // A federated session is only held here. isAuthenticated_ stays false, and that makes the loop
    // refresh the session on its first pass, however long its token is still valid.
    if (dependencies_.usesFederatedSignIn) {
        if (session.issuer != dependencies_.issuer) return;  // another provider's: left alone
        storedSession_ = std::move(session);
        // Tells listeners that the check is under way; settleFederatedRefresh takes it back when
        // the refresh ends.
        isRestoringSession_ = true;
        publish();
        return;
    }
    // A session that names an issuer belongs to the federated mode, so the older mode does not
    // adopt it and leaves it in the store.
    if (session.issuer) return;
    // Expiry does not stop the restore. expiresSoon is true for such a session, so the loop asks
    // for a refresh on its first pass.
    if (dependencies_.clock->now() >= session.expiresAt) {
        consoleLine("\u26a0\ufe0f Stored access token is expired; attempting refresh");
    }
    storedSession_ = session;
    currentUser_ = session.user;
    isAuthenticated_ = true;
    publish();
    platform::Analytics::shared().trackSignIn(session.user.id, session.user.authProvider, true);
    consoleLine("\u2705 Session restored from Keychain");
}

Result<void, KeychainSessionStoreError> AuthenticationService::adoptSession(const AuthSession& session) {
    // Saving comes before any change in memory: if the store refuses, the caller gets the error
    // and the earlier state still stands.
    if (auto saved = dependencies_.store->save(session); !saved) return saved;
    storedSession_ = session;
    currentUser_ = session.user;
    isAuthenticated_ = true;
    publish();
    return {};
}

void AuthenticationService::clearStoredSession() {
    // The refresh is cancelled and its run number retired before the state goes, so that one which
    // still finishes finds itself outdated and does not take the handle of a later refresh.
    refreshTask_.cancel();
    refreshTask_ = {};
    ++refreshRun_;  // a refresh still finishing is no longer the current one
    // A sign-in that still waits for its agreements is dropped as well, so it cannot be accepted
    // after the sign-out.
    pendingSession_.reset();
    pendingRequirements_.reset();
    storedSession_.reset();
    currentUser_.reset();
    isAuthenticated_ = false;
    publish();
    (void)dependencies_.store->clear();
    consoleLine("\u2705 Stored session cleared");
}

// Posts to auth/legal/status or auth/legal/accept with the token of the session passed in, which
// may not be adopted yet. Both parameters are taken by value, so they stay valid while the
// coroutine is suspended.
Task<Result<json::Json, SignInError>> AuthenticationService::sendLegalRequest(std::string kind, AuthSession session) {
    // Checked before the request is built, so that the bearer token is not sent to an origin that
    // fails the check.
    if (!isUsableGatewayOrigin(dependencies_.gatewayOrigin, dependencies_.region)) {
        co_return fail(authError(AuthError::missingConfiguration(std::string(kConsentUnavailableText))));
    }
    // Status and accept send the same body, so an acceptance names the same versions the status
    // request asked about.
    const json::Json body = {{"app_version", dependencies_.appVersion},
                             {"terms_version", kTermsVersion},
                             {"privacy_version", kPrivacyVersion}};
    http::Request request{
        .method = "POST",
        .url = url::appendingPathComponent(dependencies_.gatewayOrigin, "auth/legal/" + kind),
        .headers = {{"Authorization", "Bearer " + session.accessToken}, {"Content-Type", "application/json"}},
        .body = body.dump(),
        .timeout = kLegalTimeout,
        .replyLimit = kLegalReplyLimit};
    auto response = co_await dependencies_.transport->send(std::move(request));
    if (!response) co_return fail(SignInError(PassedOnError{response.error().message}));
    // Only 200 passes; a 201 or 204 ends here as well, before the body is looked at.
    if (response->status != 200) co_return fail(authError(AuthError::legalAgreementRecordingFailed()));
    auto parsed = json::parse(response->body);
    if (!parsed) co_return fail(SignInError(PassedOnError{parsed.error().description()}));
    // The callers look members up by key, so valid JSON of another shape, such as [] or true, is
    // refused.
    if (!parsed->is_object()) co_return fail(authError(AuthError::legalAgreementRecordingFailed()));
    co_return std::move(*parsed);
}

// Succeeds only if the reply says that neither document is required. Otherwise the session is set
// aside and the caller gets legalAgreementRequired, which tells it not to adopt the session.
Task<Result<void, SignInError>> AuthenticationService::legalAgreementStatus(AuthSession session) {
    // Sends a copy, because the session itself is moved into pendingSession_ further down.
    auto reply = co_await sendLegalRequest("status", session);
    if (!reply) co_return fail(std::move(reply.error()));
    // A flag that is missing or unreadable counts as required. A reply with only
    // "terms_of_use_required": false leaves the privacy policy at true, so the session has to
    // wait.
    const LegalAgreementRequirements requirements{booleanMember(*reply, "terms_of_use_required").value_or(true),
                                                  booleanMember(*reply, "privacy_policy_required").value_or(true)};
    if (!requirements.termsOfUseRequired && !requirements.privacyPolicyRequired) co_return Result<void, SignInError>();
    // Session and requirements are both set before publish, so a listener that shows the agreement
    // finds what acceptLegalAgreements will need.
    pendingSession_ = std::move(session);
    pendingRequirements_ = requirements;
    publish();
    co_return fail(authError(AuthError::legalAgreementRequired()));
}

// Runs the provider's sign-in, the legal check and the adoption in this order, and a failure at
// any step returns through finish. A session stored earlier stays in place until adoptSession
// replaces it.
Task<Result<void, SignInError>> AuthenticationService::signInWithProvider(FederatedProvider provider) {
    if (!dependencies_.usesFederatedSignIn) {
        co_return fail(authError(AuthError::missingConfiguration(std::string(kFederatedDisabledText))));
    }
    isLoading_ = true;
    // A session left waiting by an earlier attempt is dropped, so that a later acceptance cannot
    // adopt the wrong one.
    pendingSession_.reset();
    pendingRequirements_.reset();
    publish();
    // A sign-in cancelled on the way (the screen that asked for it went away) unwinds past
    // `finish`; it must not leave the service loading for good.
    struct EndsLoading {
        AuthenticationService& service;
        bool armed = true;
        ~EndsLoading() {
            if (!armed) return;
            service.isLoading_ = false;
            service.publish();
        }
    };
    EndsLoading endsLoading{*this};
    const auto finish = [this, &endsLoading](Result<void, SignInError> result) {
        // Disarmed first, so that the guard does not end the loading and publish a second time
        // when the coroutine's frame is destroyed.
        endsLoading.armed = false;
        isLoading_ = false;
        publish();
        return result;
    };
    auto session = co_await dependencies_.cognito->signIn(provider);
    if (!session) co_return finish(fail(std::move(session.error())));
    // The check receives a copy; the original is still needed for the adoption below.
    auto status = co_await legalAgreementStatus(*session);
    if (!status) co_return finish(fail(std::move(status.error())));
    if (auto adopted = adoptSession(*session); !adopted) {
        co_return finish(fail(SignInError(PassedOnError{adopted.error().description()})));
    }
    // Sign-out and account erase stop the loop, so a new sign-in has to start it again.
    startAutoRefresh();
    co_return finish({});
}

Task<Result<void, SignInError>> AuthenticationService::acceptLegalAgreements() {
    if (!dependencies_.usesFederatedSignIn) {
        // The older mode's waiting sessions come only from its hosted backend client, which
        // this program does not have; nothing can be waiting.
        co_return fail(authError(AuthError::legalAgreementRequired()));
    }
    if (!pendingSession_) co_return fail(authError(AuthError::legalAgreementRequired()));
    // A copy, since the member may change while the request is under way.
    const auto pending = *pendingSession_;
    auto reply = co_await sendLegalRequest("accept", pending);
    if (!reply) co_return fail(std::move(reply.error()));
    const auto terms = reply->find("terms_of_use_required");
    const auto privacy = reply->find("privacy_policy_required");
    // Stricter than the status check: both members must be present and be the JSON boolean false.
    // A 0, which booleanMember reads as false, does not count as recorded here.
    const bool recorded = terms != reply->end() && terms->is_boolean() && !terms->get<bool>() &&
                          privacy != reply->end() && privacy->is_boolean() && !privacy->get<bool>();
    if (!recorded) co_return fail(authError(AuthError::legalAgreementRecordingFailed()));
    // Adopted before the waiting state is cleared: if the save fails, the session is still waiting
    // and the person can accept again.
    if (auto adopted = adoptSession(pending); !adopted) {
        co_return fail(SignInError(PassedOnError{adopted.error().description()}));
    }
    startAutoRefresh();
    pendingSession_.reset();
    pendingRequirements_.reset();
    publish();
    co_return Result<void, SignInError>();
}

// Each path ends in an error, and the mode and the configuration choose which: the federated mode
// points to the provider sign-in, a placeholder key reports a missing configuration, and the rest
// becomes invalidCredentials. The arguments are not used, hence unnamed.
Task<Result<void, SignInError>> AuthenticationService::signInWithEmail(std::string, std::string) {
    if (dependencies_.usesFederatedSignIn) {
        co_return fail(authError(AuthError::missingConfiguration(std::string(kUseProviderText))));
    }
    if (platform::AppEnvironment::isPlaceholder(dependencies_.anonKey)) {
        co_return fail(authError(AuthError::missingConfiguration(std::string(kBackendNotConfiguredText))));
    }
    // No hosted backend client: the sign-in fails as the older path says for a missing one.
    consoleLine("\u274c Sign in error: " + std::string(kLegacyDisabledText));
    co_return fail(authError(AuthError::invalidCredentials()));
}

// Makes the same checks in the same order as signInWithEmail, but its last path reports the
// missing configuration instead of invalid credentials.
Task<Result<void, SignInError>> AuthenticationService::signInWithIDToken(GoogleAuthTokens) {
    if (dependencies_.usesFederatedSignIn) {
        co_return fail(authError(AuthError::missingConfiguration(std::string(kUseFederatedProviderText))));
    }
    if (platform::AppEnvironment::isPlaceholder(dependencies_.anonKey)) {
        co_return fail(authError(AuthError::missingConfiguration(std::string(kBackendNotConfiguredText))));
    }
    co_return fail(authError(AuthError::missingConfiguration(std::string(kLegacyDisabledText))));
}

void AuthenticationService::trackSignOut() {
    auto& analytics = platform::Analytics::shared();
    // Tracked before the reset, so that the event still goes out with the client's state of the
    // signed-in person.
    analytics.track(platform::AnalyticsEvent::signOutCompleted, "settings");
    analytics.client()->reset();
}

Task<Result<void, SignInError>> AuthenticationService::signOut() {
    isLoading_ = true;
    publish();
    // Copied before clearStoredSession empties both members. A stored session is preferred over a
    // waiting one; with neither, nothing is revoked.
    const auto toRevoke = storedSession_ ? storedSession_ : pendingSession_;
    clearStoredSession();
    // clearStoredSession leaves the loop running, so it is stopped separately.
    loopTask_.cancel();
    loopTask_ = {};
    trackSignOut();
    if (!dependencies_.usesFederatedSignIn) {
        // The older mode has nothing to send a revoke with. The local sign-out is already complete
        // at this point, and only the remote part is reported as failed.
        const auto error = AuthError::missingConfiguration(std::string(kLegacyDisabledText));
        consoleLine("\u26a0\ufe0f Remote sign out failed after local teardown: " + error.description());
        platform::Analytics::shared().track(platform::AnalyticsEvent::signOutFailed, "settings",
                                            {{"error_category", std::string("network")}});
        isLoading_ = false;
        publish();
        co_return fail(authError(AuthError::networkError(error.description())));
    }
    // Starts out as success, which stands when there is no session to revoke.
    Result<void, SignInError> result;
    if (toRevoke) result = co_await dependencies_.cognito->revoke(*toRevoke);
    isLoading_ = false;
    publish();
    co_return result;
}

std::shared_ptr<RemoteAccountDeletionService> AuthenticationService::accountDeletionService() {
    RemoteAccountDeletionService::Settings settings;
    // The returned service is shared and may outlive this object, so the provider carries a
    // lifetime watch and answers notAuthenticated once the object is gone. Until then each call
    // fetches a token anew, refreshed if it is about to expire.
    settings.tokenProvider = [this, alive = lifetime_.watch()]() -> Task<Result<std::string, SignInError>> {
        if (!alive()) co_return fail(authError(AuthError::notAuthenticated()));
        if (dependencies_.usesFederatedSignIn) co_return co_await validAccessToken();
        co_return co_await legacyAccessToken();
    };
    settings.transport = dependencies_.transport;
    settings.gatewayOrigin = dependencies_.gatewayOrigin;
    settings.anonKey = dependencies_.anonKey;
    // Base address and backend kind are chosen together: the gateway for the federated mode, the
    // hosted backend's functions path for the older one.
    if (dependencies_.usesFederatedSignIn) {
        settings.baseURL = dependencies_.gatewayOrigin;
        settings.backend = RemoteAccountDeletionService::Backend::cognito;
    } else {
        settings.baseURL = dependencies_.backendOrigin + "/functions/v1";
        settings.backend = RemoteAccountDeletionService::Backend::legacySupabase;
    }
    return std::make_shared<RemoteAccountDeletionService>(std::move(settings));
}

// A failed deletion returns before anything is cleared, so the person stays signed in and can try
// again. The shared pointer is held by value, which keeps the deletion service alive during the
// wait.
Task<Result<void, AccountDeletionError>> AuthenticationService::eraseAccount(
    std::shared_ptr<AccountDeleting> deletion) {
    isLoading_ = true;
    publish();
    auto deleted = co_await deletion->deleteAccount();
    if (!deleted) {
        isLoading_ = false;
        publish();
        co_return fail(std::move(deleted.error()));
    }
    clearStoredSession();
    loopTask_.cancel();
    loopTask_ = {};
    trackSignOut();
    consoleLine("\u2705 Account erased and signed out");
    isLoading_ = false;
    publish();
    co_return Result<void, AccountDeletionError>();
}

Task<Result<std::string, SignInError>> AuthenticationService::validAccessToken() {
    // A session of another issuer is treated like none, so its token is not handed out.
    if (!dependencies_.usesFederatedSignIn || !storedSession_ || storedSession_->issuer != dependencies_.issuer) {
        co_return fail(authError(AuthError::notAuthenticated()));
    }
    // With more than 300 seconds left, the stored token is returned without a request. Otherwise
    // the caller waits for the refresh, and a failed refresh is an error even if the old token
    // still has a few minutes.
    if (!expiresSoon(*storedSession_)) co_return storedSession_->accessToken;
    auto refreshed = co_await refreshFederatedSession();
    if (!refreshed) co_return fail(std::move(refreshed.error()));
    co_return refreshed->accessToken;
}

// The older mode's counterpart of validAccessToken. It compares no issuer, because restoreSession
// skips sessions with an issuer in this mode.
Task<Result<std::string, SignInError>> AuthenticationService::legacyAccessToken() {
    if (dependencies_.usesFederatedSignIn) {
        co_return fail(authError(AuthError::missingConfiguration(std::string(kAwaitingMigrationText))));
    }
    if (!storedSession_) co_return fail(authError(AuthError::notAuthenticated()));
    if (!expiresSoon(*storedSession_)) co_return storedSession_->accessToken;
    auto refreshed = co_await refreshSession();
    if (!refreshed) co_return fail(std::move(refreshed.error()));
    co_return refreshed->accessToken;
}

// The entry for the loop and legacyAccessToken. The federated mode goes on to the shared refresh;
// the older mode reports refreshFailed and leaves the stored session as it is.
Task<Result<AuthSession, SignInError>> AuthenticationService::refreshSession() {
    if (dependencies_.usesFederatedSignIn) co_return co_await refreshFederatedSession();
    if (!storedSession_) co_return fail(authError(AuthError::notAuthenticated()));
    consoleLine("\U0001f504 Refreshing access token...");
    // Without a hosted backend client the older refresh fails as the path says for a missing one.
    consoleLine("\u274c Token refresh failed: " + std::string(kLegacyDisabledText));
    co_return fail(authError(AuthError::refreshFailed()));
}

// Renews the session, checks the agreements and adopts the result. The flags and the task handle
// are left to settleFederatedRefresh, which wraps this call.
Task<Result<AuthSession, SignInError>> AuthenticationService::runFederatedRefresh(AuthSession session) {
    auto renewed = co_await dependencies_.cognito->refresh(std::move(session));
    if (!renewed) co_return fail(std::move(renewed.error()));
    // A sign-out during the request cancels this task. Stopping here keeps the legal check from
    // setting a session aside for someone who has just signed out.
    co_await checkCancellation();
    auto status = co_await legalAgreementStatus(*renewed);
    if (!status) co_return fail(std::move(status.error()));
    // Asked again after the second request: going on after a sign-out would save and publish the
    // very session it has cleared.
    co_await checkCancellation();
    if (auto adopted = adoptSession(*renewed); !adopted) {
        co_return fail(SignInError(PassedOnError{adopted.error().description()}));
    }
    co_return std::move(*renewed);
}

Task<Result<AuthSession, SignInError>> AuthenticationService::refreshFederatedSession() {
    // A handle whose task is done counts as none, so the next caller starts a new refresh instead
    // of reading an old result.
    if (refreshTask_.isValid() && !refreshTask_.isDone()) {
        // Join the refresh in flight; it maps its own outcome.
        auto joined = refreshTask_;
        co_return co_await outcomeOf(joined);
    }
    if (!storedSession_) co_return fail(authError(AuthError::notAuthenticated()));
    // The restore check is shown only while nobody is signed in; renewing the token of a signed-in
    // person leaves it off.
    isRestoringSession_ = !isAuthenticated_;
    publish();
    // The refresh settles the service's state itself: a caller that stops waiting (a cancelled
    // loop, a screen that went away) must not leave the task standing or the check shown.
    auto handle = spawn(*dependencies_.main, settleFederatedRefresh(*storedSession_, ++refreshRun_));
    // Kept in the member so that later callers can join and clearStoredSession can cancel. The
    // wait below uses the local handle, since the member may be emptied meanwhile.
    refreshTask_ = handle;
    co_return co_await outcomeOf(handle);
}

// Runs one refresh and brings the flags in line with its outcome. The run number shows whether it
// is still wanted: started as run 4, it is outdated once a sign-out has raised refreshRun_ to 5.
Task<Result<AuthSession, SignInError>> AuthenticationService::settleFederatedRefresh(AuthSession session,
                                                                                     std::uint64_t run) {
    const auto living = lifetime_.watch();
    std::optional<Result<AuthSession, SignInError>> outcome;
    try {
        auto refreshing = runFederatedRefresh(std::move(session));
        outcome.emplace(co_await std::move(refreshing));
    } catch (const CancelledError&) {
        // A sign-out cleared the session and this refresh with it.
    }
    // Asked before any member is touched, because the service may have been destroyed during the
    // wait.
    if (!living()) co_return fail(SignInError(PassedOnError{"The sign-in refresh was cancelled."}));
    // A sign-out or a newer refresh may have replaced this one; then it resets nothing of theirs.
    const bool current = run == refreshRun_;
    // Emptied before clearStoredSession can run below, whose cancel would otherwise reach the task
    // that is executing this code.
    if (current) refreshTask_ = {};
    isRestoringSession_ = false;
    if (!outcome) {
        publish();
        co_return fail(SignInError(PassedOnError{"The sign-in refresh was cancelled."}));
    }
    if (!*outcome) {
        const auto& error = outcome->error();
        // The provider no longer accepts the session, so the stored copy goes too, unless a newer
        // run has taken over. The caller gets the service's own sessionExpired in place of the
        // provider's error.
        if (isSessionExpired(error)) {
            if (current) clearStoredSession();
            publish();
            co_return fail(authError(AuthError::sessionExpired()));
        }
        // The session stays stored, but the person no longer counts as signed in until the
        // agreements are accepted. Other failures, such as a lost connection, change neither, so a
        // signed-in person stays signed in.
        if (isAuthError(error, AuthError::Kind::legalAgreementRequired)) {
            isAuthenticated_ = false;
            currentUser_.reset();
        }
    }
    publish();
    co_return std::move(*outcome);
}

Task<Result<AuthSession, SignInError>> AuthenticationService::outcomeOf(
    TaskHandle<Result<AuthSession, SignInError>> refresh) {
    std::optional<Result<AuthSession, SignInError>> outcome;
    try {
        // The wait can be cut short because the refresh was cancelled or because the asking task
        // was; both leave the outcome empty and are told apart below.
        outcome.emplace(co_await refresh.wait());
    } catch (const CancelledError&) {
    }
    if (outcome) co_return std::move(*outcome);
    co_await checkCancellation();  // the asking task itself was cancelled: it ends so
    // The refresh was cancelled (a sign-out cleared the session): nothing was adopted.
    co_return fail(SignInError(PassedOnError{"The sign-in refresh was cancelled."}));
}

void AuthenticationService::startAutoRefresh() {
    // The old loop is cancelled before its handle is overwritten, so that repeated calls do not
    // leave two loops running.
    loopTask_.cancel();
    loopTask_ = spawn(*dependencies_.main, refreshLoop());
}

Task<void> AuthenticationService::refreshLoop() {
    for (;;) {
        co_await checkCancellation();
        // Refreshes when the token expires soon or when a restored federated session is not
        // confirmed yet. A token with 320 seconds left is passed over; a minute later it has 260
        // left and is renewed, with time for further tries before it expires.
        if (storedSession_ &&
            (expiresSoon(*storedSession_) || (dependencies_.usesFederatedSignIn && !isAuthenticated_))) {
            consoleLine("\U0001f504 Auto-refresh triggered");
            (void)co_await refreshSession();
        }
        // Reached after a failed refresh too, so the next try comes with the next pass and not at
        // once.
        co_await dependencies_.clock->sleep(kRefreshLoopInterval);
    }
}

}  // namespace rizi::account
