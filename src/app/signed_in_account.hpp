#pragma once

// The workspace's view of the authentication service: who is signed in, the change notices,
// and the sign-out, erase and token operations with their sentences.

#include "account/authentication_service.hpp"
#include "app/workspace_services.hpp"

namespace rizi::app {

class AuthenticationAccount final : public SignedInAccount {
public:
    explicit AuthenticationAccount(account::AuthenticationService& service) : service_(service) {}

    [[nodiscard]] std::optional<std::string> currentUserID() const override {
        const auto& user = service_.currentUser();
        return user ? std::optional(user->id) : std::nullopt;
    }
    [[nodiscard]] bool isAuthenticated() const override { return service_.isAuthenticated(); }
    [[nodiscard]] Signal<>& changed() override { return service_.changed; }
    [[nodiscard]] Task<Result<void, std::string>> signOut() override;
    [[nodiscard]] Task<Result<void, std::string>> eraseAccount() override;
    [[nodiscard]] Task<Result<std::string, std::string>> validAccessToken() override;

private:
    account::AuthenticationService& service_;
};

}  // namespace rizi::app
