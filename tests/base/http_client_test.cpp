/*
 * Drives the HTTP client against TLS servers on the local machine, while the request URLs keep
 * their public-looking names. Most tests script replies on a shared fake service and then read its
 * log to learn what really arrived. Two further servers produce replies of extreme size and
 * replies that are not HTTP. Requests are tasks spawned on a manually run executor, so nothing
 * proceeds until the test runs it. An HTTP status, whatever its number, is a successful result;
 * errors stand for requests refused, failed, cut off or cancelled.
 */
#include "base/http_client.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"

namespace rizi::http {
namespace {

// The client is built from the fake's options, so it must be declared after the fake. Members are
// destroyed in reverse order, which also ends the client before the service it talks to.
class HttpClientTest : public ::testing::Test {
public:
    // Turns the asynchronous call into a blocking one: the task is spawned on the fixture's
    // executor, which is then run until the task is done. Tests that need to act in the middle of
    // a transfer spawn the task themselves.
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
    // The script above names no content type, so this one comes from the fake itself. The lookup
    // ignores the case of the name.
    EXPECT_EQ(response->header("CONTENT-TYPE"), std::optional<std::string>("application/json"));

    const auto log = fake.log();
    ASSERT_EQ(log.size(), 1U);
    // The connection goes to the local fake, but the Host header must still carry the name from
    // the URL.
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
    // Sends the connection to port 1 on the loopback address, where no server is expected, while
    // the URL stays the same.
    closedPort.connectTo = {"::127.0.0.1:1"};
    const std::vector<Case> cases = {
        {"plain http", fake.clientOptions(), {.url = "http://services.rizi.test/"}, ErrorKind::invalidRequest},
        {"another scheme", fake.clientOptions(), {.url = "file:///etc/passwd"}, ErrorKind::invalidRequest},
        {"a certificate nobody trusts", untrusted, {.url = "https://services.rizi.test/"}, ErrorKind::insecure},
        {"a host the certificate does not name",
         fake.clientOptions(),
         {.url = "https://elsewhere.example/"},
         ErrorKind::insecure},
        {"a header that would start another",
         fake.clientOptions(),
         {.url = "https://services.rizi.test/", .headers = {{"X-Note", "a\r\nX-Injected: 1"}}},
         ErrorKind::invalidRequest},
        {"nobody listening", closedPort, {.url = "https://services.rizi.test/"}, ErrorKind::cannotConnect},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new client for each case, because trust and destination are part of the options given
        // at construction.
        Client client(testCase.options);
        auto response = send(client, testCase.request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, testCase.kind) << response.error().message;
    }
    // The bad scheme, header and certificate must be caught before a request is sent; an error
    // reported after sending would leave an entry in the log.
    EXPECT_TRUE(fake.log().empty()) << "nothing reached the service";
}

TEST_F(HttpClientTest, OnlyRequestsWithoutABodyFollowRedirects) {
    const std::map<std::string, std::string> elsewhere = {{"Location", "https://localhost/v1/landing"}};
    // Status 308 asks for the same method and body at the new location, which here would hand the
    // token to another host.
    fake.script({.method = "POST", .path = "/oauth2/token", .status = 308, .headers = elsewhere});
    fake.script({.method = "GET", .path = "/v1/moved", .status = 302, .headers = elsewhere});
    fake.script({.method = "GET", .path = "/v1/landing", .status = 200, .body = "arrived"});

    auto posted =
        send({.method = "POST", .url = "https://services.rizi.test/oauth2/token", .body = "refresh_token=secret"});
    ASSERT_TRUE(posted) << posted.error().message;
    EXPECT_EQ(posted->status, 308) << "the redirect is the answer; the body is not sent on";
    auto fetched = send({.url = "https://services.rizi.test/v1/moved"});
    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->body, "arrived");

    const auto log = fake.log();
    // The refused redirect adds nothing: one entry for the POST, then two for the GET and its
    // landing.
    ASSERT_EQ(log.size(), 3U);
    EXPECT_EQ(log[2]["path"], "/v1/landing");
    EXPECT_EQ(log[2]["method"], "GET");

    fake.script(
        {.path = "/v1/insecure", .status = 302, .headers = {{"Location", "http://services.rizi.test/v1/landing"}}});
    auto insecure = send({.url = "https://services.rizi.test/v1/insecure"});
    ASSERT_FALSE(insecure) << "a redirect never leaves https";
    EXPECT_EQ(insecure.error().kind, ErrorKind::invalidRequest);

