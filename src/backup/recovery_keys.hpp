#pragma once

// The texts through which the recovery material reaches the backup service: the envelope text
// (the envelope's JSON with its keys sorted, then standard base64) and the device-proof public
// key text (standard base64 of the raw 32-byte key). One envelope always gives the same text, so
// the service's copy can be compared with ours and a replaced one named by its digest.

#include <string>
#include <string_view>

#include "backup/backup_failure.hpp"
#include "base/crypto.hpp"
#include "vault/recovery_words.hpp"

namespace rizi::backup {

[[nodiscard]] BackupResult<std::string> envelopeText(const vault::NotebookRecoveryEnvelope& envelope);
// The envelope an envelope text carries.
[[nodiscard]] BackupResult<vault::NotebookRecoveryEnvelope> envelopeFromText(std::string_view text);
[[nodiscard]] std::string deviceProofPublicKeyText(const crypto::SymmetricKey& notebookKey, std::string_view account);

}  // namespace rizi::backup
