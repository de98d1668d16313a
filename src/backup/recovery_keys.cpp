/*
 * Turns a recovery envelope into text and back, and gives the text of the device proof's public
 * key; an error from the JSON code is passed on unchanged.
 */
#include "backup/recovery_keys.hpp"

#include "base/encoding.hpp"

namespace rizi::backup {

BackupResult<std::string> envelopeText(const vault::NotebookRecoveryEnvelope& envelope) {
    auto node = json::encode(envelope);
    if (!node) return fail(std::move(node).error());
    auto sorted = json::dumpSortedKeys(*node);
    if (!sorted) return fail(std::move(sorted).error());
    return encoding::base64Encode(*sorted);
}

BackupResult<vault::NotebookRecoveryEnvelope> envelopeFromText(std::string_view text) {
    const auto bytes = encoding::base64Decode(text);
    // Text that is not base64 counts as a bad envelope.
    if (!bytes) return fail(sealing::VaultError::invalidEnvelope);
    auto envelope = json::decodeText<vault::NotebookRecoveryEnvelope>(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!envelope) return fail(std::move(envelope).error());
    return std::move(envelope).value();
}

std::string deviceProofPublicKeyText(const crypto::SymmetricKey& notebookKey, std::string_view account) {
    // The key is made from the notebook key and the account; only its public half goes into the
    // text.
    const auto key = vault::NotebookRecoveryEnvelope::deviceProofKey(notebookKey, account);
    return encoding::base64Encode(key.publicKey());
}

}  // namespace rizi::backup
