#include "account/auth_session.hpp"

namespace rizi::account {
namespace {

// A required text member; none when missing or not text.
std::optional<std::string> requiredText(const json::Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// An optional member: absent when missing or null; a value of another type fails the read.
template <class T>
bool optionalMember(const json::Json& object, const char* key, std::optional<T>& value) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if constexpr (std::is_same_v<T, bool>) {
        if (!found->is_boolean()) return false;
    } else {
        if (!found->is_string()) return false;
    }
    value = found->get<T>();
    return true;
}

std::optional<Date> requiredDate(const json::Json& object, const char* key) {
    const auto text = requiredText(object, key);
    return text ? parseISO8601(*text) : std::nullopt;
}

}  // namespace

json::Json encodeUser(const User& user) {
    json::Json object = {{"id", user.id}, {"email", user.email}, {"created_at", iso8601(user.createdAt)}};
    if (user.displayName) object["display_name"] = *user.displayName;
    if (user.authProvider) object["auth_provider"] = *user.authProvider;
    return object;
}

std::optional<User> decodeUser(const json::Json& node) {
    if (!node.is_object()) return std::nullopt;
    User user;
    auto id = requiredText(node, "id");
    auto email = requiredText(node, "email");
    const auto createdAt = requiredDate(node, "created_at");
    if (!id || !email || !createdAt) return std::nullopt;
    user.id = std::move(*id);
    user.email = std::move(*email);
    user.createdAt = *createdAt;
    if (!optionalMember(node, "display_name", user.displayName) ||
        !optionalMember(node, "auth_provider", user.authProvider)) {
        return std::nullopt;
    }
    return user;
}

std::string encodeSession(const AuthSession& session) {
    json::Json object = {{"access_token", session.accessToken},
                         {"refresh_token", session.refreshToken},
                         {"expires_at", iso8601(session.expiresAt)},
                         {"user", encodeUser(session.user)}};
    if (session.issuer) object["issuer"] = *session.issuer;
    if (session.nativeApple) object["nativeApple"] = *session.nativeApple;
    return object.dump();
}

std::optional<AuthSession> decodeSession(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& node = *parsed;
    AuthSession session;
    auto access = requiredText(node, "access_token");
    auto refresh = requiredText(node, "refresh_token");
    const auto expiresAt = requiredDate(node, "expires_at");
    const auto user = node.contains("user") ? decodeUser(node["user"]) : std::nullopt;
    if (!access || !refresh || !expiresAt || !user) return std::nullopt;
    session.accessToken = std::move(*access);
    session.refreshToken = std::move(*refresh);
    session.expiresAt = *expiresAt;
    session.user = *user;
    if (!optionalMember(node, "issuer", session.issuer) || !optionalMember(node, "nativeApple", session.nativeApple)) {
        return std::nullopt;
    }
    return session;
}

}  // namespace rizi::account