    // The script redirects ten times, and a further request would get a 404, which counts as an
    // answer. An error therefore shows that the client gave up following by itself.
    fake.script({.path = "/v1/loop", .status = 302, .times = 10, .headers = {{"Location", "/v1/loop"}}});
    auto looping = send({.url = "https://services.rizi.test/v1/loop"});
    ASSERT_FALSE(looping);
    EXPECT_EQ(looping.error().kind, ErrorKind::transfer) << looping.error().message;
}

TEST_F(HttpClientTest, ARedirectCarriesTheRequestsOwnHeadersOnlyWithinItsOrigin) {
    struct Case {
        const char* name;
        std::vector<std::string> hops;  // where each redirect points, in order
        bool headersKept;
    };
    // An origin is scheme, host and port. Upper case in the host and a written-out 443 do not
    // change it, while 8443 does. In the last case the headers are dropped at the first foreign
    // hop and must not return when the chain comes back to the first host.
    const std::vector<Case> cases = {
        {"the same host, by path", {"/v1/landing"}, true},
        {"the same origin, written out", {"https://SERVICES.rizi.test:443/v1/landing"}, true},
        {"another host", {"https://api.mixpanel.com/v1/landing"}, false},
        {"another port", {"https://services.rizi.test:8443/v1/landing"}, false},
        {"away and back", {"https://api.mixpanel.com/v1/back", "https://services.rizi.test/v1/landing"}, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The counts below are for one case, so entries of the case before have to go.
        fake.resetLog();
        std::string from = "/v1/start";
        // Builds the chain one script at a time: the current path redirects to the hop, and the
        // hop's own path becomes the next one to script. For "away and back", /v1/start leads to
        // /v1/back, which leads to /v1/landing. Cutting at "/v1/" drops scheme and host, so the
        // lookup relies on that prefix being in each hop.
        for (const auto& hop : testCase.hops) {
            fake.script({.path = from, .status = 302, .headers = {{"Location", hop}}});
            from = hop.substr(hop.find("/v1/"));
        }
        fake.script({.path = "/v1/landing", .body = "arrived"});
        auto response = send({.url = "https://services.rizi.test/v1/start",
                              .headers = {{"X-Api-Key", "secret"}, {"Authorization", "Bearer abc"}}});
        ASSERT_TRUE(response) << response.error().message;
        EXPECT_EQ(response->body, "arrived");

        const auto log = fake.log();
        // One request for the start and one for each hop.
        ASSERT_EQ(log.size(), testCase.hops.size() + 1);
        EXPECT_EQ(log[0]["headers"]["x-api-key"], "secret") << "the first host asked for gets them";
        const auto& landing = log.back()["headers"];
        EXPECT_EQ(landing.contains("x-api-key"), testCase.headersKept);
        EXPECT_EQ(landing.contains("authorization"), testCase.headersKept);
    }
}

TEST_F(HttpClientTest, TheFakeAnswersPathsByPrefixAndLogsWhenRequestsArriveAndOverlap) {
    // Job paths end in an identifier the client makes, so one script answers them all.
    fake.script({.method = "POST", .path = "/v1/jobs/", .body = "{}", .delayMs = 300, .times = 2, .pathPrefix = true});
    // With a client of its own for each request, the overlap does not depend on how one client
    // schedules its transfers.
    Client other{fake.clientOptions()};
    auto first = spawn(main, client.send({.method = "POST", .url = "https://services.rizi.test/v1/jobs/A1"}));
    auto second = spawn(main, other.send({.method = "POST", .url = "https://services.rizi.test/v1/jobs/B2"}));
    // One loop drives both tasks. The first answer is held for 300 ms, which leaves the second
    // request time to arrive.
    ASSERT_TRUE(main.runUntil([&] { return first.isDone() && second.isDone(); }));
    ASSERT_TRUE(first.value() && second.value());
    EXPECT_EQ(first.value()->body, "{}");
    EXPECT_EQ(second.value()->body, "{}");
    auto third = send({.method = "POST", .url = "https://services.rizi.test/v1/jobs/C3"});
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 404);  // the script was used up

    const auto log = fake.log();
    ASSERT_EQ(log.size(), 3U);
    int peak = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        // The number of requests being handled when this one arrived, itself included. The first
        // two give 1 and 2; the third starts after both have finished and gives 1.
        peak = std::max(peak, log[i]["in_flight"].get<int>());
        if (i > 0) EXPECT_GE(log[i]["arrived_ms"].get<std::int64_t>(), log[i - 1]["arrived_ms"].get<std::int64_t>());
    }
    EXPECT_EQ(peak, 2);  // the two delayed answers overlapped
    EXPECT_EQ(log[2]["in_flight"], 1);
}

