#pragma once

// The passkey envelope kept in the clear as "notebook-key.vault" in an account's folder: a
// wrapped copy of the notebook key and what is needed to ask the passkey for the unwrapping key.
// The program only reads envelopes; it never writes one or registers a passkey.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/secure_bytes.hpp"
#include "sealing/sealed_data.hpp"
#include "sealing/vault_error.hpp"

namespace rizi::sealing {

struct VaultRecoveryEnvelope {
    std::int64_t version = 0;
    std::string accountID;
    std::string domain;
    std::vector<std::uint8_t> credentialID;
    std::vector<std::uint8_t> userID;
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> wrappedKey;

    // Byte strings are base64 text in the JSON.
    [[nodiscard]] static Result<VaultRecoveryEnvelope, json::JsonError> decode(std::string_view text);
    // Version 1, this account, a 32-byte salt and user id, a domain, a credential of 1 to 1024
    // bytes and a wrapped key of at most 255 bytes; anything else is not an envelope of ours.
    [[nodiscard]] Result<void, VaultError> validate(std::string_view account) const;

    // The seal's label: the envelope tag, account, domain, credential, user and salt (the byte
    // strings in base64), one per line, so the wrapped key opens only inside this envelope.
    [[nodiscard]] std::string associatedData() const;
    // The 32 notebook-key bytes, unwrapped with the passkey's PRF output.
    [[nodiscard]] Result<SecureBytes, SealError> openWrappedKey(const crypto::SymmetricKey& prfKey) const;
};

enum class VaultPasskeyError { notConfigured, unsupported, invalidCredential };

[[nodiscard]] constexpr std::string_view description(VaultPasskeyError error) {
    switch (error) {
        case VaultPasskeyError::notConfigured:
            return "Notebook passkeys are not available in this build. Your existing notebook has not been changed.";
        case VaultPasskeyError::unsupported:
            return "Choose a security key or passkey that supports notebook encryption (the hmac-secret "
                   "extension). Your existing notebook has not been changed.";
        case VaultPasskeyError::invalidCredential:
            return "This passkey could not unlock the notebook. Your encrypted files have been kept.";
    }
    return {};
}

// What a passkey answered to an assertion request for the envelope's credential.
struct PasskeyAssertion {
    std::vector<std::uint8_t> credentialID;
    std::vector<std::uint8_t> userID;
    crypto::SymmetricKey prfKey;  // the PRF output for the envelope's salt
    bool userVerified = false;
};

// The PRF key, when the answer is for the envelope's credential and user and the person was
// verified; invalidCredential otherwise.
[[nodiscard]] Result<crypto::SymmetricKey, VaultPasskeyError> acceptAssertion(const VaultRecoveryEnvelope& envelope,
                                                                              PasskeyAssertion assertion);

// The relying-party identifier the program was built with, when it is a usable lower-case
// host name; none for an empty or unexpanded setting, a path, a bare name or a ".invalid" one.
[[nodiscard]] std::optional<std::string> validatedPasskeyDomain(const std::optional<std::string>& value);

// The salt an authenticator's hmac-secret extension gets for a PRF input:
// SHA-256("WebAuthn PRF" || 0x00 || input), as browsers map the two.
[[nodiscard]] std::array<std::uint8_t, 32> hmacSecretSalt(std::span<const std::uint8_t> prfInput);

// The user-verified bit (0x04) of the flags byte that follows the 32-byte relying-party hash
// in WebAuthn authenticator data; data of 36 bytes or less never counts.
[[nodiscard]] bool authenticatorDataUserVerified(std::span<const std::uint8_t> authenticatorData);

}  // namespace rizi::sealing

namespace rizi::json {
template <>
struct Codec<sealing::VaultRecoveryEnvelope> {
    static Json encode(const sealing::VaultRecoveryEnvelope& envelope);
    static sealing::VaultRecoveryEnvelope decode(const Json& node, DecodeContext& context);
};
}  // namespace rizi::json
