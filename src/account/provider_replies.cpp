/*
 * Turns the identity provider's reply bodies into checked values, without sending requests or
 * keeping state. The small readers answer with nothing when a member is absent or of the wrong
 * type, and the larger functions build on them, so a malformed reply yields no user or a failed
 * match. The current time is passed in by the caller, which decides both token expiry and a user's
 * creation date.
 */
#include "account/provider_replies.hpp"

#include <algorithm>
#include <map>

#include "base/encoding.hpp"
#include "base/uuid.hpp"

namespace rizi::account::replies {
namespace {

bool isUuid(const std::string& text) {
    return Uuid::parse(text).has_value();
}

}  // namespace

std::optional<json::Json> objectIn(const std::string& body) {
    auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    // Moves the document out of the parse result instead of copying it.
    return std::move(*parsed);
}

// Absent and wrongly typed members look the same to the caller; an empty text is still returned.
std::optional<std::string> textMember(const json::Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> nonEmptyText(const json::Json& object, const char* key) {
    auto text = textMember(object, key);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// A number written as text, such as "3600", is refused, as are zero and negative values.
std::optional<double> positiveNumber(const json::Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!(value > 0)) return std::nullopt;
    return value;
}

bool idTokenMatches(const std::string& idToken, const CognitoConfiguration& configuration, const std::string& nonce,
                    Date now) {
    const auto first = idToken.find('.');
    // The test for a missing first dot is needed: `npos` + 1 wraps to 0 and would search from the
    // start again.
    const auto second = first == std::string::npos ? std::string::npos : idToken.find('.', first + 1);
    if (second == std::string::npos) return false;
    // The payload is the part between the two dots: in "a.b.c" they are at 1 and 3, so one
    // character is taken from position 2.
    const auto payload = encoding::base64UrlDecode(std::string_view(idToken).substr(first + 1, second - first - 1));
    if (!payload) return false;
    const auto claims = objectIn(std::string(payload->begin(), payload->end()));
    if (!claims) return false;
    const auto audience = claims->find("aud");
    // JWT allows the audience to be one text or a list; in a list, one entry equal to our client
    // is enough.
    const bool audienceMatches =
        audience != claims->end() &&
        ((audience->is_string() && audience->get<std::string>() == configuration.clientID) ||
         (audience->is_array() && std::any_of(audience->begin(), audience->end(), [&](const json::Json& entry) {
              return entry.is_string() && entry.get<std::string>() == configuration.clientID;
          })));
    const auto expiry = claims->find("exp");
    // An absent issuer or nonce is an empty optional, which never equals a string, not even an
    // empty one. Expiry is in Unix seconds and must lie strictly after `now`, with no leeway.
    return audienceMatches && textMember(*claims, "iss") == configuration.issuer &&
           textMember(*claims, "nonce") == nonce && expiry != claims->end() && expiry->is_number() &&
           expiry->get<double>() > now.unixSeconds();
}

// Only the subject is required. A missing email becomes an empty text, while a missing name stays
// absent.
std::optional<User> userFromUserInfo(const json::Json& object, Date now, std::optional<std::string> provider) {
    const auto subject = textMember(object, "sub");
    if (!subject || !isUuid(*subject)) return std::nullopt;
    return User{.id = *subject,
                .email = textMember(object, "email").value_or(""),
                .createdAt = now,
                .displayName = textMember(object, "name"),
                .authProvider = std::move(provider)};
}

std::optional<User> userFromServiceReply(const json::Json& reply, Date now) {
    std::map<std::string, std::string> attributes;
    const auto list = reply.find("UserAttributes");
    // One entry that is not an object, or has a member that is not text, discards the whole list;
    // no "sub" is then found and no user is returned. An empty list passes here but ends the same
    // way.
    const bool wellFormed =
        list != reply.end() && list->is_array() && std::all_of(list->begin(), list->end(), [](const json::Json& entry) {
            return entry.is_object() &&
                   std::all_of(entry.begin(), entry.end(), [](const json::Json& member) { return member.is_string(); });
        });
    if (wellFormed) {
        for (const auto& entry : *list) {
            const auto name = textMember(entry, "Name");
            const auto value = textMember(entry, "Value");
            // When a name occurs twice, the later value wins.
            if (name && value) attributes[*name] = *value;
        }
    }
    const auto subject = attributes.find("sub");
    if (subject == attributes.end() || !isUuid(subject->second)) return std::nullopt;
    const auto email = attributes.find("email");
    const auto name = attributes.find("name");
    // The reply is not asked for the provider: users read this way are marked "apple", whatever
    // their attributes say.
    return User{.id = subject->second,
                .email = email == attributes.end() ? std::string() : email->second,
                .createdAt = now,
                .displayName = name == attributes.end() ? std::nullopt : std::optional(name->second),
                .authProvider = "apple"};
}

}  // namespace rizi::account::replies
