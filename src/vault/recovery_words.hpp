#pragma once

// The notebook key can be recovered on another computer from 24 recovery words. The words
// encode 32 bytes of entropy (the published scheme for 256 bits, English word list); a key
// derived from that entropy wraps the notebook key in a small envelope. Whoever holds the words
// and the envelope can recover the key; neither alone is enough.

#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "sealing/sealed_data.hpp"

namespace rizi::vault {

// The 2,048 words in their published order.
[[nodiscard]] const std::vector<std::string>& recoveryWordList();

struct NotebookRecoveryEnvelope {
    std::int64_t version = 1;
    std::string account;
    std::string notebook;  // a UUID's text
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> ciphertext;

    bool operator==(const NotebookRecoveryEnvelope&) const = default;

    // 24 words for 32 bytes of entropy.
    [[nodiscard]] static Result<std::vector<std::string>, sealing::VaultError> recoveryWords(
        std::span<const std::uint8_t> entropy);
    // The entropy back from typed or pasted words (any case, any whitespace between them).
    [[nodiscard]] static Result<SecureBytes, sealing::VaultError> recoveryEntropy(std::string_view phrase);
    [[nodiscard]] static Result<NotebookRecoveryEnvelope, sealing::VaultError> seal(
        std::string account, std::string notebook, std::span<const std::uint8_t> entropy,
        const crypto::SymmetricKey& notebookKey);
    // The notebook key, or why not: a malformed envelope or phrase, or (right checksum, wrong
    // words) the cipher's authentication failure.
    [[nodiscard]] static Result<crypto::SymmetricKey, sealing::SealError> open(const NotebookRecoveryEnvelope& envelope,
                                                                               std::string_view phrase,
                                                                               std::string_view expectedAccount);
    // The signing key that proves to the backup service that a computer holds the notebook key:
    // derived from the notebook key and the account alone, so every computer with the key has the
    // same pair, and a new notebook key makes a new one.
    [[nodiscard]] static crypto::Ed25519PrivateKey deviceProofKey(const crypto::SymmetricKey& notebookKey,
                                                                  std::string_view account);
};

}  // namespace rizi::vault

namespace rizi::json {
template <>
struct Codec<vault::NotebookRecoveryEnvelope> {
    static Json encode(const vault::NotebookRecoveryEnvelope& envelope);
    static vault::NotebookRecoveryEnvelope decode(const Json& node, DecodeContext& context);
};
}  // namespace rizi::json
