#pragma once

// Who is signed in and their session with the identity provider. The JSON form is the one kept
// in the keyring: snake-case keys (except "nativeApple"), dates as internet date-time text in
// UTC with whole seconds, optional members left out when absent; reading ignores unknown keys
// and treats a null optional as absent.

#include <optional>
#include <string>
#include <string_view>

#include "base/date.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace rizi::account {

struct User {
    std::string id;  // the provider's subject, exactly as received
    std::string email;
    Date createdAt;
    std::optional<std::string> displayName;
    std::optional<std::string> authProvider;

    bool operator==(const User&) const = default;
};

struct AuthSession {
    std::string accessToken;
    std::string refreshToken;
    Date expiresAt;
    User user;
    std::optional<std::string> issuer;
    std::optional<bool> nativeApple;

    bool operator==(const AuthSession&) const = default;
};

// What the direct Google sign-in returns; never stored.
struct GoogleAuthTokens {
    std::optional<std::string> rawNonce;
    std::string idToken;
    std::string accessToken;
    std::optional<std::string> displayName;
    std::optional<std::string> avatarURL;

    bool operator==(const GoogleAuthTokens&) const = default;
};

[[nodiscard]] json::Json encodeUser(const User& user);
[[nodiscard]] std::optional<User> decodeUser(const json::Json& node);
[[nodiscard]] std::string encodeSession(const AuthSession& session);
[[nodiscard]] std::optional<AuthSession> decodeSession(std::string_view text);

}  // namespace rizi::account
