#pragma once

// The person's presence, proved by their own login: the prompt asks for the account password
// and PAM checks it under the program's own service ("rizi-divirur"), so whatever that service
// is set up to accept (the password, a fingerprint reader) serves. The prompt itself is a view;
// the core only sees the answer. The prompt is awaited on the main executor; PAM, which may
// take seconds (a failed attempt is delayed on purpose), runs on the background pool.

#include <optional>
#include <string>
#include <string_view>

#include "base/secure_bytes.hpp"
#include "base/task.hpp"
#include "vault/user_presence.hpp"

namespace rizi::vault {

inline constexpr std::string_view kPamService = "rizi-divirur";

// Shows the reason and asks for the password; nothing when the person cancels. Awaited on the
// main executor, which goes on running while the question is open.
class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    [[nodiscard]] virtual Task<std::optional<SecureBytes>> askPassword(std::string reason) = 0;
};

class PamUserPresence final : public UserPresence {
public:
    // `user` defaults to the user this process runs as.
    PamUserPresence(PasswordPrompt& prompt, std::string service = std::string(kPamService),
                    std::optional<std::string> user = std::nullopt);
    [[nodiscard]] Task<PresenceResult> confirm(std::string reason) override;

    // One PAM authentication of `user` with `password`.
    [[nodiscard]] static bool authenticate(const std::string& service, const std::string& user,
                                           const SecureBytes& password);

private:
    PasswordPrompt& prompt_;
    std::string service_;
    std::string user_;
};

}  // namespace rizi::vault
