#include "base/http_client.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/c_handle.hpp"
#include "base/cancellation.hpp"
#include "base/contracts.hpp"
#include "base/freed_memory.hpp"
#include "base/http_header_line.hpp"
#include "base/log.hpp"

namespace rizi::http {
namespace {

using Completion = std::function<void(Result<Response, Error>)>;

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { RIZI_ASSERT(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK); });
}

Error errorFor(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return {ErrorKind::timedOut, "The request timed out."};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return {ErrorKind::cannotConnect, "Could not connect to the server."};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return {ErrorKind::insecure, "A secure connection to the server could not be made."};
        case CURLE_URL_MALFORMAT:
            return {ErrorKind::invalidRequest, "The address is not a valid secure address."};
        // Every address is checked to be https before it is spoken to (launch), so these are the
        // reply's: a status line that is no HTTP, a reply the library cannot follow.
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
            return {ErrorKind::transfer, "The server's reply could not be read."};
        default:
            return {ErrorKind::transfer,
                    "The network connection was lost (" + std::string(curl_easy_strerror(code)) + ")."};
    }
}

Error cancelledError() {
    return {ErrorKind::cancelled, "The request was cancelled."};
}
Error tooLargeError() {
    return {ErrorKind::tooLarge, "The server's reply was too large."};
}

// A reply's header block, interim replies included: far beyond what any service
// sends (a few dozen lines), and small enough that an endless header stream ends early.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxHeaderLines = 256;
constexpr int kMaxRedirects = 5;

using Easy = CHandle<CURL, curl_easy_cleanup>;
using List = CHandle<curl_slist, curl_slist_free_all>;
using Address = CHandle<CURLU, curl_url_cleanup>;

// "https://host:port" in lower case, the default port filled in; nothing for an address the
// library cannot read.
std::optional<std::string> originOf(const std::string& address) {
    Address parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
        std::string copy(text);
        curl_free(text);
        return copy;
    };
    const auto scheme = part(CURLUPART_SCHEME, 0);
    const auto host = part(CURLUPART_HOST, 0);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return lowercaseASCII(*scheme) + "://" + lowercaseASCII(*host) + ":" + *port;
}

bool isSecureAddress(const std::string& address) {
    const auto origin = originOf(address);
    return origin && origin->starts_with("https://");
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request in flight: the easy handle and everything it points into. A followed redirect
// keeps the transfer and gives it a new easy handle.
struct Transfer {
    std::uint64_t id = 0;
    Request request;
    Easy easy;
    List headerList;
    List connectTo;
    Response response;
    Completion completion;
    std::chrono::steady_clock::time_point deadline;
    std::optional<std::string> origin;  // where the request's own headers may go
    int redirects = 0;
    std::size_t headerBytes = 0;
    std::size_t headerLines = 0;
    bool tooLarge = false;
    int bodyFd = -1;            // the request's body file while it is open
    bool bodyFileMade = false;  // so a failure removes only a file this transfer made
    std::uint64_t bodyFileBytes = 0;
    bool bodyFileFailed = false;

    ~Transfer() { closeBodyFile(); }

    void closeBodyFile() {
        if (bodyFd >= 0 && ::close(bodyFd) != 0) bodyFileFailed = true;
        bodyFd = -1;
    }

    void complete(Result<Response, Error> result) {
        if (!completion) return;
        if (bodyFileMade) {
            closeBodyFile();
            if (result && bodyFileFailed)
                result = fail(Error{ErrorKind::transfer, "The download could not be stored."});
            if (!result) ::unlink(request.bodyFile->c_str());
        }
        auto done = std::move(completion);
        completion = nullptr;
        done(std::move(result));
    }
};

// Returning less than was handed over makes the library stop the transfer at once.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    if (transfer->bodyFd >= 0) {
        if (length > transfer->request.replyLimit - transfer->bodyFileBytes) {
            transfer->tooLarge = true;
            return 0;
        }
        for (std::size_t done = 0; done < length;) {
            const auto wrote = ::write(transfer->bodyFd, data + done, length - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                transfer->bodyFileFailed = true;
                return 0;
            }
            done += static_cast<std::size_t>(wrote);
        }
        transfer->bodyFileBytes += length;
        if (transfer->request.progress) transfer->request.progress(transfer->bodyFileBytes);
        return length;
    }
    if (length > transfer->request.replyLimit - transfer->response.body.size()) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->response.body.append(data, length);
    return length;
}

