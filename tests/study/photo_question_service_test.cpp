/*
 * Checks that destroying the photo question service cancels the requests its session still has
 * running, and that a service can be built without a base address. A local server that accepts no
 * data exchange keeps two requests pending while the service is released. The executor is then
 * driven until both tasks end, and their results must say cancelled.
 */
#include "study/photo_question_service.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/executor.hpp"
#include "base/task_handle.hpp"

namespace rizi::study {
namespace {

// A loopback port that takes connections and never answers, so a request to it stays in
// flight until someone stops it.
class SilentServer final {
public:
    SilentServer() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The port was left at zero, which asks the system for a free one; getsockname below reads
        // back which it chose, so parallel runs do not collide.
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), length), 0);
        // Listening is enough for clients to connect: the system completes the handshake without a
        // call to accept.
        EXPECT_EQ(::listen(socket_, 8), 0);
        EXPECT_EQ(::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(socket_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    [[nodiscard]] http::ClientOptions clientOptions() const {
        // Host and port before the address are left empty, so that requests for the https address
        // used below are led to this socket.
        return {.trustedCAFile = std::nullopt, .connectTo = {"::127.0.0.1:" + std::to_string(port_)}};
    }

private:
    int socket_ = -1;
    int port_ = 0;
};

Task<Result<std::string, std::string>> noToken() {
    co_return fail(std::string("Sign in to continue."));
}

Task<Result<http::Response, http::Error>> noExchange(http::Request) {
    // The kind differs from the cancelled expected below, so a request that went through this
    // transport could not pass for a stopped one.
    co_return fail(http::Error{http::ErrorKind::cannotConnect, "offline"});
}

// Also under the address sanitizer: the session's request outlives the service that owned it.
TEST(PhotoQuestionServiceTest, GoingAwayStopsTheRequestsOfItsSession) {
    ManualExecutor main;
    SilentServer server;
    auto service = std::make_unique<PhotoQuestionService>(LanguageModelLink{noToken, noExchange},
                                                          "https://photos.rizi.test", server.clientOptions());
    EXPECT_EQ(service->baseURL(), "https://photos.rizi.test");
    EXPECT_TRUE(service->tokenProvider() && service->transport());

    auto inFlight = spawn(main, service->session().send({.url = "https://photos.rizi.test/v1/pages"}));
    auto another = spawn(main, service->session().send({.url = "https://photos.rizi.test/v1/pages/2"}));
    // Starts both requests; the check that follows makes sure there is still something to stop
    // when the service goes.
    main.runUntilIdle();
    EXPECT_FALSE(inFlight.isDone());

    service.reset();
    // Waits up to five seconds for both, because the end of a request arrives from outside this
    // thread's own steps.
    ASSERT_TRUE(main.runUntil([&] { return inFlight.isDone() && another.isDone(); }, std::chrono::seconds(5)))
        << "stopped, not left to time out";
    for (const auto* request : {&inFlight, &another}) {
        // Two layers: the task itself must have finished with a value, and that value must be a
        // failed result before its error may be read.
        ASSERT_TRUE(request->hasValue());
        ASSERT_FALSE(request->value());
        EXPECT_EQ(request->value().error().kind, http::ErrorKind::cancelled);
    }
}

TEST(PhotoQuestionServiceTest, WithoutABaseAddressItIsNotConfigured) {
    // The client options are left at their default, as nothing is sent here.
    const PhotoQuestionService service(LanguageModelLink{noToken, noExchange}, std::nullopt);
    EXPECT_FALSE(service.baseURL());
}

}  // namespace
}  // namespace rizi::study
