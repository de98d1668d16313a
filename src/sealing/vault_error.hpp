/*
 * Names the ways the vault can refuse an operation and gives each a fixed sentence to show.
 */
#pragma once

// The vault's errors. Each sentence says what was kept.

#include <string_view>

namespace rizi::sealing {

enum class VaultError { invalidEnvelope, invalidStore, missingKey, locked };

// The views point at string literals, so they stay valid for the whole run.
[[nodiscard]] constexpr std::string_view description(VaultError error) {
    switch (error) {
        case VaultError::invalidEnvelope:
            return "The encrypted data could not be verified. It has not been replaced or reset.";
        case VaultError::invalidStore:
            return "The encrypted data store could not be read. It has not been replaced or reset.";
        case VaultError::missingKey:
            return "This computer\u2019s encryption key is unavailable. Your encrypted files have been kept. "
                   "Rizi Divirur cannot reset or recover this key.";
        case VaultError::locked:
            return "Unlock your data to continue.";
    }
    // Reached only by a value outside the four enumerators; the text is then empty.
    return {};
}

}  // namespace rizi::sealing
