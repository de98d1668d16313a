#pragma once

// Asks the person at the computer to prove they are the account's user before a protected
// secret is read. In the program it is a prompt of our own that checks the password (or a
// fingerprint reader) through PAM; tests give a scripted answer.

#include <string_view>

#include "base/task.hpp"
#include "vault/vault_texts.hpp"

namespace rizi::vault {

// `cancelled`: the person closed the prompt. `failed`: the attempts allowed were used up.
enum class PresenceResult { confirmed, cancelled, failed };

// The moment the notebook key is read, which the prompt names: a new notebook's key read back
// once, the unlock, and a key recovered from the words checked against the one kept here.
enum class PresenceReason { creating, unlocking, restoring };

// What the prompt says for a reason: the line at its top and its confirming button.
struct PresenceWords {
    std::string_view reason;
    std::string_view confirm;
};

[[nodiscard]] constexpr PresenceWords presenceWords(PresenceReason reason) {
    switch (reason) {
        case PresenceReason::creating:
            return {texts::kCreatingReason, texts::kCreateConfirm};
        case PresenceReason::restoring:
            return {texts::kRestoringReason, texts::kRestoreConfirm};
        case PresenceReason::unlocking:
            break;
    }
    return {texts::kUnlockingReason, texts::kUnlockConfirm};
}

class UserPresence {
public:
    virtual ~UserPresence() = default;
    // Awaited on the main executor: the prompt is open until the person answers, and the task
    // resumes with the answer. The prompt names `reason`.
    [[nodiscard]] virtual Task<PresenceResult> confirm(PresenceReason reason) = 0;
};

}  // namespace rizi::vault
