// Runs with PAM wrapped (LD_PRELOAD of pam_wrapper): the service files and their password
// database are the test's own, so real PAM code checks a scripted password. The services:
// "rizi-divirur-test" (pam_matrix alone), "rizi-divirur-warning" (a module that sends an error
// message first) and "rizi-divirur-limited" (a module that has reached its limit of attempts).
#include "vault/pam_user_presence.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "base/task_handle.hpp"

namespace rizi::vault {
namespace {

// Answers from a script, and keeps what the prompt was told.
class ScriptedPrompt final : public PasswordPrompt {
public:
    // One asking as the prompt hands it out. It writes its counts and refusals into the
    // ScriptedPrompt, because the test reads them after the asking has been destroyed; the prompt
    // must therefore outlive it.
    class Scripted final : public Asking {
    public:
        explicit Scripted(ScriptedPrompt& prompt) : prompt_(prompt) {}
        ~Scripted() override { ++prompt_.closed; }
        Task<std::optional<SecureBytes>> nextPassword() override {
            // Counted before the script is looked at, so a question that ends in a cancel counts
            // too: a wrong answer and then a cancel make two.
            ++prompt_.asked;
            // A script that has run out answers as a cancel, so one question too many ends the
            // asking instead of waiting for ever.
            if (prompt_.answers.empty()) co_return std::nullopt;
            auto next = std::move(prompt_.answers.front());
            prompt_.answers.pop_front();
            if (!next) co_return std::nullopt;
            co_return SecureBytes(std::span(reinterpret_cast<const std::uint8_t*>(next->data()), next->size()));
        }
        void refuse(std::string message) override { prompt_.refusals.push_back(std::move(message)); }

    private:
        ScriptedPrompt& prompt_;
    };

    std::unique_ptr<Asking> open(PasswordQuestion question) override {
        questions.push_back(std::move(question));
        return std::make_unique<Scripted>(*this);
    }

    // An entry without a value stands for the person cancelling at that question.
    std::deque<std::optional<std::string>> answers;
    std::vector<PasswordQuestion> questions;
    std::vector<std::string> refusals;
    int asked = 0;
    int closed = 0;
};

// Awaited on a main executor as the vault does; PAM itself runs on the background pool.
PresenceResult confirm(PamUserPresence& presence, PresenceReason reason) {
    // A new executor for each call. It is run until the result has come back from the background
    // pool, and the value is read after that.
    ManualExecutor main;
    auto confirming = spawn(main, presence.confirm(reason));
    EXPECT_TRUE(main.runUntil([&] { return confirming.isDone(); }));
    return confirming.value();
}

const std::string kRight = "correct horse";
const std::string kAuthenticationFailure = "Authentication failure";  // PAM's own words for PAM_AUTH_ERR

TEST(PamUserPresenceTest, OnePromptTakesAttemptsUntilPamConfirmsTheCountIsUpOrThePersonCancels) {
    // Fields left out of a row keep their defaults, so a row names a service or a user only when
    // that is what it varies.
    struct Case {
        const char* name;
        std::string service = "rizi-divirur-test";
        std::string user = "clinician";
        std::deque<std::optional<std::string>> answers;
        PresenceResult result;
        int asked;
        std::vector<std::string> refusals;  // none given: only their number is checked
        // Taken from the list declared just above unless a row sets it, so the order of these two
        // fields matters. A row with one expected refusal gets 1; the last row lists no words and
        // sets 2.
        std::size_t refusalCount = refusals.size();
    };
    // The last failure is not sent as a refusal: three wrong passwords make three questions but
    // two refusals. The spare right answer behind them would turn the result to confirmed if a
    // fourth question were asked. The module's limit likewise ends after one question although
    // another answer is waiting.
    const std::vector<Case> cases = {
        {.name = "right at once", .answers = {kRight}, .result = PresenceResult::confirmed, .asked = 1},
        {.name = "wrong, then right",
         .answers = {"wrong", kRight},
         .result = PresenceResult::confirmed,
         .asked = 2,
         .refusals = {kAuthenticationFailure}},
        {.name = "three wrong",
         .answers = {"wrong", "wrong again", "still wrong", kRight},
         .result = PresenceResult::failed,
         .asked = 3,
         .refusals = {kAuthenticationFailure, kAuthenticationFailure}},
        {.name = "wrong, then cancelled",
         .answers = {"wrong", std::nullopt},
         .result = PresenceResult::cancelled,
         .asked = 2,
         .refusals = {kAuthenticationFailure}},
        {.name = "cancelled at once", .answers = {std::nullopt}, .result = PresenceResult::cancelled, .asked = 1},
        {.name = "a module's own words",
         .service = "rizi-divirur-warning",
         .answers = {"wrong", kRight},
         .result = PresenceResult::confirmed,
         .asked = 2,
         .refusals = {"Sorry, that did not work."}},
        {.name = "a module's limit",
         .service = "rizi-divirur-limited",
         .answers = {kRight, kRight},
         .result = PresenceResult::failed,
         .asked = 1},
        {.name = "the password of another user",
         .user = "someone-else",
         .answers = {kRight, kRight, kRight},
         .result = PresenceResult::failed,
         .asked = 3,
         .refusalCount = 2},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedPrompt prompt;
        prompt.answers = testCase.answers;
        PamUserPresence presence(prompt, testCase.service, testCase.user);
        EXPECT_EQ(confirm(presence, PresenceReason::creating), testCase.result);
        EXPECT_EQ(prompt.asked, testCase.asked);
        EXPECT_EQ(prompt.refusals.size(), testCase.refusalCount);
        // An empty list means either no refusals or words left open; the count above has already
        // told these apart.
        if (!testCase.refusals.empty()) {
            EXPECT_EQ(prompt.refusals, testCase.refusals);
        }
        for (const auto& refusal : prompt.refusals) EXPECT_FALSE(refusal.empty()) << "PAM always has words";
        ASSERT_EQ(prompt.questions.size(), 1u) << "one prompt for every attempt";
        EXPECT_EQ(prompt.questions[0].reason, PresenceReason::creating);
        EXPECT_EQ(prompt.questions[0].account, testCase.user) << "no passwd entry: the login name";
        // The presence object is still alive here, so the asking was released within confirm and
        // not by its destructor.
        EXPECT_EQ(prompt.closed, 1) << "the prompt is taken down once it is over";
    }
}

TEST(PamUserPresenceTest, TheAccountSentenceNamesThePersonAsThisComputerDoes) {
    EXPECT_EQ(accountSentence("Dana Reyes"), "Enter the password of Dana Reyes on this computer.");
    // An unknown login name comes back unchanged instead of as an empty name.
    EXPECT_EQ(PamUserPresence::displayName("no-such-user-here"), "no-such-user-here");
}

}  // namespace
}  // namespace rizi::vault
