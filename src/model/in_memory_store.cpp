/*
 * Holds one shared, immutable snapshot per identifier in two maps, one flat and one grouped by
 * entity name, and answers fetches, saves and lookups from them. save and seed write both maps in
 * step, because fetch hands both to answerFetch while the other readers use only the flat one. A
 * single mutex guards the maps, the failure switches and the save counter; it is not recursive, so
 * a method holding it must not call another that locks.
 */
#include "model/in_memory_store.hpp"

namespace rizi::model {

// The schema is kept by address, so it has to outlive the store.
InMemoryDataStore::InMemoryDataStore(const Schema& schema, std::string identifier)
    : schema_(&schema), identifier_(std::move(identifier)) {
    // Indexing creates an empty group per entity, so a fetch for an entity without records passes
    // an empty group, not a null one.
    for (const auto* entity : schema.entities()) byEntity_[entity->name];
}

Result<StoreFetchResult, StoreError> InMemoryDataStore::fetch(const StoreFetchRequest& request) {
    auto scope = fetchScope(request);
    if (!scope) return fail(std::move(scope).error());
    std::lock_guard lock(mutex_);
    const auto group = byEntity_.find(request.entityName);
    return answerFetch(request.entityName, scope.value(), snapshots_,
                       group == byEntity_.end() ? nullptr : &group->second);
}

Result<SaveResult, StoreError> InMemoryDataStore::save(SaveRequest request) {
    std::lock_guard lock(mutex_);
    // Checked before anything is touched, so a refused save leaves the maps and saves_ as they
    // were. After failNextSaves(2), two saves fail and the third goes through.
    if (failuresLeft_ > 0) {
        --failuresLeft_;
        return fail(StoreError{StoreError::Kind::failed, failure_});
    }
    SaveResult result;
    result.storeIdentifier = identifier_;
    result.remapped = permanentIdentifiers(request, identifier_);
    // Updates come second, so an identifier found in both lists ends with the updated snapshot.
    for (auto* list : {&request.inserted, &request.updated}) {
        for (const auto& snapshot : *list) {
            auto identifier = finalIdentifier(result.remapped, snapshot.identifier);
            result.snapshots[identifier] =
                std::make_shared<const Snapshot>(snapshot.copyWith(identifier, result.remapped));
        }
    }
    for (const auto& [identifier, snapshot] : result.snapshots) {
        snapshots_[identifier] = snapshot;
        byEntity_[identifier.entityName][identifier] = snapshot;
    }
    // Deletions run last: a record both updated and deleted in one request leaves the maps, though
    // result.snapshots still lists it.
    for (const auto& snapshot : request.deleted) {
        const auto identifier = finalIdentifier(result.remapped, snapshot.identifier);
        snapshots_.erase(identifier);
        byEntity_[identifier.entityName].erase(identifier);
    }
    ++saves_;
    return result;
}

Result<std::unordered_map<PersistentIdentifier, SnapshotRef>, StoreError> InMemoryDataStore::cachedSnapshots(
    const std::vector<PersistentIdentifier>& identifiers) {
    std::lock_guard lock(mutex_);
    if (readsFail_) return fail(StoreError{StoreError::Kind::failed, "Unlock your data to continue."});
    std::unordered_map<PersistentIdentifier, SnapshotRef> found;
    // Identifiers without a record are left out of the answer; they are not an error.
    for (const auto& identifier : identifiers) {
        if (const auto snapshot = snapshots_.find(identifier); snapshot != snapshots_.end()) {
            found.emplace(identifier, snapshot->second);
        }
    }
    return found;
}

void InMemoryDataStore::seed(std::vector<Snapshot> snapshots) {
    std::lock_guard lock(mutex_);
    for (auto& snapshot : snapshots) {
        // Copied first, because the next line moves the snapshot away.
        auto identifier = snapshot.identifier;
        auto shared = std::make_shared<const Snapshot>(std::move(snapshot));
        snapshots_[identifier] = shared;
        byEntity_[identifier.entityName][identifier] = shared;
    }
}

void InMemoryDataStore::setReadsFail(bool fail) {
    std::lock_guard lock(mutex_);
    readsFail_ = fail;
}

void InMemoryDataStore::failNextSaves(int count, std::string description) {
    std::lock_guard lock(mutex_);
    failuresLeft_ = count;
    failure_ = std::move(description);
}

std::size_t InMemoryDataStore::recordCount() const {
    std::lock_guard lock(mutex_);
    return snapshots_.size();
}

std::size_t InMemoryDataStore::saveCount() const {
    std::lock_guard lock(mutex_);
    return saves_;
}

std::optional<Snapshot> InMemoryDataStore::snapshot(const PersistentIdentifier& identifier) const {
    std::lock_guard lock(mutex_);
    const auto found = snapshots_.find(identifier);
    if (found == snapshots_.end()) return std::nullopt;
    return *found->second;
}

}  // namespace rizi::model