TEST_F(HttpClientTest, ASlowAnswerTimesOut) {
    // The answer takes ten times as long as the request may, so a slow machine does not turn this
    // into a success.
    fake.script({.path = "/slow", .delayMs = 3000});
    auto response = send({.url = "https://services.rizi.test/slow", .timeout = std::chrono::milliseconds(300)});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::timedOut);
}

TEST_F(HttpClientTest, CancellingTheTaskStopsTheTransferAndEndsAsCancellation) {
    fake.script({.path = "/slow", .delayMs = 3000, .times = 2});
    auto handle = spawn(main, client.send({.url = "https://services.rizi.test/slow"}));
    // Lets the task run up to its wait for the network, so that the cancellation meets a transfer
    // already started.
    main.runUntilIdle();
    handle.cancel();
    // The limit of 2000 ms is shorter than the delay of 3000 ms, so waiting for the answer would
    // fail the test.
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }, std::chrono::milliseconds(2000)))
        << "the task ends without waiting for the answer";
    EXPECT_TRUE(handle.wasCancelled());

    // Stopping every transfer (a locked notebook's session) is an error the caller sees.
    auto stopped = spawn(main, client.send({.url = "https://services.rizi.test/slow"}));
    main.runUntilIdle();
    client.cancelAll();
    ASSERT_TRUE(main.runUntil([&] { return stopped.isDone(); }, std::chrono::milliseconds(2000)));
    // Here the task itself was not cancelled. It finishes normally and its value is an error,
    // whereas cancelling the handle ends the task as cancelled.
    ASSERT_TRUE(stopped.hasValue());
    EXPECT_EQ(stopped.value().error().kind, ErrorKind::cancelled);

    auto after = send({.url = "https://services.rizi.test/nothing-here"});
    EXPECT_TRUE(after) << "the client keeps serving";
}

// Answers the fake cannot script, served over TLS with the fake's certificate: bodies of a
// chosen size with and without a declared length, a body without end, compressed bodies that
// grow when decoded, and header blocks past every sensible size.
class OutsizedServer final {
public:
    explicit OutsizedServer(const std::filesystem::path& certificateFolder)
        : server_((certificateFolder / "server.pem").c_str(), (certificateFolder / "server.key").c_str()) {
        server_.Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "application/octet-stream");
        });
        server_.Get(R"(/chunked/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const auto size = std::stoul(request.matches[1]);
            // Without a declared length the client can notice the limit only while receiving.
            // Pieces are at most 300 bytes: 1000 arrives as 300, 300, 300 and 100, and 1001 ends
            // with 101, so the limit is crossed inside the last piece.
            response.set_chunked_content_provider(
                "application/octet-stream", [size](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= size) {
                        sink.done();
                        return true;
                    }
                    const std::string piece(std::min<std::size_t>(size - offset, 300), 'x');
                    return sink.write(piece.data(), piece.size());
                });
        });
        server_.Get("/endless", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
                // The sink is never told that the body is done. The result of the write is passed
                // on, so the reply ends once the client has hung up and writing fails.
                static const std::string block(64 * 1024, 'x');
                return sink.write(block.data(), block.size());
            });
        });
        server_.Get(R"(/gzip/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            // The body is compressed beforehand and sent as it is, so the length on the wire is
            // the packed one and gives no hint of the decoded size.
            response.set_header("Content-Encoding", "gzip");
            response.set_content(gzipOfZeros(std::stoul(request.matches[1])), "application/octet-stream");
        });
        server_.Get(R"(/headers/(\d+)/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const auto count = std::stoul(request.matches[1]);
            const std::string value(std::stoul(request.matches[2]), 'v');
            for (std::size_t index = 0; index < count; ++index)
                response.set_header("X-Pad-" + std::to_string(index), value);
            response.set_content("small", "text/plain");
        });
        // Binding first makes the port known before the thread starts. The loop below waits until
        // the server runs, so neither a request nor the destructor's stop can come ahead of it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~OutsizedServer() {
        // Stopping makes the listening call return, which lets the join finish. The thread uses
        // server_, so it must have ended before the members are destroyed.
        server_.stop();
        thread_.join();
    }

    // Changes the destination alone and keeps the other options, among them the trusted CA that
    // the server's certificate needs.
    [[nodiscard]] ClientOptions clientOptions(ClientOptions options) const {
        options.connectTo = {"::127.0.0.1:" + std::to_string(port_)};
        return options;
    }

