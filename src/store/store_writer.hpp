#pragma once

// The single writer of one notebook's record database. It runs on its own serial queue,
// collects the changes the data store hands over, and writes them in one transaction per
// flush. The first write of a new notebook, or of one still in the older whole-store archive,
// rebuilds the file. Failures and the recovery after them are announced on the persistence
// notices (`model/persistence_notices.hpp`).
// Once closed it refuses all work: a flush after close could otherwise rebuild the file from
// nothing but the changes that happened to be pending.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/executor.hpp"
#include "base/task.hpp"
#include "model/snapshot.hpp"
#include "sealing/vault_access.hpp"
#include "store/record_database.hpp"
#include "store/store_failure.hpp"

namespace rizi::store {

// The row id of a record: SHA-256 (64 lower-case hex digits) of its identifier's sorted-key
// JSON, encoded once more after a round trip so it never depends on how it was first written.
[[nodiscard]] Result<std::string, StoreFailure> recordID(const model::PersistentIdentifier& identifier);

class EncryptedStoreWriter final {
public:
    // Upserts are shared with the data store's own copies: nothing is copied on the way.
    struct Change {
        std::vector<std::shared_ptr<const model::Snapshot>> upserts;
        std::vector<model::PersistentIdentifier> deletes;
    };

    EncryptedStoreWriter(std::filesystem::path file, std::shared_ptr<sealing::VaultAccess> access);
    ~EncryptedStoreWriter();
    EncryptedStoreWriter(const EncryptedStoreWriter&) = delete;
    EncryptedStoreWriter& operator=(const EncryptedStoreWriter&) = delete;

    // Work that callers run on the queue and wait for (queue().sync(...)).
    [[nodiscard]] SerialQueue& queue() { return queue_; }
    // Opens and verifies the file, every opened row handed to `visitor`.
    [[nodiscard]] Result<void, StoreFailure> loadDatabase(EncryptedRecordDatabase::RowVisitor& visitor);
    // The opened file's rows, ascending by id, read on the queue; empty before an opening.
    [[nodiscard]] std::span<const RecordInventory::Entry> openedRows() const;
    void adoptLegacy(std::unordered_map<model::PersistentIdentifier, model::Snapshot> records);
    [[nodiscard]] std::optional<std::string> recoveryIdentity() const;
    [[nodiscard]] Result<void, StoreFailure> saveSynchronously(Change change);
    [[nodiscard]] Result<void, StoreFailure> flush();

    // Asynchronous: posted to the queue.
    void enqueue(Change change, bool flushNow);
    void close();
    [[nodiscard]] Task<Result<void, StoreFailure>> flushAsync();
    [[nodiscard]] Task<std::optional<std::string>> recoveryIdentityAsync();

private:
    [[nodiscard]] Result<void, StoreFailure> flushPending();
    void announceFailure(const StoreFailure& failure);

    const std::filesystem::path file_;
    const std::shared_ptr<sealing::VaultAccess> access_;
    // Below: only touched on the queue.
    std::unique_ptr<EncryptedRecordDatabase> database_;
    std::unordered_map<model::PersistentIdentifier, model::Snapshot> legacy_;
    std::vector<Change> pending_;
    std::optional<std::string> legacyHash_;
    bool reportedFailure_ = false;
    bool closed_ = false;
    bool refusedSinceClose_ = false;
    SerialQueue queue_{"com.varnel.zudovadudod.encrypted-writer"};  // last: joins before the fields go
};

}  // namespace rizi::store
