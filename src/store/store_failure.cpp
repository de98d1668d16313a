/*
 * Turns the stored cause of a failure into a sentence for users, and tests it for one particular
 * vault error.
 */
#include "store/store_failure.hpp"

namespace rizi::store {

std::string NotebookInUse::description() const {
    return "This notebook is open in another copy of Rizi Divirur. It has not been changed.";
}

std::string StoreFailure::description() const {
    return std::visit(
        [](const auto& error) -> std::string {
            using Cause = std::decay_t<decltype(error)>;
            // Vault errors get their text from a free function, the other causes from a member.
            // The branch not taken is discarded at compile time, so each type needs just its own
            // form.
            if constexpr (std::is_same_v<Cause, sealing::VaultError>) {
                return std::string(sealing::description(error));
            } else {
                return error.description();
            }
        },
        cause);
}

bool StoreFailure::is(sealing::VaultError error) const {
    if (const auto* vaultError = std::get_if<sealing::VaultError>(&cause)) return *vaultError == error;
    // A seal error is asked in turn, so callers need not know which of the two carried the vault
    // error.
    if (const auto* sealError = std::get_if<sealing::SealError>(&cause)) return sealError->is(error);
    return false;
}

}  // namespace rizi::store
