/*
 * Drives the gateway against scripted HTTP answers and checks both directions: the headers that
 * leave and the errors that answers turn into. The gateway gets two callbacks from the fixture,
 * one for the account the vault is bound to and one for a token, and tests change the fields these
 * read to play a sign-out or a failed token. The fake's log then shows what was sent, or that
 * nothing was.
 */
#include "backup/backup_service_gateway.hpp"

#include <gtest/gtest.h>

#include "account/cognito_configuration.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "service_identifiers.hpp"
#include "support/fake_services.hpp"

namespace rizi::backup {
namespace {

using testing::kUpload;

// The gateway against the fake on loopback: answers are scripted, the fake logs what arrived.
class BackupServiceGatewayTest : public ::testing::Test {
protected:
    // The executor moves only when driven, so the task is run here until it has a result.
    template <class T>
    T finish(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    // Sends without a body. The account stays fixed, so a test creates a mismatch by changing
    // `bound`.
    BackupResult<std::string> send(std::string method, std::string path, std::optional<std::string> device) {
        return finish(gateway.sendRequest(std::move(method), std::move(path), std::nullopt, std::move(device),
                                          testing::kServiceAccount));
    }

    rizi::testing::FakeServices fake;
    ManualExecutor main;
    // The account the gateway is told the vault belongs to; empty means signed out.
    std::optional<std::string> bound = testing::kServiceAccount;
    // Makes the account disappear while the token is being fetched, after the gateway's first look
    // at it.
    bool signOutWhileAsked = false;
    std::optional<std::string> tokenFailure;
    int tokensAsked = 0;
    std::string askedFor;
    BackupServiceGateway gateway{{.baseURL = account::accountGatewayOrigin(), .clientOptions = fake.clientOptions()},
                                 [this] { return bound; },
                                 [this](std::string account) -> Task<Result<std::string, std::string>> {
                                     ++tokensAsked;
                                     askedFor = account;
                                     // The token is still returned after this, so only a second
                                     // look at the bound account can stop the request.
                                     if (signOutWhileAsked) bound.reset();
                                     if (tokenFailure) co_return fail(*tokenFailure);
                                     co_return std::string("token-abc");
                                 }};
};

TEST_F(BackupServiceGatewayTest, RequestsCarryTheTokenTheirContentTypeAndTheDeviceOnlyWhenGiven) {
    // The unknown field "ignored" must not make the status undecodable.
    fake.script({.method = "GET", .path = "/v1/notebooks/status", .body = R"({"exists":false,"ignored":1})"});
    auto status = finish(gateway.fetchStatus());
    ASSERT_TRUE(status) << status.error().description();
    EXPECT_FALSE(status->exists);
    EXPECT_EQ(askedFor, testing::kServiceAccount);

    const auto path = "objects/" + kUpload + "/" + testing::kObjectName;
    fake.script({.method = "GET", .path = "/v1/notebooks/" + path, .body = "sealed bytes"});
    auto object = send("GET", path, "device-xyz");
    ASSERT_TRUE(object) << object.error().description();
    EXPECT_EQ(*object, "sealed bytes");

    const auto log = fake.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["path"], "/v1/notebooks/status");
    EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer token-abc");
    EXPECT_EQ(log[0]["headers"]["content-type"], "application/json");
    EXPECT_FALSE(log[0]["headers"].contains("x-notebook-device"));
    // The content type follows the path: JSON for the status, raw bytes for an object, even on a
    // GET without a body.
    EXPECT_EQ(log[1]["headers"]["content-type"], "application/octet-stream");
    EXPECT_EQ(log[1]["headers"]["x-notebook-device"], "device-xyz");
}

TEST_F(BackupServiceGatewayTest, AnswersBecomeTheirSentencesOverRealHTTP) {
    // A 201 is no success for a commit, although it lies in the 2xx range.
    fake.script({.method = "POST", .path = "/v1/notebooks/commit", .status = 201, .body = "{}"});
    EXPECT_EQ(send("POST", "commit", "d").error().description(), kBackupUnavailableText);
    fake.script(
        {.method = "POST", .path = "/v1/notebooks/commit", .status = 409, .body = R"({"error":"UPLOAD_EXPIRED"})"});
    // Here the code in the body decides, giving an error of its own kind, while the 403 below is
    // told by its status alone.
    EXPECT_TRUE(send("POST", "commit", "d").error().is(TransferError::expired));
    fake.script({.method = "POST", .path = "/v1/notebooks/commit", .status = 403, .body = "{}"});
    EXPECT_EQ(send("POST", "commit", "d").error().description(), kDeviceNotAuthorizedText);
    fake.script({.method = "GET", .path = "/v1/notebooks/status", .body = R"({"notebook":"n"})"});
    auto undecodable = finish(gateway.fetchStatus());
    ASSERT_FALSE(undecodable);
    // The answer lacks the required field, and the error has to name it.
    EXPECT_NE(undecodable.error().description().find("exists"), std::string::npos);
}

TEST_F(BackupServiceGatewayTest, NoRequestLeavesForAnAccountTheVaultIsNotBoundTo) {
    const std::string notAuthenticated(kBackupNotAuthenticatedText);
    bound = "another-account";
    EXPECT_EQ(send("GET", "status", std::nullopt).error().description(), notAuthenticated);
    // The account is compared before a token is asked for, so a mismatch costs no token request.
    EXPECT_EQ(tokensAsked, 0);
    bound.reset();
    EXPECT_EQ(finish(gateway.fetchStatus()).error().description(), notAuthenticated);

    bound = testing::kServiceAccount;
    // The account matches at first and is gone once the token arrives, so the check has to be
    // repeated before sending.
    signOutWhileAsked = true;
    EXPECT_EQ(send("GET", "status", std::nullopt).error().description(), notAuthenticated);

    signOutWhileAsked = false;
    // The previous step cleared the account, so it is set again; otherwise the token failure would
    // not be reached.
    bound = testing::kServiceAccount;
    tokenFailure = "Your session has expired. Please sign in again.";
    EXPECT_EQ(send("GET", "status", std::nullopt).error().description(), *tokenFailure);
    // Covers all four attempts above: none of them reached the service.
    EXPECT_TRUE(fake.log().empty());
}

}  // namespace
}  // namespace rizi::backup
