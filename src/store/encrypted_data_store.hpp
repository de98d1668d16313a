#pragma once

// The store behind a notebook's model container. Opening verifies the whole record database and
// learns which record each row holds; a record is decrypted and decoded when first used, then
// held in memory as a snapshot (an older whole-store archive is read whole), answered from
// memory, and every save handed to the writer. It serves nothing once
// its vault access is no longer unlocked and empties itself when the access is invalidated.
// It holds the notebook's lock from before its first read until it goes.

#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/large_pages.hpp"
#include "model/data_store.hpp"
#include "model/model_context.hpp"
#include "sealing/vault_access.hpp"
#include "store/closing_recovery.hpp"
#include "store/notebook_lock.hpp"
#include "store/record_database.hpp"
#include "store/record_reader.hpp"
#include "store/store_failure.hpp"
#include "store/store_writer.hpp"

namespace rizi::store {

class EncryptedDataStore;

struct EncryptedStoreConfiguration {
    std::string name;  // "DedoRerurudVault-" + account: the store identifier
    const model::Schema* schema = nullptr;
    std::filesystem::path filePath;
    std::shared_ptr<sealing::VaultAccess> access;
    std::string accountID;
    bool createIfMissing = false;
    // Where this store's closing-recovery entries are kept (none: the store keeps none).
    VaultClosingRecovery* closingRecovery = nullptr;
    std::weak_ptr<EncryptedDataStore> store;

    [[nodiscard]] static std::shared_ptr<EncryptedStoreConfiguration> make(const model::Schema& schema,
                                                                           std::filesystem::path file,
                                                                           std::shared_ptr<sealing::VaultAccess> access,
                                                                           bool createIfMissing);
};

// One entity's records, each known from the opening on and its snapshot read when first used
// (null until then), checked against the digest of its row that the opening verified. A notebook holds hundreds of
// thousands, so they are kept side by side in one array per part and found through a table of their positions: nothing
// is allocated per record, and the opening sizes each part once and fills the parts side by side. Slots handed out stay
// valid until the next insertion or erasure in the group.
class RecordGroup final {
public:
    static constexpr std::size_t kParts = 16;

    [[nodiscard]] static std::size_t hashOf(const model::PersistentIdentifier& identifier) {
        return std::hash<model::PersistentIdentifier>()(identifier);
    }
    [[nodiscard]] static std::size_t partOf(std::size_t hash) { return hash % kParts; }
    // Room for `count` records in part `part`, so adding them moves nothing.
    void reserve(std::size_t part, std::size_t count) { parts_[part].reserve(count); }
    // Adds a record that is not there yet (false, and nothing changes, when it is), with the
    // digest of its stored row when its snapshot is still to be read.
    bool insert(const model::PersistentIdentifier& identifier, model::SnapshotRef snapshot,
                const crypto::Sha256Digest& sealedDigest = {});
    // The same, with the identifier's hash (`hashOf`) already known.
    bool insertHashed(std::size_t hash, const model::PersistentIdentifier& identifier, model::SnapshotRef snapshot,
                      const crypto::Sha256Digest& sealedDigest);
    // The slot of a record, or null.
    [[nodiscard]] model::SnapshotRef* find(const model::PersistentIdentifier& identifier);
    // The digest of a known record's row as the opening verified it, or null.
    [[nodiscard]] const crypto::Sha256Digest* sealedDigest(const model::PersistentIdentifier& identifier);
    // The slot of a record, added empty when it is not there.
    [[nodiscard]] model::SnapshotRef& operator[](const model::PersistentIdentifier& identifier);
    void erase(const model::PersistentIdentifier& identifier);
    template <class F>
    void forEach(F&& visit) {
        for (auto& part : parts_) {
            for (auto& record : part.records()) visit(std::as_const(record.identifier), record.snapshot);
        }
    }

private:
    class Part final {
    public:
        struct Record {
            model::PersistentIdentifier identifier;
            model::SnapshotRef snapshot;
            crypto::Sha256Digest sealedDigest;  // meaningful while the snapshot is null
        };
        void reserve(std::size_t count);
        using Records = std::vector<Record, LargePageAllocator<Record>>;
        [[nodiscard]] Records& records() { return records_; }
        // The record's position, or none.
        [[nodiscard]] std::optional<std::size_t> find(const model::PersistentIdentifier& identifier) const;
        // The record's position, added with `snapshot` when it is not there; second: it was added.
        std::pair<std::size_t, bool> insert(std::size_t hash, const model::PersistentIdentifier& identifier,
                                            model::SnapshotRef snapshot, const crypto::Sha256Digest& sealedDigest = {});
        void erase(const model::PersistentIdentifier& identifier);

    private:
        [[nodiscard]] std::size_t home(std::size_t hash) const;
        // The table slot holding `position`.
        [[nodiscard]] std::size_t slotOf(std::size_t position) const;
        void rebuildTable(std::size_t slots);

