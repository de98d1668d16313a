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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.hpp"
#include "base/large_pages.hpp"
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
    // A record id is 64 characters: the store sizes its labels and checks ids by it.
    static constexpr std::size_t kRecordIDLength = 64;
    static constexpr int kBusyTimeoutMilliseconds = 2000;

    // Opens the file read-write. With `createIfMissing` the file must be new: its tables are
    // created without an existence guard and it gets mode 0600. Without it a missing file is
    // invalidStore.
    [[nodiscard]] static Result<std::unique_ptr<EncryptedRecordDatabase>, StoreFailure> open(
        const std::filesystem::path& file, std::shared_ptr<sealing::VaultAccess> access, bool createIfMissing);

    // All rows in ascending id order, every payload opened and the header checked against them.
    // The in-memory inventory changes only when everything verified.
    [[nodiscard]] Result<std::vector<Row>, StoreFailure> load();

    // What the opening hands each verified row to, on the thread reading that row's id range.
    // Ranges are numbered in id order and a range's rows come in id order. The plaintext is valid
    // during the call only: its buffer is reused for the next row and wiped when the reading ends.
    // This one keeps nothing: every row is checked and opened, and that is all.
    class RowVisitor {
    public:
        virtual ~RowVisitor() = default;
        // Before any row: how many ranges there are, and how many rows the stored header claims
        // (a hint for sizing, not yet verified).
        virtual void begin(std::size_t /*ranges*/, std::size_t /*expectedRows*/) {}
        // Room to reserve for one range's rows: its share of the claimed rows and a margin, as
        // ids are evenly spread digests.
        [[nodiscard]] static std::size_t rowsPerRange(std::size_t ranges, std::size_t expectedRows) {
            return expectedRows / ranges + expectedRows / ranges / 8;
        }
        // `sealedDigest`: the SHA-256 of the row as stored, which the inventory binds.
        [[nodiscard]] virtual Result<void, StoreFailure> visit(std::size_t /*range*/, std::string_view /*id*/,
                                                               const crypto::Sha256Digest& /*sealedDigest*/,
                                                               std::span<const std::uint8_t> /*plaintext*/) {
            return {};
        }
    };
    // Verifies the whole file as `load` does, every row read once, in id ranges read side by side
    // on the compute pool, each hashed and opened straight from SQLite's page where it fits there,
    // and handed to `visitor`. The first failure in id order is the one returned.
    [[nodiscard]] Result<void, StoreFailure> loadInto(RowVisitor& visitor);

    // Verifies the whole file as `load` does, but hands each opened payload to `open` (on any
    // thread, the work spread over the processors) and keeps only what it makes, in row order.
    // The first failure in row order is the one returned.
    template <class T, class Open>
    [[nodiscard]] Result<std::vector<T>, StoreFailure> loadEach(const Open& open);

    // These rows, each checked against the inventory first (so a row changed behind the
    // notebook's back since it was verified is refused) and opened, in the order of `ids`, each in
    // a buffer of its own.
    [[nodiscard]] Result<std::vector<SecureBytes>, StoreFailure> readPayloads(const std::vector<std::string>& ids);

    // Inserts or replaces `upserts` and deletes `deletes` (unknown ids are ignored) in one
    // transaction, and rewrites the header even when both are empty.
    [[nodiscard]] Result<void, StoreFailure> save(const std::vector<Row>& upserts,
                                                  const std::vector<std::string>& deletes);

    // Writes `rows` into a new hidden file beside `file`, reads it back, and renames it over
    // `file`. The instance returned has its connection closed; it reopens on first use. On
    // failure the target is untouched and no temporary file or journal remains.
    [[nodiscard]] static Result<std::unique_ptr<EncryptedRecordDatabase>, StoreFailure> rebuild(
        const std::vector<Row>& rows, const std::filesystem::path& file, std::shared_ptr<sealing::VaultAccess> access);

    // Verifies the whole file as load does, on a separate query-only connection.
    [[nodiscard]] static Result<void, StoreFailure> openReadOnly(const std::filesystem::path& file,
                                                                 std::shared_ptr<sealing::VaultAccess> access);
    // The same check without the notebook's lock: for a private copy (a backup's snapshot, a
    // rebuilt notebook), where a lock file beside it would be a stray file, and for a reader
    // beside the writer of another process. The query-only connection changes nothing.
    [[nodiscard]] static Result<void, StoreFailure> verifyWithoutLock(const std::filesystem::path& file,
                                                                      std::shared_ptr<sealing::VaultAccess> access);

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
    // Every row's id and sealed digest as the opening verified them, ascending by id.
    [[nodiscard]] const RecordInventory& inventory() const { return inventory_; }
    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

    // The header for these sealed-payload digests, hashed in the order of `orderedIDs` (which
    // the callers keep ascending). Every id must have a digest.
    [[nodiscard]] static Header inventoryDigest(const std::map<std::string, crypto::Sha256Digest>& digests,
                                                const std::vector<std::string>& orderedIDs);

    EncryptedRecordDatabase(PrivateTag, std::filesystem::path file, std::shared_ptr<sealing::VaultAccess> access,
                            sqlite::Connection connection, NotebookLock lock);
    EncryptedRecordDatabase(const EncryptedRecordDatabase&) = delete;
    EncryptedRecordDatabase& operator=(const EncryptedRecordDatabase&) = delete;
    ~EncryptedRecordDatabase() = default;

