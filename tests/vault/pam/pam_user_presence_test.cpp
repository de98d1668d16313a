// Runs with PAM wrapped (LD_PRELOAD of pam_wrapper): the service file and its password database
// are the test's own, so real PAM code checks a scripted password.
#include "vault/pam_user_presence.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace rizi::vault {
namespace {

class ScriptedPrompt final : public PasswordPrompt {
public:
    std::optional<SecureBytes> askPassword(std::string_view reason) override {
        reasons.emplace_back(reason);
        if (answers.empty()) return std::nullopt;
        auto next = std::move(answers.front());
        answers.pop_front();
        if (!next) return std::nullopt;
        return SecureBytes(std::span(reinterpret_cast<const std::uint8_t*>(next->data()), next->size()));
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> reasons;
};

TEST(PamUserPresenceTest, TheRightPasswordConfirmsAWrongOneFailsAndCancelIsCancel) {
    ScriptedPrompt prompt;
    PamUserPresence presence(prompt, "rizi-divirur-test", "clinician");
    prompt.answers = {"correct horse", "wrong", std::nullopt};
    EXPECT_EQ(presence.confirm("Unlock your encrypted Rizi Divirur data"), PresenceResult::confirmed);
    EXPECT_EQ(presence.confirm("Unlock your encrypted Rizi Divirur data"), PresenceResult::failed);
    EXPECT_EQ(presence.confirm("Unlock your encrypted Rizi Divirur data"), PresenceResult::cancelled);
    EXPECT_EQ(prompt.reasons.front(), "Unlock your encrypted Rizi Divirur data");

    PamUserPresence stranger(prompt, "rizi-divirur-test", "someone-else");
    prompt.answers = {"correct horse"};
    EXPECT_EQ(stranger.confirm("x"), PresenceResult::failed) << "the password of another user does not count";
}

}  // namespace
}  // namespace rizi::vault
