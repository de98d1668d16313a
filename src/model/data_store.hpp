#pragma once

// The contract between the model context and the store that keeps the records. A store holds
// snapshots; it answers fetches of one entity (optionally narrowed to identifiers), hands out
// snapshots by identifier for faulting, and takes saves of inserted, updated and deleted
// snapshots, giving inserted records their permanent identifiers. Anything it cannot filter or
// sort it refuses, and the context does that part in memory.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "base/task.hpp"
#include "model/schema.hpp"
#include "model/snapshot.hpp"

namespace rizi::model {

struct StoreError {
    enum class Kind {
        preferInMemoryFilter,  // fetch again without the predicate and filter in memory
        preferInMemorySort,    // fetch again without sorting and sort in memory
        failed,                // the store could not do it; `description` says why
    };
    Kind kind = Kind::failed;
    std::string description;
};

using SnapshotRef = std::shared_ptr<const Snapshot>;

struct IdentifierEquals {
    PersistentIdentifier identifier;
};
struct IdentifierIn {
    std::vector<PersistentIdentifier> identifiers;
};
struct OtherPredicate {};  // any predicate but the identifier shapes
using StorePredicate = std::variant<std::monostate, IdentifierEquals, IdentifierIn, OtherPredicate>;

struct StoreFetchRequest {
    std::string entityName;
    StorePredicate predicate;
    bool sorted = false;  // the descriptor has sort descriptors
};

struct StoreFetchResult {
    std::vector<SnapshotRef> snapshots;
    std::unordered_map<PersistentIdentifier, SnapshotRef> related;
};

struct SaveRequest {
    std::vector<Snapshot> inserted;
    std::vector<Snapshot> updated;
    std::vector<Snapshot> deleted;
};

struct SaveResult {
    std::string storeIdentifier;
    IdentifierRemapping remapped;  // temporary identifier to permanent one
    std::unordered_map<PersistentIdentifier, SnapshotRef> snapshots;
};

class DataStore {
public:
    virtual ~DataStore() = default;

    [[nodiscard]] virtual const std::string& identifier() const = 0;
    [[nodiscard]] virtual const Schema& schema() const = 0;
    [[nodiscard]] virtual Result<StoreFetchResult, StoreError> fetch(const StoreFetchRequest& request) = 0;
    [[nodiscard]] virtual Result<SaveResult, StoreError> save(SaveRequest request) = 0;
    [[nodiscard]] virtual Result<std::unordered_map<PersistentIdentifier, SnapshotRef>, StoreError> cachedSnapshots(
        const std::vector<PersistentIdentifier>& identifiers) = 0;
};

// Shared by stores that keep their snapshots in memory.
using SnapshotMap = std::unordered_map<PersistentIdentifier, SnapshotRef>;

// The identifiers a fetch is narrowed to (none: every record of the entity), or the refusal a
// store gives for a predicate or a sort it leaves to the context.
[[nodiscard]] Result<std::optional<std::vector<PersistentIdentifier>>, StoreError> fetchScope(
    const StoreFetchRequest& request);
// A fetch answered from all snapshots and the entity's own group (nullptr: no such group).
[[nodiscard]] StoreFetchResult answerFetch(const std::string& entityName,
                                           const std::optional<std::vector<PersistentIdentifier>>& scope,
                                           const SnapshotMap& all, const SnapshotMap* group);
// Permanent identifiers in `store` for every inserted snapshot, and the final identifier of any.
[[nodiscard]] IdentifierRemapping permanentIdentifiers(const SaveRequest& request, const std::string& store);
[[nodiscard]] PersistentIdentifier finalIdentifier(const IdentifierRemapping& remapping,
                                                   const PersistentIdentifier& identifier);

// A store whose writes reach the disk in the background (the notebook's encrypted store).
// `saveAndFlush` defers its hand-over around one save and then waits for the write itself.
class FlushingDataStore : public DataStore {
public:
    [[nodiscard]] virtual const std::string& accountID() const = 0;
    virtual void setDefersPersistence(bool defers) = 0;
    // Returns once everything handed over is on disk, or with the write's failure.
    [[nodiscard]] virtual Task<Result<void, StoreError>> flushAsync() = 0;
    // Increased by every save the store accepted.
    [[nodiscard]] virtual std::uint64_t acceptedRevision() const = 0;

    // A save through this store failed: posted on the process's persistence notices. The next
    // save of it that reaches the disk posts the recovery; one that follows no failure posts
    // nothing. Any thread.
    void announceSaveFailure(const std::string& message);
    void announceSaveReachedDisk();

private:
    std::atomic<bool> saveFailureAnnounced_{false};
};

}  // namespace rizi::model