private:
    [[nodiscard]] static Result<std::unique_ptr<EncryptedRecordDatabase>, StoreFailure> openHolding(
        const std::filesystem::path& file, std::shared_ptr<sealing::VaultAccess> access, bool createIfMissing,
        NotebookLock lock);
    [[nodiscard]] static Result<sqlite::Connection, StoreFailure> openConnection(const std::filesystem::path& file,
                                                                                 bool createIfMissing);
    [[nodiscard]] static Result<void, StoreFailure> verifyHolding(const std::filesystem::path& file,
                                                                  std::shared_ptr<sealing::VaultAccess> access,
                                                                  NotebookLock lock);
    [[nodiscard]] Result<void, StoreFailure> ensureConnection();
    [[nodiscard]] Result<SecureBytes, StoreFailure> openPayload(std::span<const std::uint8_t> sealed,
                                                                const std::string& label) const;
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
    std::shared_ptr<sealing::VaultAccess> access_;
    NotebookLock lock_;  // before the connection: released only after it closed
    sqlite::Connection connection_;
    RecordInventory inventory_;
    std::optional<std::string> recoveryIdentity_;
};

template <class T, class Open>
Result<std::vector<T>, StoreFailure> EncryptedRecordDatabase::loadEach(const Open& open) {
    // Each range's rows in storage of their own, joined in range order at the end.
    class Collector final : public RowVisitor {
    public:
        explicit Collector(const Open& open) : open_(open) {}
        void begin(std::size_t ranges, std::size_t expectedRows) override {
            parts.resize(ranges);
            for (auto& part : parts) reserveLarge(part.rows, rowsPerRange(ranges, expectedRows));
        }
        Result<void, StoreFailure> visit(std::size_t range, std::string_view id, const crypto::Sha256Digest&,
                                         std::span<const std::uint8_t> plaintext) override {
            auto made = open_(id, plaintext);
            if (!made) return fail(std::move(made).error());
            parts[range].rows.push_back(std::move(made).value());
            return {};
        }
        // Each written for every row by the thread reading its range.
        struct alignas(kCacheLineBytes) Part {
            std::vector<T> rows;
        };
        std::vector<Part> parts;

    private:
        const Open& open_;
    };
    Collector collector(open);
    if (auto loaded = loadInto(collector); !loaded) return fail(std::move(loaded).error());
    std::size_t total = 0;
    for (const auto& part : collector.parts) total += part.rows.size();
    std::vector<T> all;
    reserveLarge(all, total);
    for (auto& part : collector.parts) {
        for (auto& made : part.rows) all.push_back(std::move(made));
        part.rows = {};
    }
    return all;
}

}  // namespace rizi::store
