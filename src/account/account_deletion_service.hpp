#pragma once

// Asks the account service to delete the signed-in user's account on the server. It keeps no
// state, touches no local data and never retries; the erase flow clears the session only when
// this succeeded.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "account/cognito_sign_in.hpp"
#include "base/http_client.hpp"
#include "base/result.hpp"
#include "base/task.hpp"

namespace rizi::account {

struct AccountDeletionServiceError {
    enum class Kind { networkError, serverError, invalidURL, invalidResponse };
    Kind kind = Kind::invalidResponse;
    std::string message;

    [[nodiscard]] std::string description() const {
        switch (kind) {
            case Kind::networkError:
                return "Network error: " + message;
            case Kind::serverError:
                return message;
            case Kind::invalidURL:
                return "The account deletion URL is invalid.";
            case Kind::invalidResponse:
                return "The account deletion API returned an unexpected response.";
        }
        return {};
    }
    bool operator==(const AccountDeletionServiceError&) const = default;
};

// The service's own errors, or the token provider's unchanged.
using AccountDeletionError = std::variant<AccountDeletionServiceError, SignInError>;
[[nodiscard]] std::string describe(const AccountDeletionError& error);

class AccountDeleting {
public:
    virtual ~AccountDeleting() = default;
    [[nodiscard]] virtual Task<Result<void, AccountDeletionError>> deleteAccount() = 0;
};

class RemoteAccountDeletionService final : public AccountDeleting {
public:
    enum class Backend { legacySupabase, cognito };
    using TokenProvider = std::function<Task<Result<std::string, SignInError>>()>;

    struct Settings {
        TokenProvider tokenProvider;
        std::shared_ptr<http::Client> transport;
        std::string baseURL;
        Backend backend = Backend::cognito;
        std::string gatewayOrigin;  // the one origin the cognito backend accepts
        std::string anonKey;        // sent as "apikey" to the older backend only
    };

    explicit RemoteAccountDeletionService(Settings settings) : settings_(std::move(settings)) {}

    [[nodiscard]] Task<Result<void, AccountDeletionError>> deleteAccount() override;
    [[nodiscard]] const Settings& settings() const { return settings_; }

private:
    Settings settings_;
};

}  // namespace rizi::account
