#pragma once

// The passkey envelope kept in the clear as "notebook-key.vault" in an account's folder: a
// wrapped copy of the notebook key and what is needed to ask the passkey for the unwrapping key.
// Only its form is checked here; making and opening it belong to the passkey restore.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "vault/vault_error.hpp"

namespace rizi::vault {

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
};

}  // namespace rizi::vault

namespace rizi::json {
template <>
struct Codec<vault::VaultRecoveryEnvelope> {
    static Json encode(const vault::VaultRecoveryEnvelope& envelope);
    static vault::VaultRecoveryEnvelope decode(const Json& node, DecodeContext& context);
};
}  // namespace rizi::json
