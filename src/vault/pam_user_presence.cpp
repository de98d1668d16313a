#include "vault/pam_user_presence.hpp"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/background.hpp"
#include "base/crypto.hpp"

namespace rizi::vault {
namespace {

std::string currentUser() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
    return {};
}

// Answers PAM's hidden prompts with the password; other messages need no answer.
int conversation(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
    const auto* password = static_cast<const SecureBytes*>(data);
    auto* replies =
        static_cast<struct pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (replies == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style != PAM_PROMPT_ECHO_OFF) continue;
        // PAM frees (and is expected to wipe) the copy it is given.
        auto* copy = static_cast<char*>(std::calloc(password->size() + 1, 1));
        if (copy == nullptr) {
            std::free(replies);
            return PAM_BUF_ERR;
        }
        std::memcpy(copy, password->data(), password->size());
        replies[i].resp = copy;
    }
    *responses = replies;
    return PAM_SUCCESS;
}

}  // namespace

PamUserPresence::PamUserPresence(PasswordPrompt& prompt, std::string service, std::optional<std::string> user)
    : prompt_(prompt), service_(std::move(service)), user_(user ? std::move(*user) : currentUser()) {}

bool PamUserPresence::authenticate(const std::string& service, const std::string& user, const SecureBytes& password) {
    struct pam_conv conv {
        conversation, const_cast<SecureBytes*>(&password)
    };
    pam_handle_t* handle = nullptr;
    if (pam_start(service.c_str(), user.c_str(), &conv, &handle) != PAM_SUCCESS) return false;
    int result = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // The right password of an account that may not be used now (expired, locked by the
    // site's policy) does not count.
    if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    pam_end(handle, result);
    return result == PAM_SUCCESS;
}

Task<PresenceResult> PamUserPresence::confirm(std::string reason) {
    auto asking = prompt_.askPassword(std::move(reason));
    auto password = co_await std::move(asking);
    if (!password) co_return PresenceResult::cancelled;
    auto check = [service = service_, user = user_, &password] { return authenticate(service, user, *password); };
    const bool confirmed = co_await runOn(backgroundExecutor(), std::move(check));
    co_return confirmed ? PresenceResult::confirmed : PresenceResult::failed;
}

}  // namespace rizi::vault
