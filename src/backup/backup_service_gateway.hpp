#pragma once

// The one way to the backup service: a request under "v1/notebooks/" of the base address,
// with the signed-in account's bearer token and, where the caller asks, this computer's device
// token. The account the caller works for is checked before the token is fetched, after it and
// after the answer, so a sign-out or a switch of account while a request is in flight gives
// the old request nothing. Nothing is retried here. Tokens never leave this file except in the
// request's headers.

#include <functional>
#include <optional>
#include <string>

#include "backup/backup_service_messages.hpp"
#include "base/http_client.hpp"
#include "base/task.hpp"

namespace rizi::backup {

class BackupServiceGateway final {
public:
    // A valid bearer token for that account; a failure carries the sign-in's sentence.
    using TokenProvider = std::function<Task<Result<std::string, std::string>>(std::string account)>;
    // The account the notebook vault is bound to now; none when it is bound to none.
    using BoundAccount = std::function<std::optional<std::string>()>;

    struct Configuration {
        std::string baseURL;  // an absolute https address
        http::ClientOptions clientOptions;
    };

    BackupServiceGateway(Configuration configuration, BoundAccount boundAccount, TokenProvider tokens);

    // Sends one request to `path` (an endpoint path below "v1/notebooks/") for `account` and
    // returns the body of its 200 answer.
    [[nodiscard]] Task<BackupResult<std::string>> sendRequest(std::string method, std::string path,
                                                              std::optional<std::string> body,
                                                              std::optional<std::string> device, std::string account);
    // The service's status of the bound account's notebook.
    [[nodiscard]] Task<BackupResult<vault::NotebookRemoteStatus>> fetchStatus();
    // Stops every request in flight; their tasks end as cancelled.
    void cancelAll() { client_.cancelAll(); }

private:
    [[nodiscard]] bool isBoundTo(const std::string& account) const;

    Configuration configuration_;
    BoundAccount boundAccount_;
    TokenProvider tokens_;
    http::Client client_;  // one for the gateway's life: no cookie, cache or credential is kept
};

}  // namespace rizi::backup
