/*
 * Maps chat roles to their raw texts and chat messages to JSON. One role table serves rawValue,
 * sessionChatRoleFromRaw and the role Codec, so the three agree on the texts; the message Codec
 * works from its own field table.
 */
#include "model/session_chat_message.hpp"

#include "base/json_fields.hpp"

namespace rizi::model {
namespace {

constexpr auto kRoles = enumTable<SessionChatRole>({
    {SessionChatRole::user, "user"},
    {SessionChatRole::assistant, "assistant"},
});

}  // namespace

std::string_view rawValue(SessionChatRole role) {
    return kRoles.toRaw(role);
}

std::optional<SessionChatRole> sessionChatRoleFromRaw(std::string_view raw) {
    return kRoles.fromRaw(raw);
}

}  // namespace rizi::model

namespace rizi::json {

using model::SessionChatMessage;
using model::SessionChatRole;

namespace {

// Unlike the analysis items, a message has to bring its own identifier; only the excerpt and its
// colour may be missing.
constexpr auto kMessageFields = fields<SessionChatMessage>(
    required("id", &SessionChatMessage::id), required("role", &SessionChatMessage::role),
    required("text", &SessionChatMessage::text), optional("selectedExcerpt", &SessionChatMessage::selectedExcerpt),
    optional("selectedExcerptColorHex", &SessionChatMessage::selectedExcerptColorHex),
    required("createdAt", &SessionChatMessage::createdAt));

}  // namespace

// Shares kRoles with rawValue, which the encoder in the header uses, so each written role reads
// back.
SessionChatRole Codec<SessionChatRole>::decode(const Json& node, DecodeContext& context) {
    return decodeEnum(model::kRoles, node, context, "unknown chat role");
}

Json Codec<SessionChatMessage>::encode(const SessionChatMessage& message) {
    return kMessageFields.encode(message);
}

SessionChatMessage Codec<SessionChatMessage>::decode(const Json& node, DecodeContext& context) {
    return kMessageFields.decode(node, context);
}

}  // namespace rizi::json
