#pragma once

// The program's one HTTPS client, on libcurl. Transfers run on the client's own network
// thread (one curl multi handle) and the asking task resumes on its own executor with the
// answer. Only https is spoken, the peer's certificate and host name are always verified,
// nothing is cached and no cookie is kept. A cancelled task's transfer is stopped and the
// task ends as cancelled, never as a network failure.
//
// What a server sends is bounded: the decoded body by the request's reply limit (decoding
// happens before the limit is applied, so a small compressed reply cannot grow past it), the
// header block by a fixed size. A request without a body follows at most five redirects,
// https only, and its own headers go only to the origin it was addressed to.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/task.hpp"

namespace rizi::http {

namespace detail {
class Engine;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// The reply limit of a request that names none. Every answer the services give is JSON of a few
// kilobytes to a few hundred (a long completion, a listing); 16 MiB leaves room for far more,
// while a broken or hostile server can make the program hold at most that much per request.
// A request that fetches something larger sets its own limit.
inline constexpr std::size_t kDefaultReplyLimit = std::size_t{16} << 20;

// The most characters of a server's own sentence (an error message in a reply) that are stored or
// shown, after unicode::displayExcerpt: a real message is a line or two.
inline constexpr std::size_t kLongestServerMessage = 500;

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    std::chrono::milliseconds timeout = std::chrono::seconds(60);  // for the whole request, redirects included
    // The most bytes of decoded body taken; past it the transfer stops and fails as tooLarge.
    std::size_t replyLimit = kDefaultReplyLimit;
    // When set, the body goes into this new file (made with O_EXCL, mode 0600, in a folder the
    // caller keeps private) instead of into memory, and the reply limit bounds the file. The file
    // is emptied for each followed redirect and removed whatever way the request fails, so only
    // an answered request leaves it; what status the answer had is the caller's to judge.
    std::optional<std::filesystem::path> bodyFile;
    // Called on the network thread with the body bytes received so far (file sink only); it must
    // be short and must not block.
    std::function<void(std::uint64_t)> progress;
};

struct Response {
    long status = 0;
    Headers headers;   // names in lower case, in the order received
    std::string body;  // empty when the body went to the request's file

    // The first header of that name (compared without case).
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

enum class ErrorKind { invalidRequest, timedOut, cannotConnect, insecure, transfer, tooLarge, cancelled };

struct Error {
    ErrorKind kind = ErrorKind::transfer;
    std::string message;  // the sentence a person reads (no address, no header, no body)

    friend bool operator==(const Error&, const Error&) = default;
};

// Settings for tests and local development only: a CA file to trust instead of the system's,
// and "host:port:address:port" entries that send a host's connections to the fakes on
// loopback while the certificate is still checked for the real host name.
struct ClientOptions {
    std::optional<std::string> trustedCAFile;
    std::vector<std::string> connectTo;
};

// The options every client of this process starts from: none in a release build; the
// development configuration installs the fakes' CA and host mapping once at start.
[[nodiscard]] ClientOptions processClientOptions();
void setProcessClientOptions(ClientOptions options);

class Client final {
public:
    explicit Client(ClientOptions options = {});
    ~Client();  // stops every transfer; their tasks end as cancelled
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Any answer with a status is a Response, whatever the status. Throws CancelledError
    // when the asking task is cancelled.
    [[nodiscard]] Task<Result<Response, Error>> send(Request request);

    // Stops every transfer in flight (their tasks end with the cancelled error kind) and keeps
    // serving new ones.
    void cancelAll();

    [[nodiscard]] const ClientOptions& options() const;

private:
    std::shared_ptr<detail::Engine> engine_;
};

}  // namespace rizi::http
