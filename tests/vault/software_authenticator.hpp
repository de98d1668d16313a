#pragma once

// A security key made of software for the passkey tests: libfido2 talks to it through its own
// io and transport hooks, so the library's real code asks it for assertions with hmac-secret,
// its PIN and its cancellation. It holds one credential (not resident) for one domain.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vault/security_key_passkeys.hpp"

namespace rizi::vault::testing {

class SoftwareAuthenticator final {
public:
    struct Behaviour {
        // Whether the person is verified when asked to be: by the key itself when the request
        // carries "uv", through the PIN otherwise. Sets the UV flag of the answer, and the
        // hmac-secret output comes from the verified secret only when it is set.
        bool userVerified = true;
        // Whether the answer's authenticator data carries the hmac-secret output.
        bool answerHmacSecret = true;
        // Answer with this credential or user instead of the stored ones.
        std::optional<std::vector<std::uint8_t>> answeredCredentialID;
        std::optional<std::vector<std::uint8_t>> answeredUserID;
        // The assertion waits, as for a touch that never comes, until the request is cancelled. After
        // 30 s libfido2 gets no answer instead, so a cancel that is never sent fails rather than hangs.
        bool holdUntilCancelled = false;
        // A key that verifies only with this PIN (no built-in verification). Like a real key of
        // that kind it refuses a request carrying the "uv" option (unsupported option), and
        // answers one without the PIN's authentication unverified.
        std::optional<std::string> pin;
    };

    // What the key was asked: the last assertion request's domain, credentials and "uv" option, and
    // since the key was made, how many assertions were asked, and whether one was cancelled or used the PIN.
    struct Seen {
        std::string rpID;
        std::vector<std::vector<std::uint8_t>> allowList;
        std::optional<bool> uvOption;
        int assertions = 0;
        bool cancelled = false;
        bool pinUsed = false;  // an assertion carried a valid authentication made with the PIN
    };

    // `userID` is the 32-byte user handle given back with each assertion.
    SoftwareAuthenticator(std::string rpID, std::vector<std::uint8_t> credentialID, std::vector<std::uint8_t> userID,
                          Behaviour behaviour);
    // With the usual behaviour (a default argument cannot use the member defaults of a nested type).
    SoftwareAuthenticator(std::string rpID, std::vector<std::uint8_t> credentialID, std::vector<std::uint8_t> userID);
    // Every device opened from it must be released first.
    ~SoftwareAuthenticator();
    SoftwareAuthenticator(const SoftwareAuthenticator&) = delete;
    SoftwareAuthenticator& operator=(const SoftwareAuthenticator&) = delete;

    // The hmac-secret output for a 32-byte salt when the person is verified.
    [[nodiscard]] std::array<std::uint8_t, 32> hmacSecret(std::span<const std::uint8_t> salt) const;
    // The credential's P-256 public key as an uncompressed point, to check signatures with.
    [[nodiscard]] std::array<std::uint8_t, 65> credentialPublicKey() const;

    // A libfido2 device wired to this key, opened with fido_dev_open; empty when opening failed.
    [[nodiscard]] FidoDevice open();

    // Blocks until an assertion request arrives that no earlier call saw; a test fails after 30 s.
    void waitForAssertionRequest();

    [[nodiscard]] Seen seen() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace rizi::vault::testing
