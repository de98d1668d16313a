/*
 * Carries one exchange with the backup service and ends in either the answer's body or a
 * BackupFailure. fetchStatus reads the bound account once, passes it to sendRequest and decodes
 * the body that comes back. sendRequest obtains the token, builds the request and leaves the
 * meaning of the status to checkResponse. The bound account is asked for anew at each check,
 * because it may change while a co_await is suspended.
 */
#include "backup/backup_service_gateway.hpp"

#include <chrono>
#include <utility>

#include "base/url.hpp"

namespace rizi::backup {
namespace {

constexpr std::chrono::seconds kServiceTimeout{60};

BackupFailure notAuthenticated() {
    return ServiceRefusal{ServiceRefusal::Kind::notAuthenticated, std::string(kBackupNotAuthenticatedText)};
}

BackupFailure unusableAddress() {
    return ServiceRefusal{ServiceRefusal::Kind::unavailable, std::string(kBackupUnavailableText)};
}

}  // namespace

// client_ is built from the member configuration_, since the parameter has already been moved
// from. This relies on configuration_ being declared before client_ in the class.
BackupServiceGateway::BackupServiceGateway(Configuration configuration, BoundAccount boundAccount, TokenProvider tokens)
    : configuration_(std::move(configuration)),
      boundAccount_(std::move(boundAccount)),
      tokens_(std::move(tokens)),
      client_(configuration_.clientOptions) {}

bool BackupServiceGateway::isBoundTo(const std::string& account) const {
    const auto bound = boundAccount_();
    return bound && *bound == account;
}

// The parameters are taken by value so that the coroutine frame owns them across each co_await.
Task<BackupResult<std::string>> BackupServiceGateway::sendRequest(std::string method, std::string path,
                                                                  std::optional<std::string> body,
                                                                  std::optional<std::string> device,
                                                                  std::string account) {
    if (!isBoundTo(account)) co_return fail(notAuthenticated());
    const auto base = url::parse(configuration_.baseURL);
    if (!base || base->scheme != "https" || base->host.empty()) co_return fail(unusableAddress());
    auto token = co_await tokens_(account);
    if (!token) co_return fail(ServiceRefusal{ServiceRefusal::Kind::passedOn, std::move(token).error()});
    if (!isBoundTo(account)) co_return fail(notAuthenticated());

    // An objectPath result starts with "objects/" and is sent as raw bytes; "status" and the like
    // go as JSON.
    const bool isObject = path.starts_with("objects/");
    http::Request request{
        .method = std::move(method),
        .url = url::appendingPathComponent(url::appendingPathComponent(configuration_.baseURL, "v1/notebooks"), path),
        .headers = {{"Authorization", "Bearer " + *token},
                    {"Content-Type", isObject ? "application/octet-stream" : "application/json"}},
        .body = body.value_or(std::string()),
        .timeout = kServiceTimeout};
    if (device) request.headers.emplace_back("X-Notebook-Device", *device);
    auto response = co_await client_.send(std::move(request));
    // Comes before the response is looked at, so the old account's error is dropped as well as its
    // body.
    if (!isBoundTo(account)) co_return fail(notAuthenticated());
    if (!response) co_return fail(ServiceRefusal{ServiceRefusal::Kind::passedOn, std::move(response).error().message});
    co_return checkResponse(response->status, std::move(response->body));
}

Task<BackupResult<vault::NotebookRemoteStatus>> BackupServiceGateway::fetchStatus() {
    const auto account = boundAccount_();
    if (!account) co_return fail(notAuthenticated());
    auto body = co_await sendRequest("GET", "status", std::nullopt, std::nullopt, *account);
    if (!body) co_return fail(std::move(body).error());
    co_return decodeRemoteStatus(*body);
}

}  // namespace rizi::backup
