#pragma once

// The older form of a notebook file, and the form of closing-recovery copies: every record as
// one sealed JSON document {"version":1,"snapshots":[...]}. A file that starts with the SQLite
// header is a record database; anything else is read as a sealed archive.

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "model/snapshot.hpp"
#include "sealing/vault_access.hpp"
#include "store/store_failure.hpp"

namespace rizi::store {

struct WholeStoreArchive {
    std::int64_t version = 1;
    std::vector<model::Snapshot> snapshots;
};

[[nodiscard]] Result<std::string, json::JsonError> encodeArchive(const WholeStoreArchive& archive);
[[nodiscard]] Result<WholeStoreArchive, json::JsonError> decodeArchive(std::string_view text);

// Whether the file's first 16 bytes are "SQLite format 3" and a NUL byte.
[[nodiscard]] Result<bool, files::FileError> hasSQLiteHeader(const std::filesystem::path& file);

// Seals the archive of these snapshots under the account's archive label.
[[nodiscard]] Result<std::vector<std::uint8_t>, StoreFailure> sealArchive(const std::vector<model::Snapshot>& snapshots,
                                                                          const sealing::VaultAccess& access);
[[nodiscard]] Result<std::vector<std::uint8_t>, StoreFailure> sealArchive(const std::vector<model::Snapshot>& snapshots,
                                                                          const crypto::SymmetricKey& key,
                                                                          std::string_view accountID);
// Opens, decodes and checks the version (1); anything else is an unreadable store.
[[nodiscard]] Result<std::vector<model::Snapshot>, StoreFailure> openArchive(std::span<const std::uint8_t> sealed,
                                                                             const crypto::SymmetricKey& key,
                                                                             std::string_view accountID);

}  // namespace rizi::store

namespace rizi::json {
template <>
struct Codec<store::WholeStoreArchive> {
    static store::WholeStoreArchive decode(const Json& node, DecodeContext& context);
};
}  // namespace rizi::json
