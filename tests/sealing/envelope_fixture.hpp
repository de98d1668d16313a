#pragma once

#include <string>

#include "sealing/passkey_envelope.hpp"

namespace rizi::sealing::testing {

// A passkey envelope of the right form for `account`, with nothing wrapped yet.
inline VaultRecoveryEnvelope sampleEnvelope(std::string account = "account-1") {
    VaultRecoveryEnvelope envelope;
    envelope.version = 1;
    envelope.accountID = std::move(account);
    envelope.domain = "notebook.example";
    envelope.credentialID = {1, 2, 3};
    envelope.userID.assign(32, 7);
    envelope.salt.assign(32, 9);
    return envelope;
}

}  // namespace rizi::sealing::testing
