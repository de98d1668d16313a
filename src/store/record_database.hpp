#pragma once

// The encrypted record database of one account ("clinical.vault"): an SQLite file with a
// `records` table (one row per record: a 64-character id and the record's data sealed under
// the notebook key, bound to the account and the id) and a `metadata` table with one sealed
// inventory header that binds the exact set of records: their ids and the SHA-256 of each
// sealed payload. A reader therefore notices a row that was added, removed, replaced or taken
// from an older copy, and a payload moved to another id, role or account does not open.
//
// An instance is not synchronized: one owner uses it at a time. The read-only operations use
// their own connection. Nothing here deletes, truncates or resets the file after a failure.
// Every operation holds the notebook's lock (store/notebook_lock.hpp) while it has the file
// open, an instance for its whole life; a symbolic link at the file is refused.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/crypto.hpp"
#include "base/parallel.hpp"
#include "base/result.hpp"
#include "sealing/vault_access.hpp"
#include "store/notebook_lock.hpp"
#include "store/record_inventory.hpp"
#include "store/sqlite.hpp"
#include "store/store_failure.hpp"

namespace rizi::store {

class EncryptedRecordDatabase final {
    struct PrivateTag {};

public:
    // A record id and its plaintext payload (a record snapshot's JSON).
    struct Row {
        std::string id;
        std::string payload;
        bool operator==(const Row&) const = default;
    };

    // The inventory header: always version 2, the number of records and the inventory digest
    // in lower-case hexadecimal.
    struct Header {
        std::int64_t version = 0;
        std::int64_t count = 0;
        std::string digest;
        bool operator==(const Header&) const = default;
    };

    static constexpr std::int64_t kHeaderVersion = 2;
    static constexpr int kBusyTimeoutMilliseconds = 2000;

    // Opens the file read-write. With `createIfMissing` the file must be new: its tables are
    // created without an existence guard and it gets mode 0600. Without it a missing file is
    // invalidStore.
    [[nodiscard]] static Result<std::unique_ptr<EncryptedRecordDatabase>, StoreFailure> open(
        const std::filesystem::path& file, std::shared_ptr<vault::VaultAccess> access, bool createIfMissing);

    // All rows in ascending id order, every payload opened and the header checked against them.
    // The in-memory inventory changes only when everything verified.
    [[nodiscard]] Result<std::vector<Row>, StoreFailure> load();

    // Verifies the whole file as `load` does, but hands each opened payload to `open` (on any
    // thread, the work spread over the processors) and keeps only what it makes, in row order.
    // The first failure in row order is the one returned.
    template <class T>
    [[nodiscard]] Result<std::vector<T>, StoreFailure> loadEach(
        const std::function<Result<T, StoreFailure>(const std::string& id, SecureBytes plaintext)>& open);
    // As loadEach, left in the id ranges the rows were read in (ascending, each in row order),
    // for a caller that goes on working range by range.
    template <class T>
    [[nodiscard]] Result<std::vector<std::vector<T>>, StoreFailure> loadEachByRange(
        const std::function<Result<T, StoreFailure>(const std::string& id, SecureBytes plaintext)>& open);

    // The opened payloads of these rows, each checked against the inventory first, so a row
    // changed behind the notebook's back since it was verified is refused.
    [[nodiscard]] Result<std::vector<SecureBytes>, StoreFailure> readPayloads(const std::vector<std::string>& ids);

    // Inserts or replaces `upserts` and deletes `deletes` (unknown ids are ignored) in one
    // transaction, and rewrites the header even when both are empty.
    [[nodiscard]] Result<void, StoreFailure> save(const std::vector<Row>& upserts,
                                                  const std::vector<std::string>& deletes);

    // Writes `rows` into a new hidden file beside `file`, reads it back, and renames it over
    // `file`. The instance returned has its connection closed; it reopens on first use. On
    // failure the target is untouched and no temporary file or journal remains.
    [[nodiscard]] static Result<std::unique_ptr<EncryptedRecordDatabase>, StoreFailure> rebuild(
        const std::vector<Row>& rows, const std::filesystem::path& file, std::shared_ptr<vault::VaultAccess> access);

    // Verifies the whole file as load does, on a separate query-only connection.
    [[nodiscard]] static Result<void, StoreFailure> openReadOnly(const std::filesystem::path& file,
                                                                 std::shared_ptr<vault::VaultAccess> access);
    // The same check without the notebook's lock: for a private copy (a backup's snapshot, a
    // rebuilt notebook), where a lock file beside it would be a stray file, and for a reader
    // beside the writer of another process. The query-only connection changes nothing.
    [[nodiscard]] static Result<void, StoreFailure> verifyWithoutLock(const std::filesystem::path& file,
                                                                      std::shared_ptr<vault::VaultAccess> access);

