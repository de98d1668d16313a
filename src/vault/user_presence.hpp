#pragma once

// Asks the person at the computer to prove they are the account's user before a protected
// secret is read. In the program it is a prompt of our own that checks the password (or a
// fingerprint reader) through PAM; tests give a scripted answer.

#include <string_view>

namespace rizi::vault {

enum class PresenceResult { confirmed, cancelled, failed };

class UserPresence {
public:
    virtual ~UserPresence() = default;
    // Blocks while the prompt is up; `reason` is shown to the person.
    [[nodiscard]] virtual PresenceResult confirm(std::string_view reason) = 0;
};

}  // namespace rizi::vault
