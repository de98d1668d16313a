#pragma once

// Reading a notebook's rows beside its writer. The opening checks and opens every row once and
// keeps only each record's identifier and the digest of its sealed row; a record's data is read
// when first used, by a RecordReader of the store's own on connections of its own, checked
// against the digest the opening saw. It never waits for the writer's queue, so the main thread's
// reads never wait for a save being sealed, hashed or written (only, briefly, for SQLite's lock
// while a commit reaches the disk).
//
// RowOpener is one thread's tools for checking and opening rows, used by the opening as well.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.hpp"
#include "base/result.hpp"
#include "base/secure_bytes.hpp"
#include "sealing/sealed_data.hpp"
#include "sealing/vault_access.hpp"
#include "store/sqlite.hpp"
#include "store/store_failure.hpp"

namespace rizi::store {

// Each part reused from row to row so that a row costs its bytes alone: the key set up once, a
// hasher, the row's label and its plaintext. The plaintext and the set-up key are wiped when it
// goes. One thread at a time.
class RowOpener final {
public:
    // Fails with `VaultError::locked` once the access holds no key.
    [[nodiscard]] static Result<RowOpener, StoreFailure> make(const sealing::VaultAccess& access);

    [[nodiscard]] crypto::Sha256Digest digestOf(std::span<const std::uint8_t> sealed) {
        return hasher_.digestOf(sealed);
    }
    // The row's plaintext under the record label of `id`, valid until the next row is opened.
    [[nodiscard]] Result<std::span<const std::uint8_t>, StoreFailure> open(std::string_view id,
                                                                           std::span<const std::uint8_t> sealed);

private:
    RowOpener(const crypto::SymmetricKey& key, std::string_view accountID);

    sealing::VaultDataOpener opener_;
    crypto::Sha256Hasher hasher_;
    std::string label_;
    std::size_t labelPrefixLength_;
    SecureBytes plaintext_;
};

// A row's payload as stored; a NULL payload reads as no bytes, which then fails to open.
[[nodiscard]] std::span<const std::uint8_t> sealedPayload(const sqlite::Statement& statement, int column);

// A connection that must not write: read-write without create (so a hot journal can still be
// rolled back by SQLite), then query-only. Used by one thread at a time, so SQLite takes no lock
// of its own around its calls. Fails with `VaultError::invalidStore`, logging nothing.
[[nodiscard]] Result<sqlite::Connection, StoreFailure> openReadOnlyConnection(const std::filesystem::path& file);

class RecordReader final {
public:
    RecordReader(std::filesystem::path file, std::shared_ptr<sealing::VaultAccess> access);

    // Reads the rows `ids`, checks each against `digests` (the SHA-256 of its sealed row, same
    // index), opens it and hands its plaintext to `visit` with its index (on any thread; the
    // plaintext is valid during the call only). The rows are read in id order inside one read
    // transaction per thread, in contiguous runs spread over the processors. The failure of the
    // first index that failed is returned; a missing row is `VaultError::invalidStore`.
    using PayloadVisitor =
        std::function<Result<void, StoreFailure>(std::size_t index, std::span<const std::uint8_t> plaintext)>;
    [[nodiscard]] Result<void, StoreFailure> readEach(const std::vector<std::string>& ids,
                                                      const std::vector<crypto::Sha256Digest>& digests,
                                                      const PayloadVisitor& visit);

private:
    std::filesystem::path file_;
    std::shared_ptr<sealing::VaultAccess> access_;
    std::mutex mutex_;                             // one read at a time: it holds the connections
    std::vector<sqlite::Connection> connections_;  // made when first needed, kept
};

}  // namespace rizi::store