    // "v2:" and the lower-case hex SHA-256 of the stored header payload. Needs no key.
    [[nodiscard]] static Result<std::string, StoreFailure> readOnlyRecoveryIdentity(const std::filesystem::path& file);
    // The same without the notebook's lock, for a reader beside the writer of another process.
    [[nodiscard]] static Result<std::string, StoreFailure> recoveryIdentityWithoutLock(
        const std::filesystem::path& file);
    // A connection of its own that can never write (query-only, busy time kBusyTimeoutMilliseconds),
    // opened read-write without creating so SQLite can still roll back a crashed writer's journal.
    [[nodiscard]] static Result<sqlite::Connection, StoreFailure> openQueryOnlyConnection(
        const std::filesystem::path& file);

    // Known after the first successful load or save; changes with every committed save.
    [[nodiscard]] const std::optional<std::string>& recoveryIdentity() const { return recoveryIdentity_; }
    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

    // The header for these sealed-payload digests, hashed in the order of `orderedIDs` (which
    // the callers keep ascending). Every id must have a digest.
    [[nodiscard]] static Header inventoryDigest(const std::map<std::string, crypto::Sha256Digest>& digests,
                                                const std::vector<std::string>& orderedIDs);

    EncryptedRecordDatabase(PrivateTag, std::filesystem::path file, std::shared_ptr<vault::VaultAccess> access,
                            sqlite::Connection connection, NotebookLock lock);
    EncryptedRecordDatabase(const EncryptedRecordDatabase&) = delete;
    EncryptedRecordDatabase& operator=(const EncryptedRecordDatabase&) = delete;
    ~EncryptedRecordDatabase() = default;

private:
    [[nodiscard]] static Result<std::unique_ptr<EncryptedRecordDatabase>, StoreFailure> openHolding(
        const std::filesystem::path& file, std::shared_ptr<vault::VaultAccess> access, bool createIfMissing,
        NotebookLock lock);
    [[nodiscard]] static Result<sqlite::Connection, StoreFailure> openConnection(const std::filesystem::path& file,
                                                                                 bool createIfMissing);
    [[nodiscard]] static Result<void, StoreFailure> verifyHolding(const std::filesystem::path& file,
                                                                  std::shared_ptr<vault::VaultAccess> access,
                                                                  NotebookLock lock);
    [[nodiscard]] Result<void, StoreFailure> ensureConnection();
    [[nodiscard]] Result<SecureBytes, StoreFailure> openPayload(std::span<const std::uint8_t> sealed,
                                                                const std::string& label) const;
    // What loadEach needs from its caller: storage for each id range (made before any is read,
    // with the header's count as a size hint) and each opened row (on its range's thread, in
    // order within the range).
    struct PartSink {
        std::function<void(std::size_t parts, std::size_t expectedRows)> begin;
        std::function<Result<void, StoreFailure>(std::size_t part, const std::string& id, SecureBytes plaintext)> visit;
    };
    [[nodiscard]] Result<void, StoreFailure> loadParts(const PartSink& sink);
    // The record count the stored header claims, if it opens (0 if not): a hint only.
    [[nodiscard]] std::size_t headerCountHint() const;

    struct SealedRow {
        const std::string* id;
        std::vector<std::uint8_t> payload;
    };
    // The statements of one save inside its open transaction; the caller commits or rolls back.
    [[nodiscard]] Result<void, StoreFailure> writeRows(const std::vector<SealedRow>& rows,
                                                       const std::vector<std::string>& deletes,
                                                       const std::vector<std::uint8_t>& sealedHeader);

    std::filesystem::path file_;
    std::shared_ptr<vault::VaultAccess> access_;
    NotebookLock lock_;  // before the connection: released only after it closed
    sqlite::Connection connection_;
    RecordInventory inventory_;
    std::optional<std::string> recoveryIdentity_;
};

template <class T>
Result<std::vector<std::vector<T>>, StoreFailure> EncryptedRecordDatabase::loadEachByRange(
    const std::function<Result<T, StoreFailure>(const std::string& id, SecureBytes plaintext)>& open) {
    std::vector<std::vector<T>> parts;
    const PartSink sink{
        [&](std::size_t count, std::size_t expectedRows) {
            parts.resize(count);
            for (auto& part : parts) reserveLarge(part, expectedRows / count + expectedRows / count / 8);
        },
        [&](std::size_t part, const std::string& id, SecureBytes plaintext) -> Result<void, StoreFailure> {
            auto made = open(id, std::move(plaintext));
            if (!made) return fail(std::move(made).error());
            parts[part].push_back(std::move(made).value());
            return {};
        },
    };
    if (auto loaded = loadParts(sink); !loaded) return fail(std::move(loaded).error());
    return parts;
}

template <class T>
Result<std::vector<T>, StoreFailure> EncryptedRecordDatabase::loadEach(
    const std::function<Result<T, StoreFailure>(const std::string& id, SecureBytes plaintext)>& open) {
    auto parts = loadEachByRange<T>(open);
    if (!parts) return fail(std::move(parts).error());
    std::size_t total = 0;
    for (const auto& part : *parts) total += part.size();
    std::vector<T> all;
    reserveLarge(all, total);
    for (auto& part : *parts) {
        for (auto& made : part) all.push_back(std::move(made));
        part = {};
    }
    return all;
}

}  // namespace rizi::store
