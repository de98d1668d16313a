/*
 * Fetches and saves share these steps. A fetch request first becomes a scope or a refusal in
 * `fetchScope`, and `answerFetch` then turns the scope into snapshots. For a save,
 * `permanentIdentifiers` builds the remapping that `finalIdentifier` looks up. The two
 * announcements share one atomic flag, which ties a recovery notice to an earlier failure.
 */
#include "model/data_store.hpp"

#include "model/persistence_notices.hpp"

namespace rizi::model {

Result<std::optional<std::vector<PersistentIdentifier>>, StoreError> fetchScope(const StoreFetchRequest& request) {
    // Unset means the whole entity; an `IdentifierIn` with an empty list sets an empty scope,
    // which matches nothing.
    std::optional<std::vector<PersistentIdentifier>> scope;
    if (std::holds_alternative<OtherPredicate>(request.predicate)) {
        return fail(StoreError{StoreError::Kind::preferInMemoryFilter, {}});
    }
    if (const auto* equals = std::get_if<IdentifierEquals>(&request.predicate)) {
        scope = std::vector<PersistentIdentifier>{equals->identifier};
    } else if (const auto* in = std::get_if<IdentifierIn>(&request.predicate)) {
        scope = in->identifiers;
    }
    // Checked after the predicate: an identifier fetch with a sort is refused for the sort.
    if (request.sorted) return fail(StoreError{StoreError::Kind::preferInMemorySort, {}});
    return scope;
}

StoreFetchResult answerFetch(const std::string& entityName,
                             const std::optional<std::vector<PersistentIdentifier>>& scope, const SnapshotMap& all,
                             const SnapshotMap* group) {
    StoreFetchResult result;
    if (!scope) {
        if (group != nullptr) {
            result.snapshots.reserve(group->size());
            for (const auto& [identifier, snapshot] : *group) result.snapshots.push_back(snapshot);
        }
        return result;
    }
    // Follows the scope's order and repeats duplicates: A, B, A gives three snapshots if both are
    // stored.
    for (const auto& identifier : *scope) {
        if (identifier.entityName != entityName) continue;
        if (const auto found = all.find(identifier); found != all.end()) result.snapshots.push_back(found->second);
    }
    return result;
}

IdentifierRemapping permanentIdentifiers(const SaveRequest& request, const std::string& store) {
    IdentifierRemapping remapping;
    // A snapshot listed twice keeps its first permanent identifier, since `emplace` leaves an
    // existing entry alone.
    for (const auto& snapshot : request.inserted) {
        remapping.emplace(snapshot.identifier, PersistentIdentifier::permanent(store, snapshot.identifier.entityName));
    }
    return remapping;
}

PersistentIdentifier finalIdentifier(const IdentifierRemapping& remapping, const PersistentIdentifier& identifier) {
    const auto found = remapping.find(identifier);
    return found == remapping.end() ? identifier : found->second;
}

void FlushingDataStore::announceSaveFailure(const std::string& message) {
    saveFailureAnnounced_ = true;
    PersistenceNotices::shared().failed.post(PersistenceFailure{accountID(), message});
}

void FlushingDataStore::announceSaveReachedDisk() {
    // Reading and clearing in one step lets one thread alone post the recovery, however many
    // failures came before.
    if (saveFailureAnnounced_.exchange(false)) PersistenceNotices::shared().recovered.post(accountID());
}

}  // namespace rizi::model
