#pragma once

// The person's presence, proved by their own login: the prompt asks for the account password
// and PAM checks it under the program's own service ("rizi-divirur"), so whatever that service
// is set up to accept (the password, a fingerprint reader) serves. The prompt itself is a view;
// the core only sees the answers. The prompt is awaited on the main executor; PAM, which may
// take seconds (a failed attempt is delayed on purpose), runs on the background pool.
//
// One prompt stays open across attempts: a refused password leaves it up with PAM's own words
// (a message the modules sent, else PAM's description of the result) and takes another. The
// attempts end at the third refusal, or earlier when a module says no more may be made
// (PAM_MAXTRIES); only then is the presence `failed`. PAM's conversation cannot wait for the
// person (no thread waits on the main thread), so each attempt is one PAM transaction answered
// with the password typed before it began.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/secure_bytes.hpp"
#include "base/task.hpp"
#include "vault/user_presence.hpp"

namespace rizi::vault {

inline constexpr std::string_view kPamService = "rizi-divirur";
inline constexpr int kPresenceAttempts = 3;

// What the password prompt shows: why it asks, and whose password it takes.
struct PasswordQuestion {
    PresenceReason reason = PresenceReason::unlocking;
    std::string account;  // the person's name as this computer knows it
};

// The sentence that names the account: "Enter the password of <account> on this computer."
[[nodiscard]] std::string accountSentence(std::string_view account);

class PasswordPrompt {
public:
    // One open prompt; destroying it takes the prompt down.
    class Asking {
    public:
        virtual ~Asking() = default;
        // Awaited on the main executor, which goes on running while the question is open: the
        // next typed password; none when the person cancels (or the prompt went with its window).
        [[nodiscard]] virtual Task<std::optional<SecureBytes>> nextPassword() = 0;
        // The last password was refused with PAM's `message`: the prompt shows it and takes
        // another.
        virtual void refuse(std::string message) = 0;
    };

    virtual ~PasswordPrompt() = default;
    [[nodiscard]] virtual std::unique_ptr<Asking> open(PasswordQuestion question) = 0;
};

// One PAM authentication's end: confirmed, refused (another attempt may follow) or refused for
// good, with PAM's words about it.
struct PamAnswer {
    enum class Outcome { confirmed, refused, ended };
    Outcome outcome = Outcome::refused;
    std::string message;
};

class PamUserPresence final : public UserPresence {
public:
    // `user` defaults to the user this process runs as.
    PamUserPresence(PasswordPrompt& prompt, std::string service = std::string(kPamService),
                    std::optional<std::string> user = std::nullopt);
    [[nodiscard]] Task<PresenceResult> confirm(PresenceReason reason) override;

    // One PAM authentication of `user` with `password`.
    [[nodiscard]] static PamAnswer authenticate(const std::string& service, const std::string& user,
                                                const SecureBytes& password);
    // How the prompt names `user`: the real name of its passwd entry (the GECOS field's first
    // part), as the desktop's own dialogs do, else the login name.
    [[nodiscard]] static std::string displayName(const std::string& user);

private:
    PasswordPrompt& prompt_;
    std::string service_;
    std::string user_;
};

}  // namespace rizi::vault