private:
    // Compresses zeros block by block, so a large size needs no buffer of that size. The remainder
    // is reduced before the call, so left == 0 marks the last block: 1000 bytes take one call that
    // is also the last, 128 MiB take 128 calls. The do loop runs once even for size 0, which still
    // closes the stream properly.
    static std::string gzipOfZeros(std::size_t size) {
        httplib::detail::gzip_compressor compressor;
        const std::string zeros(std::size_t{1} << 20, '\0');
        std::string packed;
        std::size_t left = size;
        do {
            const auto length = std::min(zeros.size(), left);
            left -= length;
            compressor.compress(zeros.data(), length, left == 0, [&packed](const char* data, std::size_t count) {
                packed.append(data, count);
                return true;
            });
        } while (left > 0);
        return packed;
    }

    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(HttpClientTest, AReplyIsTakenUpToItsLimitAndNoFurther) {
    OutsizedServer outsized(fake.caFile().parent_path());
    Client client(outsized.clientOptions(fake.clientOptions()));
    struct Case {
        const char* name;
        std::string path;
        std::size_t limit;
        std::optional<std::size_t> takenSize;  // nothing: refused as too large
    };
    const std::size_t bomb = std::size_t{128} << 20;  // 8 times the default limit, about 130 KB packed
    // Limits are inclusive: 1000 bytes pass a limit of 1000 and 1001 do not, whether declared,
    // chunked or decoded. Headers have bounds apart from the body limit: 2000 values of 8 bytes
    // make 16,000 bytes and 40 of 4000 make 160,000, both refused, while 30 of 100 pass with the
    // five-byte body "small".
    const std::vector<Case> cases = {
        {"a declared length at the limit", "/sized/1000", 1000, 1000},
        {"a declared length past it", "/sized/1001", 1000, std::nullopt},
        {"chunks up to the limit", "/chunked/1000", 1000, 1000},
        {"chunks past it", "/chunked/1001", 1000, std::nullopt},
        {"a body without end", "/endless", kDefaultReplyLimit, std::nullopt},
        {"compressed, decoding to the limit", "/gzip/1000", 1000, 1000},
        {"compressed, decoding past it", "/gzip/1001", 1000, std::nullopt},
        {"a compressed body many times the default limit", "/gzip/" + std::to_string(bomb), kDefaultReplyLimit,
         std::nullopt},
        {"header lines without end", "/headers/2000/8", kDefaultReplyLimit, std::nullopt},
        {"a header block past its size", "/headers/40/4000", kDefaultReplyLimit, std::nullopt},
        {"an ordinary header block", "/headers/30/100", kDefaultReplyLimit, 5},
        {"one header line past the library's own bound", "/headers/1/150000", kDefaultReplyLimit, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto response =
            send(client, {.url = "https://services.rizi.test" + testCase.path, .replyLimit = testCase.limit});
        if (testCase.takenSize) {
            ASSERT_TRUE(response) << response.error().message;
            EXPECT_EQ(response->status, 200);
            EXPECT_EQ(response->body.size(), *testCase.takenSize) << "the decoded body, whole";
        } else {
            ASSERT_FALSE(response);
            // Whichever bound is crossed, the caller gets the same kind and the same message.
            EXPECT_EQ(response.error(), (Error{ErrorKind::tooLarge, "The server's reply was too large."}));
        }
    }
}

TEST_F(HttpClientTest, ABodyFileHoldsOnlyAnAnsweredBodyUpToItsLimit) {
    OutsizedServer outsized(fake.caFile().parent_path());
    Client direct(outsized.clientOptions(fake.clientOptions()));
    const rizi::testing::TempDir dir;
    const auto file = dir.path() / "download";
    std::uint64_t lastProgress = 0;
    // Progress reports the total received so far and not the size of the latest piece, so the last
    // call must say 1000.
    auto taken = send(direct, {.url = "https://services.rizi.test/chunked/1000",
                               .replyLimit = 1000,
                               .bodyFile = file,
                               .progress = [&](std::uint64_t received) { lastProgress = received; }});
    ASSERT_TRUE(taken) << taken.error().message;
    // With a body file the content goes to disk alone; the response keeps its status but no second
    // copy.
    EXPECT_TRUE(taken->body.empty());
    EXPECT_EQ(std::filesystem::file_size(file), 1000U);
    EXPECT_EQ(lastProgress, 1000U);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // An existing file is never written over.
    auto existing = send(direct, {.url = "https://services.rizi.test/sized/10", .bodyFile = file});
    ASSERT_FALSE(existing);
    // Still 1000: the ten new bytes neither replaced the file nor were added to it. It is removed
    // next because a leftover would make the following request fail for the same reason.
    EXPECT_EQ(std::filesystem::file_size(file), 1000U);
    std::filesystem::remove(file);

    // Byte 1001 comes with the last piece, when earlier pieces may already be on disk, so the
    // client has to delete what it has written.
    auto past = send(direct, {.url = "https://services.rizi.test/chunked/1001", .replyLimit = 1000, .bodyFile = file});
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().kind, ErrorKind::tooLarge);
    EXPECT_FALSE(std::filesystem::exists(file)) << "a failed download leaves nothing";

    fake.script({.path = "/moved",
                 .status = 302,
                 .body = "redirect body",
                 .headers = {{"Location", "https://services.rizi.test/final"}}});
    fake.script({.path = "/final", .body = "final"});
    auto moved = send({.url = "https://services.rizi.test/moved", .bodyFile = file});
    ASSERT_TRUE(moved) << moved.error().message;
    // "final" has 5 characters and "redirect body" 13, so any trace of the first answer would
    // change the size.
    EXPECT_EQ(std::filesystem::file_size(file), 5U) << "only the last answer's body";
    std::filesystem::remove(file);

    // The first answer arrives and the redirect is then refused for leaving https. A file opened
    // for the download must not outlast that failure.
    fake.script({.path = "/moved", .status = 302, .headers = {{"Location", "http://services.rizi.test/final"}}});
    auto insecure = send({.url = "https://services.rizi.test/moved", .bodyFile = file});
    ASSERT_FALSE(insecure);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// One reply written as raw bytes over TLS with the fake's certificate, whatever the request:
// what no HTTP server library would send.
class RawReplyServer final {
public:
    // Prepares TLS and the listening socket first and starts the thread last, because the thread
    // uses the context, the socket and the reply at once. The address leaves the port at 0, so the
    // system picks a free one and getsockname reads it back. A client may connect before the
    // thread accepts; the connection then waits in the backlog.
    RawReplyServer(const std::filesystem::path& certificateFolder, std::string reply) : reply_(std::move(reply)) {
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(context_, (certificateFolder / "server.pem").c_str());
        SSL_CTX_use_PrivateKey_file(context_, (certificateFolder / "server.key").c_str(), SSL_FILETYPE_PEM);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serveOne(); });
    }
    // If no client ever came, the thread still sits in accept; shutting the socket down wakes it
    // and it returns. The socket is closed and the context freed after the join, when the thread
    // no longer uses them.
    ~RawReplyServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(context_);
    }

    [[nodiscard]] ClientOptions clientOptions(ClientOptions options) const {
        options.connectTo = {"::127.0.0.1:" + std::to_string(port_)};
        return options;
    }