        Records records_;
        // Open addressing with linear probing: 0 is empty, else a position in records_ plus one.
        // A power of two in size, at most half full.
        std::vector<std::uint32_t> table_;
        unsigned shift_ = 64;  // 64 less the table size's power of two
    };

    [[nodiscard]] Part& partFor(std::size_t hash) { return parts_[partOf(hash)]; }

    std::array<Part, kParts> parts_;
};

class EncryptedDataStore final : public model::FlushingDataStore,
                                 public std::enable_shared_from_this<EncryptedDataStore> {
public:
    [[nodiscard]] static Result<std::shared_ptr<EncryptedDataStore>, StoreFailure> create(
        const std::shared_ptr<EncryptedStoreConfiguration>& configuration);
    ~EncryptedDataStore() override;

    [[nodiscard]] const std::string& identifier() const override { return identifier_; }
    [[nodiscard]] const model::Schema& schema() const override { return *schema_; }
    [[nodiscard]] Result<model::StoreFetchResult, model::StoreError> fetch(
        const model::StoreFetchRequest& request) override;
    [[nodiscard]] Result<model::SaveResult, model::StoreError> save(model::SaveRequest request) override;
    [[nodiscard]] Result<std::unordered_map<model::PersistentIdentifier, model::SnapshotRef>, model::StoreError>
    cachedSnapshots(const std::vector<model::PersistentIdentifier>& identifiers) override;

    [[nodiscard]] const std::string& accountID() const override { return configuration_->accountID; }
    void setDefersPersistence(bool defers) override { defersPersistence_ = defers; }
    [[nodiscard]] Task<Result<void, model::StoreError>> flushAsync() override;
    [[nodiscard]] std::uint64_t acceptedRevision() const override;

    // Set once the workspace has taken the opened notebook; saves then stop waiting for the disk.
    void setAsynchronousSaves(bool asynchronous) { asynchronousSaves_ = asynchronous; }
    [[nodiscard]] EncryptedStoreWriter& writer() { return *writer_; }
    [[nodiscard]] const std::shared_ptr<EncryptedStoreConfiguration>& configuration() const { return configuration_; }
    // A copy of every record, for sealing the store's whole state; refused when any record
    // cannot be read, since a partial copy would stand for the whole notebook.
    [[nodiscard]] Result<std::vector<model::Snapshot>, StoreFailure> allSnapshots();
    // Seals the store's whole state and keeps it as a closing-recovery entry, for a lock that
    // could not bring every change to disk. Runs the sealing off the calling thread.
    [[nodiscard]] Task<Result<void, StoreFailure>> preservePendingForLock();

private:
    explicit EncryptedDataStore(std::shared_ptr<EncryptedStoreConfiguration> configuration);
    [[nodiscard]] Result<void, StoreFailure> loadLocked();
    // Reads and decodes the records of these slots that were not read yet.
    [[nodiscard]] Result<void, model::StoreError> readLocked(
        const std::vector<const model::PersistentIdentifier*>& identifiers,
        const std::vector<model::SnapshotRef*>& slots);
    // The slot of a known record (null: unknown), and every record read.
    [[nodiscard]] model::SnapshotRef* slotLocked(const model::PersistentIdentifier& identifier);
    [[nodiscard]] Result<void, model::StoreError> readAllLocked();
    // A synchronous save failed while a preservation runs: keep the state it would have written.
    void captureFailedSave(const EncryptedStoreWriter::Change& change);
    void invalidate();

    const std::shared_ptr<EncryptedStoreConfiguration> configuration_;
    std::optional<NotebookLock> notebookLock_;  // set first in create; released after the writer has gone
    const model::Schema* schema_;
    const std::string identifier_;
    std::unique_ptr<EncryptedStoreWriter> writer_;
    // Reads the records of a database when first used, never through the writer's queue, so
    // no read waits for a save. Absent for a new notebook or an archive, whose records are all
    // in memory, and after the invalidation.
    std::unique_ptr<RecordReader> reader_;

    mutable std::recursive_mutex lock_;
    // Every record by entity. A record of the database is known from the opening on and read
    // when first used: its snapshot stays null until then.
    std::map<std::string, RecordGroup, std::less<>> entitySnapshots_;
    std::optional<std::string> pendingArchive_;
    std::uint64_t acceptedRevision_ = 0;
    std::atomic<bool> defersPersistence_{false};
    std::atomic<bool> asynchronousSaves_{false};
};

// A model container whose only store is a new encrypted store over `configuration`, registered
// so that saves and the workspace can find the store behind it.
[[nodiscard]] Result<std::shared_ptr<model::ModelContainer>, StoreFailure> makeContainer(
    const std::shared_ptr<EncryptedStoreConfiguration>& configuration);
// The configuration a live container was made with (none for other containers).
[[nodiscard]] std::shared_ptr<EncryptedStoreConfiguration> registeredConfiguration(
    const model::ModelContainer& container);

}  // namespace rizi::store
