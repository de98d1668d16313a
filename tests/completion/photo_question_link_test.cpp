/*
 * These cases check that the link built from a completion client carries that client's token
 * source and transport unchanged, and turns vault transport failures into plain HTTP errors. Each
 * case gives a fake transport one fixed answer, builds the link, then runs one transfer and one
 * token request on a manual executor until both are done.
 */
#include "completion/photo_question_link.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/executor.hpp"
#include "base/task_handle.hpp"

namespace rizi::completion {
namespace {

using Answer = Result<http::Response, vault::ClinicalTransportError>;

Task<Result<std::string, std::string>> aToken() {
    co_return std::string("token-1");
}

TEST(PhotoQuestionLinkTest, TheClientsTokenAndTransportAsTheServiceTakesThem) {
    const struct {
        const char* name;
        Answer answer;
        std::optional<http::ErrorKind> kind;  // none: the response itself
    } cases[] = {
        {"an answer", http::Response{.status = 200, .body = "{}"}, std::nullopt},
        {"a locked notebook", fail(vault::ClinicalTransportError(sealing::VaultError::locked)),
         http::ErrorKind::transfer},
        {"a stopped transfer", fail(vault::ClinicalTransportError(http::Error{http::ErrorKind::cancelled, "stopped"})),
         http::ErrorKind::cancelled},
    };
    for (const auto& [name, answer, kind] : cases) {
        SCOPED_TRACE(name);
        ManualExecutor main;
        CompletionAPIClient client;
        client.tokenProvider = aToken;
        std::string sentTo;
        // The closure keeps its own copy of the answer, while the address it was sent to is
        // written back into the test's local variable by reference.
        client.transport = [&, answer = answer](http::Request request) -> Task<Answer> {
            sentTo = request.url;
            co_return answer;
        };
        const auto link = photoQuestionLink(client);

        auto exchange = spawn(main, link.transport(http::Request{.url = "https://photos.rizi.test/a"}));
        auto token = spawn(main, link.tokenProvider());
        main.runUntilIdle();
        EXPECT_EQ(sentTo, "https://photos.rizi.test/a");
        ASSERT_TRUE(token.value());
        EXPECT_EQ(*token.value(), "token-1");
        const auto& result = exchange.value();
        if (!kind) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 200);
        } else {
            // A locked vault has no HTTP error kind of its own and arrives as a transfer failure,
            // while a cancelled transfer stays cancelled. Both keep the vault's wording as the
            // message.
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, *kind);
            EXPECT_EQ(result.error().message, vault::description(answer.error()));
        }
    }
}

}  // namespace
}  // namespace rizi::completion
