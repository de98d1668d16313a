#pragma once

// The identity provider's replies as the sign-in reads them, kept apart from the requests that
// fetch them (the fuzz targets read them too): members of a reply object, the ID token's
// claims, and the user from userInfo or from the service interface's GetUser.

#include <optional>
#include <string>

#include "account/auth_session.hpp"
#include "account/cognito_configuration.hpp"
#include "base/date.hpp"
#include "base/json.hpp"

namespace rizi::account::replies {

// The body as a JSON object; nothing when it is not one.
[[nodiscard]] std::optional<json::Json> objectIn(const std::string& body);

// A member that is text (nonEmptyText: and not empty), or a number above zero.
[[nodiscard]] std::optional<std::string> textMember(const json::Json& object, const char* key);
[[nodiscard]] std::optional<std::string> nonEmptyText(const json::Json& object, const char* key);
[[nodiscard]] std::optional<double> positiveNumber(const json::Json& object, const char* key);

// The ID token's claims must name this sign-in: our nonce, the configured issuer and client,
// and a time that has not passed. Its signature is not checked: it came straight from the
// token endpoint over verified TLS.
[[nodiscard]] bool idTokenMatches(const std::string& idToken, const CognitoConfiguration& configuration,
                                  const std::string& nonce, Date now);

// The user of a userInfo reply (its subject must be a UUID), made at `now`.
[[nodiscard]] std::optional<User> userFromUserInfo(const json::Json& object, Date now,
                                                   std::optional<std::string> provider);
// The user of a GetUser reply from its attribute list (its "sub" must be a UUID), made at `now`.
[[nodiscard]] std::optional<User> userFromServiceReply(const json::Json& reply, Date now);

}  // namespace rizi::account::replies
