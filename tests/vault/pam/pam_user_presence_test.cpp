// Runs with PAM wrapped (LD_PRELOAD of pam_wrapper): the service file and its password database
// are the test's own, so real PAM code checks a scripted password.
#include "vault/pam_user_presence.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "base/task_handle.hpp"

namespace rizi::vault {
namespace {

class ScriptedPrompt final : public PasswordPrompt {
public:
    Task<std::optional<SecureBytes>> askPassword(std::string reason) override {
        reasons.push_back(std::move(reason));
        if (answers.empty()) co_return std::nullopt;
        auto next = std::move(answers.front());
        answers.pop_front();
        if (!next) co_return std::nullopt;
        co_return SecureBytes(std::span(reinterpret_cast<const std::uint8_t*>(next->data()), next->size()));
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> reasons;
};

// Awaited on a main executor as the vault does; PAM itself runs on the background pool.
PresenceResult confirm(PamUserPresence& presence, std::string reason) {
    ManualExecutor main;
    auto confirming = spawn(main, presence.confirm(std::move(reason)));
    EXPECT_TRUE(main.runUntil([&] { return confirming.isDone(); }));
    return confirming.value();
}

TEST(PamUserPresenceTest, TheRightPasswordConfirmsAWrongOneFailsAndCancelIsCancel) {
    ScriptedPrompt prompt;
    PamUserPresence presence(prompt, "rizi-divirur-test", "clinician");
    prompt.answers = {"correct horse", "wrong", std::nullopt};
    EXPECT_EQ(confirm(presence, "Unlock your encrypted Rizi Divirur data"), PresenceResult::confirmed);
    EXPECT_EQ(confirm(presence, "Unlock your encrypted Rizi Divirur data"), PresenceResult::failed);
    EXPECT_EQ(confirm(presence, "Unlock your encrypted Rizi Divirur data"), PresenceResult::cancelled);
    EXPECT_EQ(prompt.reasons.front(), "Unlock your encrypted Rizi Divirur data");

    PamUserPresence stranger(prompt, "rizi-divirur-test", "someone-else");
    prompt.answers = {"correct horse"};
    EXPECT_EQ(confirm(stranger, "x"), PresenceResult::failed) << "the password of another user does not count";
}

}  // namespace
}  // namespace rizi::vault
