#include "model/in_memory_store.hpp"

namespace rizi::model {

InMemoryDataStore::InMemoryDataStore(const Schema& schema, std::string identifier)
    : schema_(&schema), identifier_(std::move(identifier)) {
    for (const auto* entity : schema.entities()) byEntity_[entity->name];
}

Result<StoreFetchResult, StoreError> InMemoryDataStore::fetch(const StoreFetchRequest& request) {
    std::vector<PersistentIdentifier> identifiers;
    bool narrowed = false;
    if (std::holds_alternative<OtherPredicate>(request.predicate)) {
        return fail(StoreError{StoreError::Kind::preferInMemoryFilter, {}});
    }
    if (const auto* equals = std::get_if<IdentifierEquals>(&request.predicate)) {
        identifiers.push_back(equals->identifier);
        narrowed = true;
    } else if (const auto* in = std::get_if<IdentifierIn>(&request.predicate)) {
        identifiers = in->identifiers;
        narrowed = true;
    }
    if (request.sorted) return fail(StoreError{StoreError::Kind::preferInMemorySort, {}});

    std::lock_guard lock(mutex_);
    StoreFetchResult result;
    if (!narrowed) {
        if (const auto group = byEntity_.find(request.entityName); group != byEntity_.end()) {
            for (const auto& [identifier, snapshot] : group->second) result.snapshots.push_back(snapshot);
        }
        return result;
    }
    for (const auto& identifier : identifiers) {
        if (identifier.entityName != request.entityName) continue;
        if (const auto found = snapshots_.find(identifier); found != snapshots_.end()) {
            result.snapshots.push_back(found->second);
        }
    }
    return result;
}

Result<SaveResult, StoreError> InMemoryDataStore::save(SaveRequest request) {
    std::lock_guard lock(mutex_);
    if (failuresLeft_ > 0) {
        --failuresLeft_;
        return fail(StoreError{StoreError::Kind::failed, failure_});
    }
    SaveResult result;
    result.storeIdentifier = identifier_;
    for (const auto& snapshot : request.inserted) {
        result.remapped.emplace(snapshot.identifier,
                                PersistentIdentifier::permanent(identifier_, snapshot.identifier.entityName));
    }
    const auto finalIdentifier = [&](const PersistentIdentifier& identifier) {
        const auto found = result.remapped.find(identifier);
        return found == result.remapped.end() ? identifier : found->second;
    };
    for (auto* list : {&request.inserted, &request.updated}) {
        for (const auto& snapshot : *list) {
            auto identifier = finalIdentifier(snapshot.identifier);
            result.snapshots[identifier] = std::make_shared<const Snapshot>(snapshot.copyWith(identifier, result.remapped));
        }
    }
    for (const auto& [identifier, snapshot] : result.snapshots) {
        snapshots_[identifier] = snapshot;
        byEntity_[identifier.entityName][identifier] = snapshot;
    }
    for (const auto& snapshot : request.deleted) {
        const auto identifier = finalIdentifier(snapshot.identifier);
        snapshots_.erase(identifier);
        byEntity_[identifier.entityName].erase(identifier);
    }
    ++saves_;
    return result;
}

Result<std::unordered_map<PersistentIdentifier, SnapshotRef>, StoreError> InMemoryDataStore::cachedSnapshots(
    const std::vector<PersistentIdentifier>& identifiers) {
    std::lock_guard lock(mutex_);
    std::unordered_map<PersistentIdentifier, SnapshotRef> found;
    for (const auto& identifier : identifiers) {
        if (const auto snapshot = snapshots_.find(identifier); snapshot != snapshots_.end()) {
            found.emplace(identifier, snapshot->second);
        }
    }
    return found;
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
