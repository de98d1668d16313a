#pragma once

// Why a backup operation failed. The causes pass through as they came: the vault's own errors,
// sealed data that did not open, the file system's error, a document that did not decode, the
// keyring's status, the two capture failures that only mean "not now", or cancellation.

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "sealing/sealed_data.hpp"
#include "sealing/vault_error.hpp"
#include "store/store_failure.hpp"
#include "vault/vault_keychain.hpp"

namespace rizi::backup {

// A capture that must wait: the notebook changed while it was read, or its writer kept the
// record database locked. Neither is a fault; the next pass tries again.
enum class CaptureError { sourceChanged, databaseBusy };

// The notebook needs more objects than one backup may hold; waiting does not help.
struct NotebookTooLarge {
    friend bool operator==(const NotebookTooLarge&, const NotebookTooLarge&) = default;
};
inline constexpr std::string_view kNotebookTooLargeText =
    "This notebook is too large to back up. Your local notebook is safe.";

// The backup service refused, or could not be asked; the message is what the clinician reads.
// `passedOn` carries the sentence of a cause from below (the sign-in's token, the network).
struct ServiceRefusal {
    enum class Kind { unavailable, conflict, notAuthorized, notAuthenticated, passedOn };
    Kind kind = Kind::unavailable;
    std::string message;
    friend bool operator==(const ServiceRefusal&, const ServiceRefusal&) = default;
};

// The service no longer knows the prepared upload that a request named; the pass starts the
// upload over.
enum class TransferError { expired };

// A restore refused to go on; the message says why and what was kept.
struct RestoreRefusal {
    std::string message;
    friend bool operator==(const RestoreRefusal&, const RestoreRefusal&) = default;
};

// The work was asked to stop.
struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
};

class BackupFailure final {
public:
    using Cause = std::variant<sealing::VaultError, CaptureError, sealing::SealError, files::FileError, json::JsonError,
                               vault::KeychainError, store::NotebookInUse, ServiceRefusal, TransferError,
                               NotebookTooLarge, RestoreRefusal, Cancelled>;

    template <class C>
    requires std::is_constructible_v<Cause, C> BackupFailure(C cause) : cause_(std::move(cause)) {}
    // The store's causes, unwrapped.
    BackupFailure(store::StoreFailure failure);

    [[nodiscard]] const Cause& cause() const { return cause_; }
    // The vault's and the keyring's sentences, the cause's own text otherwise.
    [[nodiscard]] std::string description() const;
    // True for that vault error, held directly or inside a seal error.
    [[nodiscard]] bool is(sealing::VaultError error) const;
    [[nodiscard]] bool is(CaptureError error) const;
    [[nodiscard]] bool is(TransferError error) const;
    [[nodiscard]] const ServiceRefusal* refusal() const { return std::get_if<ServiceRefusal>(&cause_); }
    [[nodiscard]] bool isCancelled() const { return std::holds_alternative<Cancelled>(cause_); }
    [[nodiscard]] const files::FileError* fileError() const { return std::get_if<files::FileError>(&cause_); }

private:
    Cause cause_;
};

template <class T>
using BackupResult = Result<T, BackupFailure>;

}  // namespace rizi::backup
