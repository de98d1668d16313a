#pragma once

// One browser authorization (OAuth 2.0 authorization code with PKCE): it makes the state and
// the code verifier, builds the authorize address, and waits for the redirect that the
// browser hands back. A redirect is taken only while the flow waits, only with the exact
// redirect address followed by its query and the flow's state, and only once. The wait ends
// with `cancel()` or after `kSignInTimeout`, both as cancelled.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "base/clock.hpp"
#include "base/result.hpp"
#include "base/task.hpp"

namespace rizi::account {

inline constexpr Duration kSignInTimeout = std::chrono::minutes(10);

struct AuthorizationRequest {
    std::string authorizationEndpoint;
    std::string clientID;
    std::string redirectURL;
    std::string scope;  // space-separated
    std::optional<std::string> nonce;
    std::vector<std::pair<std::string, std::string>> additionalParameters;
};

class AuthorizationFlow final {
public:
    enum class Failure { cancelled, providerError, noCode };
    struct Error {
        Failure failure = Failure::cancelled;
        std::string providerError;  // the "error" the page sent back
    };

    AuthorizationFlow(const AuthorizationRequest& request, Clock& clock, Executor& main);
    ~AuthorizationFlow();
    AuthorizationFlow(const AuthorizationFlow&) = delete;
    AuthorizationFlow& operator=(const AuthorizationFlow&) = delete;

    [[nodiscard]] const std::string& authorizationAddress() const { return address_; }
    [[nodiscard]] const std::string& codeVerifier() const { return codeVerifier_; }

    // The authorization code of the redirect.
    [[nodiscard]] Task<Result<std::string, Error>> code();
    bool handleRedirect(const std::string& address);
    void cancel();

private:
    void end();

    std::string redirectURL_;
    std::string state_;
    std::string codeVerifier_;
    std::string address_;
    std::shared_ptr<Channel<std::string, Error>> redirects_ = Channel<std::string, Error>::create(1);
    Timer timeout_;
    bool answered_ = false;
};

// One browser sign-in at a time: the flow in progress, and the guard that ends it however the
// sign-in ends.
class BrowserSignInSlot final {
public:
    [[nodiscard]] bool isActive() const { return active_; }
    bool handleRedirect(const std::string& address) { return flow_ && flow_->handleRedirect(address); }
    void cancel() {
        if (flow_) flow_->cancel();
    }

    class Hold final {
    public:
        explicit Hold(BrowserSignInSlot& slot) : slot_(slot) { slot_.active_ = true; }
        ~Hold() {
            slot_.active_ = false;
            slot_.flow_.reset();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        BrowserSignInSlot& slot_;
    };
    // Marks the slot taken until the returned guard goes.
    [[nodiscard]] Hold hold() { return Hold(*this); }
    AuthorizationFlow& begin(const AuthorizationRequest& request, Clock& clock, Executor& main) {
        flow_ = std::make_unique<AuthorizationFlow>(request, clock, main);
        return *flow_;
    }

private:
    bool active_ = false;
    std::unique_ptr<AuthorizationFlow> flow_;
};

}  // namespace rizi::account
