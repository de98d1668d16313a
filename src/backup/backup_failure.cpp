/*
 * Gives the different causes of a failed backup one sentence each and answers which cause it was.
 * Both work on the variant in cause_, which the constructor here fills from a store failure;
 * description picks the wording by the type held, and the overloads of is compare the held value
 * with one error.
 */
#include "backup/backup_failure.hpp"

namespace rizi::backup {

// Each store cause is moved over as its own type, so everything a StoreFailure can hold must also
// convert to Cause, or this does not compile.
BackupFailure::BackupFailure(store::StoreFailure failure)
    : cause_(std::visit([](auto&& cause) -> Cause { return std::move(cause); }, std::move(failure.cause))) {}

std::string BackupFailure::description() const {
    return std::visit(
        [](const auto& cause) -> std::string {
            using C = std::decay_t<decltype(cause)>;
            if constexpr (std::is_same_v<C, sealing::VaultError>) {
                return std::string(sealing::description(cause));
            } else if constexpr (std::is_same_v<C, CaptureError>) {
                return cause == CaptureError::sourceChanged ? "The notebook changed while it was being backed up."
                                                            : "The notebook's records stayed busy.";
            } else if constexpr (std::is_same_v<C, ServiceRefusal> || std::is_same_v<C, RestoreRefusal>) {
                return cause.message;
            } else if constexpr (std::is_same_v<C, TransferError>) {
                return "The backup service no longer knows the prepared upload.";
            } else if constexpr (std::is_same_v<C, NotebookTooLarge>) {
                return std::string(kNotebookTooLargeText);
            } else if constexpr (std::is_same_v<C, Cancelled>) {
                return "The backup was stopped.";
            } else {
                // The remaining types word themselves: a type added to Cause needs a description()
                // or a branch above.
                return cause.description();
            }
        },
        cause_);
}

bool BackupFailure::is(sealing::VaultError error) const {
    if (const auto* vault = std::get_if<sealing::VaultError>(&cause_)) return *vault == error;
    if (const auto* seal = std::get_if<sealing::SealError>(&cause_)) return seal->is(error);
    return false;
}

bool BackupFailure::is(CaptureError error) const {
    const auto* capture = std::get_if<CaptureError>(&cause_);
    return capture != nullptr && *capture == error;
}

bool BackupFailure::is(TransferError error) const {
    const auto* transfer = std::get_if<TransferError>(&cause_);
    return transfer != nullptr && *transfer == error;
}

}  // namespace rizi::backup