std::size_t writeHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    transfer->headerBytes += length;
    if (++transfer->headerLines > kMaxHeaderLines || transfer->headerBytes > kMaxHeaderBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    const std::string_view line(data, length);
    if (isStatusLine(line)) {
        transfer->response.headers.clear();  // a new response (after a 100)
    } else if (auto header = parseHeaderLine(line)) {
        transfer->response.headers.emplace_back(std::move(header->name), std::move(header->value));
    }
    return length;
}

bool configure(Transfer& transfer, const ClientOptions& options, std::chrono::milliseconds timeout) {
    CURL* easy = transfer.easy.get();
    const Request& request = transfer.request;
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, request.url.c_str());
    // https only, with the peer always verified.
    set(CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are followed here, not by the library: it would send the request's own headers
    // (an API key, a target) on to another host, dropping only Authorization and Cookie.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.trustedCAFile) set(CURLOPT_CAINFO, options.trustedCAFile->c_str());
    if (!options.connectTo.empty()) {
        curl_slist* list = nullptr;
        for (const auto& entry : options.connectTo) list = curl_slist_append(list, entry.c_str());
        transfer.connectTo.reset(list);
        set(CURLOPT_CONNECT_TO, list);
    }
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(timeout.count(), 1)));
    set(CURLOPT_ACCEPT_ENCODING, "");
    if (request.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);  // the declared length is the resource's, not the reply's
    } else {
        // A declared length past the limit is refused before any of the body is read; the
        // body's callback bounds what comes without one.
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<std::size_t>(request.replyLimit, INT64_MAX)));
    }
    if (request.method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else if (request.method != "HEAD") {
        if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
        set(CURLOPT_POSTFIELDS, request.body.data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : request.headers) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    transfer.headerList.reset(headers);
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_WRITEFUNCTION, &writeBody);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_HEADERFUNCTION, &writeHeader);
    set(CURLOPT_HEADERDATA, &transfer);
    return ok;
}

bool isHeaderSafe(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

}  // namespace

namespace {
std::mutex processOptionsMutex;
ClientOptions processOptions;
}  // namespace

ClientOptions processClientOptions() {
    std::lock_guard lock(processOptionsMutex);
    return processOptions;
}

void setProcessClientOptions(ClientOptions options) {
    std::lock_guard lock(processOptionsMutex);
    processOptions = std::move(options);
}

std::optional<std::string> Response::header(std::string_view name) const {
    const std::string wanted = lowercaseASCII(name);
    for (const auto& [key, value] : headers) {
        if (key == wanted) return value;
    }
    return std::nullopt;
}

namespace detail {

// The network thread: owns the multi handle and every transfer; others talk to it through
// its command queue and wake it with curl_multi_wakeup.
class Engine final {
public:
    explicit Engine(ClientOptions options) : options_(std::move(options)) {
        initialiseCurlOnce();
        multi_ = curl_multi_init();
        RIZI_ASSERT(multi_ != nullptr);
        thread_ = std::thread([this] { run(); });
    }
    ~Engine() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        curl_multi_cleanup(multi_);
    }

    std::uint64_t reserveID() { return ++lastID_; }
    void start(std::uint64_t id, Request request, Completion completion) {
        auto transfer = std::make_unique<Transfer>();
        transfer->id = id;
        transfer->request = std::move(request);
        transfer->completion = std::move(completion);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            transfer->complete(fail(cancelledError()));
            return;
        }
        commands_.emplace_back(
            [this, owned = std::shared_ptr<Transfer>(std::move(transfer))]() mutable { add(std::move(owned)); });
        wake();
    }
    void cancel(std::uint64_t id) {
        post([this, id] { stop(id); });
    }
    void cancelAll() {
        post([this] {
            while (!transfers_.empty()) stop(transfers_.begin()->first);
        });
    }
    const ClientOptions& options() const { return options_; }

