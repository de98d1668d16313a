/*
 * Pairs a failure case with optional text and builds the sentence from the two on demand. Values
 * come from the named factories, since the constructor is private; cases with a fixed wording
 * store empty text, while the others take theirs from the caller. description() is the centre of
 * the class, because equality compares its result and not the stored fields.
 */
#pragma once

// The sign-in errors. Each carries the sentence the screens show; two errors are equal when
// their sentences are, whatever their cases.

#include <string>
#include <string_view>
#include <utility>

namespace rizi::account {

class AuthError final {
public:
    enum class Kind {
        googleSignInFailed,
        appleSignInFailed,
        missingConfiguration,
        networkError,
        unknownError,
        notAuthenticated,
        sessionExpired,
        invalidCredentials,
        googleSignInCancelled,
        refreshFailed,
        legalAgreementRequired,
        legalAgreementRecordingFailed,
    };

    // The text given to these first five factories is shown as it stands, except that networkError
    // gets a prefix in description().
    static AuthError googleSignInFailed(std::string text) { return {Kind::googleSignInFailed, std::move(text)}; }
    static AuthError appleSignInFailed(std::string text) { return {Kind::appleSignInFailed, std::move(text)}; }
    static AuthError missingConfiguration(std::string text) { return {Kind::missingConfiguration, std::move(text)}; }
    static AuthError networkError(std::string text) { return {Kind::networkError, std::move(text)}; }
    static AuthError unknownError(std::string text) { return {Kind::unknownError, std::move(text)}; }
    // From here on the factories take no text, so each of these cases needs its own sentence in
    // description().
    static AuthError notAuthenticated() { return {Kind::notAuthenticated, {}}; }
    static AuthError sessionExpired() { return {Kind::sessionExpired, {}}; }
    static AuthError invalidCredentials() { return {Kind::invalidCredentials, {}}; }
    static AuthError googleSignInCancelled() { return {Kind::googleSignInCancelled, {}}; }
    static AuthError refreshFailed() { return {Kind::refreshFailed, {}}; }
    static AuthError legalAgreementRequired() { return {Kind::legalAgreementRequired, {}}; }
    static AuthError legalAgreementRecordingFailed() { return {Kind::legalAgreementRecordingFailed, {}}; }

    // Branch on this when the case itself matters, since == can't tell apart two cases that read
    // the same.
    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::string description() const {
        switch (kind_) {
            case Kind::networkError:
                return "Network error: " + text_;
            case Kind::notAuthenticated:
                return "You are not authenticated. Please log in.";
            case Kind::sessionExpired:
                return "Your session has expired. Please log in again.";
            case Kind::invalidCredentials:
                return "Invalid email or password.";
            case Kind::googleSignInCancelled:
                return "Google Sign-In was cancelled.";
            case Kind::refreshFailed:
                return "Failed to refresh authentication session.";
            case Kind::legalAgreementRequired:
                return "Please review and agree to the Terms of Service and Privacy Policy before continuing.";
            case Kind::legalAgreementRecordingFailed:
                return "We couldn\u2019t record your agreement. Please try again.";
            // Covers the Google and Apple failures, missingConfiguration and unknownError, whose
            // text is already the whole sentence. A new case without its own branch also lands
            // here, and if its factory stores no text the sentence comes out empty.
            default:
                return text_;
        }
    }

    // For example, unknownError("Network error: offline") equals networkError("offline"), while
    // two networkError values with different texts differ.
    friend bool operator==(const AuthError& left, const AuthError& right) {
        return left.description() == right.description();
    }

private:
    // Must stay non-explicit: the factories return a braced pair, which needs an implicit
    // constructor.
    AuthError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// The fixed sentences the subsystem puts into its errors.
inline constexpr std::string_view kNotConfiguredText = "AWS sign-in is not configured yet.";
// The factories take std::string, and a string_view doesn't convert to that implicitly, so passing
// one of these constants needs an explicit std::string(...) around it.
inline constexpr std::string_view kAppleUnavailableText =
    "Apple sign-in is no longer available. Use Google to sign in.";
inline constexpr std::string_view kFederatedDisabledText = "AWS sign-in is not enabled.";
inline constexpr std::string_view kConsentUnavailableText =
    "AWS sign-in is being configured. The consent service is not available yet.";
inline constexpr std::string_view kUseProviderText = "Please continue with Google or Apple.";
inline constexpr std::string_view kUseFederatedProviderText = "Please use AWS sign-in with Google or Apple.";
inline constexpr std::string_view kLegacyDisabledText = "Legacy authentication is disabled. Please use AWS sign-in.";
inline constexpr std::string_view kBackendNotConfiguredText =
    "Supabase is not configured. Set AppEnvironment.supabaseAnonKey before signing in.";
inline constexpr std::string_view kAwaitingMigrationText = "This cloud feature is awaiting the AWS backend migration.";
inline constexpr std::string_view kNoSessionReturnedText = "No session returned from authentication";

}  // namespace rizi::account
