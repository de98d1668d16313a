#include "model/session_chat_message.hpp"

namespace rizi::completion {

std::string_view rawValue(SessionChatRole role) {
    switch (role) {
        case SessionChatRole::user:
            return "user";
        case SessionChatRole::assistant:
            return "assistant";
    }
    RIZI_EXPECTS(false);
    return {};
}

std::optional<SessionChatRole> sessionChatRoleFromRaw(std::string_view raw) {
    for (auto role : {SessionChatRole::user, SessionChatRole::assistant}) {
        if (rawValue(role) == raw) {
            return role;
        }
    }
    return std::nullopt;
}

}  // namespace rizi::completion

namespace rizi::json {

using completion::SessionChatMessage;
using completion::SessionChatRole;

SessionChatRole Codec<SessionChatRole>::decode(const Json& node, DecodeContext& context) {
    const auto role = completion::sessionChatRoleFromRaw(Codec<std::string>::decode(node, context));
    if (!role) {
        context.fail("unknown chat role");
    }
    return *role;
}

Json Codec<SessionChatMessage>::encode(const SessionChatMessage& message) {
    return ObjectWriter()
        .write("id", message.id)
        .write("role", message.role)
        .write("text", message.text)
        .writeIfPresent("selectedExcerpt", message.selectedExcerpt)
        .writeIfPresent("selectedExcerptColorHex", message.selectedExcerptColorHex)
        .write("createdAt", message.createdAt)
        .finish();
}

SessionChatMessage Codec<SessionChatMessage>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    SessionChatMessage message;
    message.id = reader.required<Uuid>("id");
    message.role = reader.required<SessionChatRole>("role");
    message.text = reader.required<std::string>("text");
    message.selectedExcerpt = reader.optional<std::string>("selectedExcerpt");
    message.selectedExcerptColorHex = reader.optional<std::string>("selectedExcerptColorHex");
    message.createdAt = reader.required<Date>("createdAt");
    return message;
}

}  // namespace rizi::json