private:
    // Serves a single connection and then ends, so one server answers one request. A failed accept
    // is the way out when the destructor shuts the listener down.
    void serveOne() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        SSL* tls = SSL_new(context_);
        SSL_set_fd(tls, connection);
        if (SSL_accept(tls) == 1) {
            std::string request;
            char buffer[4096];
            // A request may arrive in several reads and the blank line may be split between two,
            // so the search covers all that has been collected. The request has no body here, so
            // its headers are the whole of it.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int read = SSL_read(tls, buffer, sizeof buffer);
                if (read <= 0) break;
                request.append(buffer, static_cast<std::size_t>(read));
            }
            SSL_write(tls, reply_.data(), static_cast<int>(reply_.size()));
            // Sends TLS's closing notice, so the reply ends in an orderly way and is not taken for
            // a connection cut short.
            SSL_shutdown(tls);
        }
        SSL_free(tls);
        ::close(connection);
    }

    std::string reply_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(HttpClientTest, AReplyThatIsNoHttpSaysSoAndNotThatTheAddressWasWrong) {
    for (const char* reply : {"GARBAGE\r\n\r\n", "\x16\x03\x01 not a status line\r\n\r\n"}) {
        SCOPED_TRACE(reply);
        // Each reply needs a new server, since one serves a single connection.
        RawReplyServer raw(fake.caFile().parent_path(), reply);
        Client client(raw.clientOptions(fake.clientOptions()));
        const auto response = send(client, {.url = "https://services.rizi.test/anything"});
        ASSERT_FALSE(response);
        // Both kind and message are compared: the TLS connection succeeded, so the error has to
        // blame the reply and not the address or the connection.
        EXPECT_EQ(response.error(), (Error{ErrorKind::transfer, "The server's reply could not be read."}));
    }
}

}  // namespace
}  // namespace rizi::http
