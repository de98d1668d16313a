#pragma once

// How the vault reaches a passkey: the relying-party domain the program was built for and an
// assertion for an envelope's credential that yields its PRF output. The program asks only; it
// never registers a passkey.

#include <optional>
#include <string>

#include "base/crypto.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "sealing/passkey_envelope.hpp"

namespace rizi::vault {

class VaultPasskeyServicing {
public:
    virtual ~VaultPasskeyServicing() = default;
    [[nodiscard]] virtual std::optional<std::string> domain() const = 0;
    // The envelope's PRF key once the passkey answered for its credential and user with the
    // person verified; fails with a message (the passkey errors, a dismissed or cancelled
    // prompt, a device failure). Runs from the main thread.
    [[nodiscard]] virtual Task<Result<crypto::SymmetricKey, std::string>> assertRecoveryKey(
        sealing::VaultRecoveryEnvelope envelope) = 0;
};

}  // namespace rizi::vault
