#include "base/http_client.hpp"

#include <gtest/gtest.h>

#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "support/fake_services.hpp"

namespace rizi::http {
namespace {

class HttpClientTest : public ::testing::Test {
public:
    Result<Response, Error> send(Client& client, Request request) {
        auto handle = spawn(main, client.send(std::move(request)));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
        return handle.value();
    }
    Result<Response, Error> send(Request request) { return send(client, std::move(request)); }

    ManualExecutor main;
    rizi::testing::FakeServices fake;
    Client client{fake.clientOptions()};
};

TEST_F(HttpClientTest, ARequestReachesTheServiceUnderItsOwnNameAndTheAnswerComesBack) {
    fake.script({.method = "POST", .path = "/v1/echo", .status = 201, .body = R"({"ok":true})"});
    auto response = send({.method = "POST",
                          .url = "https://services.rizi.test/v1/echo",
                          .headers = {{"Authorization", "Bearer abc"}, {"Content-Type", "application/json"}},
                          .body = R"({"question":"é"})"});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, R"({"ok":true})");
    EXPECT_EQ(response->header("CONTENT-TYPE"), std::optional<std::string>("application/json"));

    const auto log = fake.log();
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0]["headers"]["host"], "services.rizi.test");
    EXPECT_EQ(log[0]["headers"]["authorization"], "Bearer abc");
    EXPECT_EQ(log[0]["body"], R"({"question":"é"})");
    EXPECT_FALSE(log[0]["headers"].contains("cookie"));

    auto missing = send({.url = "https://services.rizi.test/nothing-here"});
    ASSERT_TRUE(missing) << "a status is an answer, not a failure";
    EXPECT_EQ(missing->status, 404);
}

TEST_F(HttpClientTest, OnlyVerifiedHttpsIsSpoken) {
    struct Case {
        const char* name;
        ClientOptions options;
        Request request;
        ErrorKind kind;
    };
    auto untrusted = fake.clientOptions();
    untrusted.trustedCAFile = std::nullopt;  // the system's CAs do not know the test CA
    auto closedPort = fake.clientOptions();
    closedPort.connectTo = {"::127.0.0.1:1"};
    const std::vector<Case> cases = {
        {"plain http", fake.clientOptions(), {.url = "http://services.rizi.test/"}, ErrorKind::invalidRequest},
        {"another scheme", fake.clientOptions(), {.url = "file:///etc/passwd"}, ErrorKind::invalidRequest},
        {"a certificate nobody trusts", untrusted, {.url = "https://services.rizi.test/"}, ErrorKind::insecure},
        {"a host the certificate does not name", fake.clientOptions(), {.url = "https://elsewhere.example/"},
         ErrorKind::insecure},
        {"a header that would start another", fake.clientOptions(),
         {.url = "https://services.rizi.test/", .headers = {{"X-Note", "a\r\nX-Injected: 1"}}}, ErrorKind::invalidRequest},
        {"nobody listening", closedPort, {.url = "https://services.rizi.test/"}, ErrorKind::cannotConnect},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Client client(testCase.options);
        auto response = send(client, testCase.request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, testCase.kind) << response.error().message;
    }
    EXPECT_TRUE(fake.log().empty()) << "nothing reached the service";
}

TEST_F(HttpClientTest, OnlyRequestsWithoutABodyFollowRedirects) {
    const std::map<std::string, std::string> elsewhere = {{"Location", "https://localhost/v1/landing"}};
    fake.script({.method = "POST", .path = "/oauth2/token", .status = 308, .headers = elsewhere});
    fake.script({.method = "GET", .path = "/v1/moved", .status = 302, .headers = elsewhere});
    fake.script({.method = "GET", .path = "/v1/landing", .status = 200, .body = "arrived"});

    auto posted = send({.method = "POST", .url = "https://services.rizi.test/oauth2/token", .body = "refresh_token=secret"});
    ASSERT_TRUE(posted) << posted.error().message;
    EXPECT_EQ(posted->status, 308) << "the redirect is the answer; the body is not sent on";
    auto fetched = send({.url = "https://services.rizi.test/v1/moved"});
    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->body, "arrived");

    const auto log = fake.log();
    ASSERT_EQ(log.size(), 3U);
    EXPECT_EQ(log[2]["path"], "/v1/landing");
    EXPECT_EQ(log[2]["method"], "GET");
}

TEST_F(HttpClientTest, ASlowAnswerTimesOut) {
    fake.script({.path = "/slow", .delayMs = 3000});
    auto response = send({.url = "https://services.rizi.test/slow", .timeout = std::chrono::milliseconds(300)});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::timedOut);
}

TEST_F(HttpClientTest, CancellingTheTaskStopsTheTransferAndEndsAsCancellation) {
    fake.script({.path = "/slow", .delayMs = 3000, .times = 2});
    auto handle = spawn(main, client.send({.url = "https://services.rizi.test/slow"}));
    main.runUntilIdle();
    handle.cancel();
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }, std::chrono::milliseconds(2000)))
        << "the task ends without waiting for the answer";
    EXPECT_TRUE(handle.wasCancelled());

    // Stopping every transfer (a locked notebook's session) is an error the caller sees.
    auto stopped = spawn(main, client.send({.url = "https://services.rizi.test/slow"}));
    main.runUntilIdle();
    client.cancelAll();
    ASSERT_TRUE(main.runUntil([&] { return stopped.isDone(); }, std::chrono::milliseconds(2000)));
    ASSERT_TRUE(stopped.hasValue());
    EXPECT_EQ(stopped.value().error().kind, ErrorKind::cancelled);

    auto after = send({.url = "https://services.rizi.test/nothing-here"});
    EXPECT_TRUE(after) << "the client keeps serving";
}

}  // namespace
}  // namespace rizi::http
