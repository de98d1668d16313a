/*
 * Checks the JSON form of a chat message by decoding literal texts and encoding them again, and
 * checks that a role outside the two known ones is refused at its own path.
 */
#include "model/session_chat_message.hpp"

#include <gtest/gtest.h>

namespace rizi::model {
namespace {

TEST(SessionChatMessageTest, RoundTripsWithAndWithoutExcerpt) {
    // The number format of createdAt is compared as well: 794000000.5 keeps its fraction, and the
    // negative whole value has to come back as -12.0 and not as -12.
    const char* cases[] = {
        R"({"id":"C0000000-0000-4000-8000-000000000001","role":"assistant","text":"Hi","selectedExcerpt":"I slept",)"
        R"("selectedExcerptColorHex":"#FFD60A","createdAt":794000000.5})",
        // Without an excerpt neither excerpt key is written.
        R"({"id":"C0000000-0000-4000-8000-000000000001","role":"user","text":"Hi","createdAt":-12.0})",
    };
    for (const char* json : cases) {
        const auto message = json::decodeText<SessionChatMessage>(json);
        ASSERT_TRUE(message) << message.error().description();
        EXPECT_EQ(*json::encodeText(*message), json);
    }
}

TEST(SessionChatMessageTest, OnlyTheTwoRolesRead) {
    const auto system = json::decodeText<SessionChatMessage>(
        R"({"id":"C0000000-0000-4000-8000-000000000001","role":"system","text":"Hi","createdAt":0})");
    ASSERT_FALSE(system);
    EXPECT_EQ(system.error().path, "$.role");
    EXPECT_EQ(sessionChatRoleFromRaw("user"), SessionChatRole::user);
    EXPECT_EQ(sessionChatRoleFromRaw("assistant"), SessionChatRole::assistant);
    // Role names are matched by case, so "user" is found and "User" is not.
    EXPECT_FALSE(sessionChatRoleFromRaw("User"));
}

}  // namespace
}  // namespace rizi::model
