#pragma once

// Why an operation on the encrypted record database failed. The causes pass through as they
// came: the vault's own errors, a payload that did not open, the file system's error, a
// header that did not decode, or the notebook held by another process.

#include <string>
#include <variant>

#include "base/files.hpp"
#include "base/json.hpp"
#include "sealing/sealed_data.hpp"
#include "sealing/vault_error.hpp"

namespace rizi::store {

// Another process holds the notebook's lock (see store/notebook_lock.hpp).
struct NotebookInUse {
    [[nodiscard]] std::string description() const;
    friend bool operator==(const NotebookInUse&, const NotebookInUse&) = default;
};

struct StoreFailure {
    std::variant<sealing::VaultError, sealing::SealError, files::FileError, json::JsonError, NotebookInUse> cause;

    // The sentence users see: the vault error's own, else the cause's description.
    [[nodiscard]] std::string description() const;
    // True for that vault error, held directly or inside a seal error.
    [[nodiscard]] bool is(sealing::VaultError error) const;
    [[nodiscard]] bool isInUse() const { return std::holds_alternative<NotebookInUse>(cause); }
};

}  // namespace rizi::store
