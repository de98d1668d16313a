#include "vault/pam_user_presence.hpp"

#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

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

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// What one transaction's conversation needs: the password for PAM's hidden prompts, and the
// words the modules said on the way (no secret: shown to the person, never logged).
struct Conversation {
    const SecureBytes* password = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> notes;
};

// Answers PAM's hidden prompts with the password and keeps the modules' messages; other prompts
// get no answer.
int converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
    auto& conversation = *static_cast<Conversation*>(data);
    auto* replies =
        static_cast<struct pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (replies == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const std::string_view text = messages[i]->msg != nullptr ? messages[i]->msg : "";
        if (messages[i]->msg_style == PAM_ERROR_MSG) conversation.errors.push_back(trimmed(text));
        if (messages[i]->msg_style == PAM_TEXT_INFO) conversation.notes.push_back(trimmed(text));
        if (messages[i]->msg_style != PAM_PROMPT_ECHO_OFF) continue;
        // PAM frees (and is expected to wipe) the copy it is given.
        const SecureBytes& password = *conversation.password;
        auto* copy = static_cast<char*>(std::calloc(password.size() + 1, 1));
        if (copy == nullptr) {
            for (int answered = 0; answered < i; ++answered) {
                if (replies[answered].resp == nullptr) continue;
                crypto::wipe(std::span(reinterpret_cast<std::uint8_t*>(replies[answered].resp),
                                       std::strlen(replies[answered].resp)));
                std::free(replies[answered].resp);
            }
            std::free(replies);
            return PAM_BUF_ERR;
        }
        std::memcpy(copy, password.data(), password.size());
        replies[i].resp = copy;
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// The words shown for a refusal: the modules' last error, else their last note, else PAM's
// description of the result.
std::string refusalWords(const Conversation& conversation, pam_handle_t* handle, int result) {
    for (const auto* said : {&conversation.errors, &conversation.notes}) {
        for (auto message = said->rbegin(); message != said->rend(); ++message) {
            if (!message->empty()) return *message;
        }
    }
    const char* described = pam_strerror(handle, result);
    return described != nullptr ? described : std::string();
}

}  // namespace

std::string accountSentence(std::string_view account) {
    std::string sentence(texts::kPresenceAccountBefore);
    sentence.append(account);
    sentence.append(texts::kPresenceAccountAfter);
    return sentence;
}

PamUserPresence::PamUserPresence(PasswordPrompt& prompt, std::string service, std::optional<std::string> user)
    : prompt_(prompt), service_(std::move(service)), user_(user ? std::move(*user) : currentUser()) {}

std::string PamUserPresence::displayName(const std::string& user) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_gecos == nullptr) {
        return user;
    }
    // "Real Name,Room,Work phone,Home phone,Other": the name is the part before the first comma.
    const std::string_view gecos(found->pw_gecos);
    std::string name = trimmed(gecos.substr(0, gecos.find(',')));
    return name.empty() ? user : name;
}

PamAnswer PamUserPresence::authenticate(const std::string& service, const std::string& user,
                                        const SecureBytes& password) {
    Conversation conversation{.password = &password};
    struct pam_conv conv {
        converse, &conversation
    };
    pam_handle_t* handle = nullptr;
    if (const int started = pam_start(service.c_str(), user.c_str(), &conv, &handle); started != PAM_SUCCESS) {
        PamAnswer answer{PamAnswer::Outcome::ended, refusalWords(conversation, handle, started)};
        if (handle != nullptr) pam_end(handle, started);
        return answer;
    }
    int result = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    // The right password of an account that may not be used now (expired, locked by the
    // site's policy) does not count.
    if (result == PAM_SUCCESS) result = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    PamAnswer answer;
    if (result == PAM_SUCCESS) {
        answer.outcome = PamAnswer::Outcome::confirmed;
    } else {
        // A module that counts failures says when no more may be made.
        answer.outcome =
            result == PAM_MAXTRIES || result == PAM_ABORT ? PamAnswer::Outcome::ended : PamAnswer::Outcome::refused;
        answer.message = refusalWords(conversation, handle, result);
    }
    pam_end(handle, result);
    return answer;
}

Task<PresenceResult> PamUserPresence::confirm(PresenceReason reason) {
    // The passwd entry may come from a directory service: looked up off the main thread too.
    auto lookUp = [user = user_] { return displayName(user); };
    auto account = co_await runOn(backgroundExecutor(), std::move(lookUp));
    const auto asking = prompt_.open(PasswordQuestion{reason, std::move(account)});
    for (int attempt = 1;; ++attempt) {
        auto next = asking->nextPassword();
        auto password = co_await std::move(next);
        if (!password) co_return PresenceResult::cancelled;
        auto check = [service = service_, user = user_, &password] { return authenticate(service, user, *password); };
        auto answer = co_await runOn(backgroundExecutor(), std::move(check));
        if (answer.outcome == PamAnswer::Outcome::confirmed) co_return PresenceResult::confirmed;
        if (answer.outcome == PamAnswer::Outcome::ended || attempt >= kPresenceAttempts) {
            co_return PresenceResult::failed;
        }
        asking->refuse(std::move(answer.message));
    }
}

}  // namespace rizi::vault
