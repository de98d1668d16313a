/*
 * Maps a user and a session to JSON and back through one field table per type. Each table serves
 * both directions, so a key is written and read under the same name. The session functions work on
 * text, the user functions on a JSON node. Dates pass through AsISO8601, and a failed decode comes
 * out as nullopt, without its reason.
 */
#include "account/auth_session.hpp"

#include "base/json_fields.hpp"

namespace rizi::account {
namespace {

// Internet date-time text, not the notebook's seconds since 2001.
struct AsISO8601 {
    static json::Json encode(Date date) { return json::Json(iso8601(date)); }
    static Date decode(const json::Json& node, json::DecodeContext& context) {
        const auto date = parseISO8601(json::Codec<std::string>::decode(node, context));
        // The dereference below needs a value, so this step relies on fail not returning.
        if (!date) context.fail("expected an internet date-time");
        return *date;
    }
};

// A user without an id, an email or a created_at is refused as a whole; the two optional members
// may be missing.
constexpr auto kUserFields = json::fields<User>(json::required("id", &User::id), json::required("email", &User::email),
                                                json::required<AsISO8601>("created_at", &User::createdAt),
                                                json::optional("display_name", &User::displayName),
                                                json::optional("auth_provider", &User::authProvider));

constexpr auto kSessionFields = json::fields<AuthSession>(
    json::required("access_token", &AuthSession::accessToken),
    json::required("refresh_token", &AuthSession::refreshToken),
    json::required<AsISO8601>("expires_at", &AuthSession::expiresAt), json::required("user", &AuthSession::user),
    json::optional("issuer", &AuthSession::issuer), json::optional("nativeApple", &AuthSession::nativeApple));

}  // namespace
}  // namespace rizi::account

namespace rizi::json {

// Stands before the session's codec, because the nested "user" member is coded through it and a
// specialization must be declared before its first use.
template <>
struct Codec<account::User> {
    static Json encode(const account::User& user) { return account::kUserFields.encode(user); }
    static account::User decode(const Json& node, DecodeContext& context) {
        return account::kUserFields.decode(node, context);
    }
};

template <>
struct Codec<account::AuthSession> {
    static Json encode(const account::AuthSession& session) { return account::kSessionFields.encode(session); }
    static account::AuthSession decode(const Json& node, DecodeContext& context) {
        return account::kSessionFields.decode(node, context);
    }
};

}  // namespace rizi::json

namespace rizi::account {

json::Json encodeUser(const User& user) {
    return json::Codec<User>::encode(user);
}

std::optional<User> decodeUser(const json::Json& node) {
    auto user = json::decode<User>(node);
    if (!user) return std::nullopt;
    return std::move(user).value();
}

std::string encodeSession(const AuthSession& session) {
    return json::Codec<AuthSession>::encode(session).dump();
}

// Text that is not JSON and JSON that lacks, say, "expires_at" both end in nullopt.
std::optional<AuthSession> decodeSession(std::string_view text) {
    auto session = json::decodeText<AuthSession>(text);
    if (!session) return std::nullopt;
    return std::move(session).value();
}

}  // namespace rizi::account
