#pragma once

// The one format of everything the notebook writes encrypted: the ten-byte vault magic
// ("REVODUDED" and the format byte 1), then AES-256-GCM nonce, ciphertext and tag. The magic
// and a text label are the associated data, so a blob sealed for one place (one record, one
// file) cannot be opened as another.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/crypto.hpp"
#include "base/result.hpp"
#include "base/secure_bytes.hpp"
#include "sealing/vault_error.hpp"

namespace rizi::sealing {

inline constexpr std::array<std::uint8_t, 10> kVaultMagic = {'R', 'E', 'V', 'O', 'D', 'U', 'D', 'E', 'D', 0x01};
inline constexpr std::size_t kSealedOverhead = kVaultMagic.size() + crypto::kGcmNonceSize + crypto::kGcmTagSize;

// Why sealed data did not open: the vault's own error (no magic), or the cipher's (too short,
// wrong key or label, altered bytes).
struct SealError {
    std::variant<VaultError, crypto::CryptoError> cause;
    [[nodiscard]] std::string description() const;
    [[nodiscard]] bool is(VaultError error) const {
        return std::holds_alternative<VaultError>(cause) && std::get<VaultError>(cause) == error;
    }
};

[[nodiscard]] std::vector<std::uint8_t> sealVaultData(std::span<const std::uint8_t> plaintext,
                                                      const crypto::SymmetricKey& key, std::string_view label);
[[nodiscard]] Result<SecureBytes, SealError> openVaultData(std::span<const std::uint8_t> sealed,
                                                           const crypto::SymmetricKey& key, std::string_view label);

// Opens many sealed blobs under one key, on one thread at a time, as openVaultData does: the
// key is set up once and nothing is allocated per blob (the bulk reading of a notebook). The
// set-up key is wiped when the opener goes.
class VaultDataOpener final {
public:
    explicit VaultDataOpener(const crypto::SymmetricKey& key) : opener_(key) {}

    // The plaintext into `plaintext`, whose block is reused; it holds nothing after a failure.
    [[nodiscard]] Result<void, SealError> open(std::span<const std::uint8_t> sealed, std::string_view label,
                                               SecureBytes& plaintext);

private:
    crypto::GcmOpener opener_;
};

}  // namespace rizi::sealing
