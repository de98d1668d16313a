#pragma once

// Asks the person at the computer to prove they are the account's user before a protected
// secret is read. In the program it is a prompt of our own that checks the password (or a
// fingerprint reader) through PAM; tests give a scripted answer.

#include <string>

#include "base/task.hpp"

namespace rizi::vault {

enum class PresenceResult { confirmed, cancelled, failed };

class UserPresence {
public:
    virtual ~UserPresence() = default;
    // Awaited on the main executor: the prompt is open until the person answers, and the task
    // resumes with the answer. `reason` is shown to the person.
    [[nodiscard]] virtual Task<PresenceResult> confirm(std::string reason) = 0;
};

}  // namespace rizi::vault
