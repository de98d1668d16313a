#pragma once

// One message of a conversation about a session, optionally quoting a highlighted excerpt of
// its transcript. Sessions keep these in their own persistent form; the JSON form here is the
// value's own (dates as seconds since 2001, like every record of the notebook).

#include <optional>
#include <string>
#include <string_view>

#include "base/date.hpp"
#include "base/json.hpp"
#include "base/uuid.hpp"

namespace rizi::model {

enum class SessionChatRole { user, assistant };

// "user", "assistant".
[[nodiscard]] std::string_view rawValue(SessionChatRole role);
[[nodiscard]] std::optional<SessionChatRole> sessionChatRoleFromRaw(std::string_view raw);

struct SessionChatMessage {
    Uuid id;
    SessionChatRole role = SessionChatRole::user;
    std::string text;
    std::optional<std::string> selectedExcerpt;
    std::optional<std::string> selectedExcerptColorHex;
    Date createdAt;

    friend bool operator==(const SessionChatMessage&, const SessionChatMessage&) = default;
};

}  // namespace rizi::model

namespace rizi::json {

// Any text but the two raw values fails the read.
template <>
struct Codec<model::SessionChatRole> {
    static Json encode(model::SessionChatRole role) { return Json(std::string(model::rawValue(role))); }
    static model::SessionChatRole decode(const Json& node, DecodeContext& context);
};

template <>
struct Codec<model::SessionChatMessage> {
    static Json encode(const model::SessionChatMessage& message);
    static model::SessionChatMessage decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