private:
    void post(std::function<void()> command) {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
        wake();
    }
    void wake() { curl_multi_wakeup(multi_); }

    void add(std::shared_ptr<Transfer> transfer) {
        if (cancelledEarly_.erase(transfer->id) > 0) {
            transfer->complete(fail(cancelledError()));
            return;
        }
        const auto& request = transfer->request;
        const bool headersSafe = std::all_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
            return !header.first.empty() && isHeaderSafe(header.first) && isHeaderSafe(header.second) &&
                   header.first.find(':') == std::string::npos;
        });
        const bool methodSafe = !request.method.empty() && std::all_of(request.method.begin(), request.method.end(),
                                                                       [](char c) { return c >= 'A' && c <= 'Z'; });
        if (!headersSafe || !methodSafe) {
            transfer->complete(fail(Error{ErrorKind::invalidRequest, "The request could not be made."}));
            return;
        }
        transfer->deadline = std::chrono::steady_clock::now() + request.timeout;
        transfer->origin = originOf(request.url);
        lastAdded_ = std::max(lastAdded_, transfer->id);
        launch(std::move(transfer));
    }

    // Starts the transfer's current address on a new easy handle.
    void launch(std::shared_ptr<Transfer> transfer) {
        if (!isSecureAddress(transfer->request.url)) {
            transfer->complete(fail(Error{ErrorKind::invalidRequest, "The address is not a valid secure address."}));
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(transfer->deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            transfer->complete(fail(errorFor(CURLE_OPERATION_TIMEDOUT)));
            return;
        }
        if (!openBodyFile(*transfer)) {
            transfer->complete(fail(Error{ErrorKind::transfer, "The download could not be stored."}));
            return;
        }
        transfer->easy.reset(curl_easy_init());
        transfer->response = {};
        transfer->headerBytes = 0;
        transfer->headerLines = 0;
        if (!transfer->easy || !configure(*transfer, options_, left)) {
            transfer->complete(fail(Error{ErrorKind::invalidRequest, "The request could not be made."}));
            return;
        }
        curl_easy_setopt(transfer->easy.get(), CURLOPT_PRIVATE, transfer.get());
        if (curl_multi_add_handle(multi_, transfer->easy.get()) != CURLM_OK) {
            transfer->complete(fail(Error{ErrorKind::transfer, "The request could not be started."}));
            return;
        }
        transfers_.emplace(transfer->id, std::move(transfer));
    }

    // The body file is made new for the first address and emptied for each redirect's.
    static bool openBodyFile(Transfer& transfer) {
        if (!transfer.request.bodyFile) return true;
        transfer.bodyFileBytes = 0;
        if (transfer.bodyFileMade) {
            return transfer.bodyFd >= 0 && ::ftruncate(transfer.bodyFd, 0) == 0 &&
                   ::lseek(transfer.bodyFd, 0, SEEK_SET) == 0;
        }
        transfer.bodyFd =
            ::open(transfer.request.bodyFile->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        transfer.bodyFileMade = transfer.bodyFd >= 0;
        return transfer.bodyFileMade;
    }

    // Redirects are followed only for requests without a body: a 307 or 308 would send the
    // body (a code verifier, a refresh token, clinical text) again to wherever the reply points.
    // Other requests get the redirect itself as their answer. The request's own headers go
    // on only while every hop stays on the origin the request was addressed to.
    bool followRedirect(std::shared_ptr<Transfer>& transfer, CURL* easy) {
        const auto& request = transfer->request;
        if ((request.method != "GET" && request.method != "HEAD") || !isRedirect(transfer->response.status))
            return false;
        char* next = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr) return false;
        if (++transfer->redirects > kMaxRedirects) {
            transfer->complete(fail(Error{ErrorKind::transfer, "The server redirected the request too many times."}));
            return true;
        }
        transfer->request.url = next;
        if (!transfer->origin || originOf(transfer->request.url) != transfer->origin) {
            transfer->origin.reset();
            transfer->request.headers.clear();
        }
        launch(std::move(transfer));
        return true;
    }

    void stop(std::uint64_t id) {
        auto found = transfers_.find(id);
        if (found == transfers_.end()) {
            // Cancelled before its start reached this thread (or after it finished).
            if (id > lastAdded_) cancelledEarly_.insert(id);
            return;
        }
        auto transfer = std::move(found->second);
        transfers_.erase(found);
        curl_multi_remove_handle(multi_, transfer->easy.get());
        transfer->complete(fail(cancelledError()));
    }

    void finish(CURL* easy, CURLcode code) {
        Transfer* raw = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
        RIZI_ASSERT(raw != nullptr);
        auto found = transfers_.find(raw->id);
        RIZI_ASSERT(found != transfers_.end());
        auto transfer = std::move(found->second);
        transfers_.erase(found);
        curl_multi_remove_handle(multi_, easy);
        // The library reports a single header line past its own bound (100 KB) as out of memory.
        if (transfer->bodyFileFailed) {
            transfer->complete(fail(Error{ErrorKind::transfer, "The download could not be stored."}));
            return;
        }
        if (transfer->tooLarge || code == CURLE_FILESIZE_EXCEEDED || code == CURLE_OUT_OF_MEMORY) {
            transfer->complete(fail(tooLargeError()));
            return;
        }
        if (code != CURLE_OK) {
            transfer->complete(fail(errorFor(code)));
            return;
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        transfer->response.status = status;
        if (followRedirect(transfer, easy)) return;
        transfer->complete(std::move(transfer->response));
    }

    void run() {
        for (;;) {
            std::deque<std::function<void()>> commands;
            bool stopping = false;
            {
                std::lock_guard lock(mutex_);
                commands.swap(commands_);
                stopping = stopping_;
            }
            for (auto& command : commands) command();
            if (stopping) {
                while (!transfers_.empty()) stop(transfers_.begin()->first);
                return;
            }
            int running = 0;
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
            }
            if (running == 0) freed_memory::clearVectorRegisters();  // idle: keep no request's text behind
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    ClientOptions options_;
    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> lastID_ = 0;
    // Network thread only.
    std::map<std::uint64_t, std::shared_ptr<Transfer>> transfers_;
    std::set<std::uint64_t> cancelledEarly_;
    std::uint64_t lastAdded_ = 0;
};

}  // namespace detail

namespace {

// Suspends the asking task until its transfer completes; a cancelled task stops the transfer.
class SendAwaiter {
public:
    SendAwaiter(std::shared_ptr<detail::Engine> engine, Request request)
        : engine_(std::move(engine)), request_(std::move(request)) {}

    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        const CancellationToken& token = handle.promise().token();
        if (token.isCancelled()) {
            result_.emplace(fail(cancelledError()));
            return false;  // nothing is sent
        }
        Executor* home = handle.promise().executor();
        const auto id = engine_->reserveID();
        // Registered before the start, so that nothing touches this awaiter once the transfer
        // may already have resumed the task.
        cancellation_ = token.onCancel([engine = engine_, id] { engine->cancel(id); });
        engine_->start(id, std::move(request_), [this, handle, home](Result<Response, Error> result) {
            result_.emplace(std::move(result));
            rizi::detail::resumeOn(home, handle);
        });
        return true;
    }
    Result<Response, Error> await_resume() {
        cancellation_.reset();
        return std::move(*result_);
    }

private:
    std::shared_ptr<detail::Engine> engine_;
    Request request_;
    std::optional<Result<Response, Error>> result_;
    CancellationRegistration cancellation_;
};

}  // namespace

Client::Client(ClientOptions options) : engine_(std::make_shared<detail::Engine>(std::move(options))) {}
Client::~Client() = default;

Task<Result<Response, Error>> Client::send(Request request) {
    co_return co_await SendAwaiter(engine_, std::move(request));
}

void Client::cancelAll() {
    engine_->cancelAll();
}

const ClientOptions& Client::options() const {
    return engine_->options();
}

}  // namespace rizi::http
