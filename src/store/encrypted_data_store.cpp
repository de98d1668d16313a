#include "store/encrypted_data_store.hpp"

#include <unordered_set>

#include "base/background.hpp"
#include "sealing/seal_labels.hpp"
#include "store/whole_store_archive.hpp"

namespace rizi::store {
namespace {

using model::PersistentIdentifier;
using model::Snapshot;
using model::SnapshotRef;
using model::StoreError;

constexpr std::string_view kStoreNamePrefix = "DedoRerurudVault-";

StoreError asModelError(const StoreFailure& failure) {
    return StoreError{StoreError::Kind::failed, failure.description()};
}

StoreError lockedError() {
    return asModelError(StoreFailure{vault::VaultError::locked});
}

// Containers made here and the configuration each was made with; a container that goes away
// drops out.
struct MadeContainers {
    std::mutex mutex;
    std::vector<std::pair<std::weak_ptr<model::ModelContainer>, std::shared_ptr<EncryptedStoreConfiguration>>> entries;
};

MadeContainers& madeContainers() {
    static MadeContainers instance;
    return instance;
}

}  // namespace

std::shared_ptr<EncryptedStoreConfiguration> EncryptedStoreConfiguration::make(
    const model::Schema& schema, std::filesystem::path file, std::shared_ptr<vault::VaultAccess> access,
    bool createIfMissing) {
    auto configuration = std::make_shared<EncryptedStoreConfiguration>();
    configuration->accountID = access->accountID();
    configuration->name = std::string(kStoreNamePrefix) + configuration->accountID;
    configuration->schema = &schema;
    configuration->filePath = std::move(file);
    configuration->access = std::move(access);
    configuration->createIfMissing = createIfMissing;
    return configuration;
}

EncryptedDataStore::EncryptedDataStore(std::shared_ptr<EncryptedStoreConfiguration> configuration)
    : configuration_(std::move(configuration)),
      schema_(configuration_->schema),
      identifier_(configuration_->name),
      writer_(std::make_unique<EncryptedStoreWriter>(configuration_->filePath, configuration_->access)) {}

EncryptedDataStore::~EncryptedDataStore() = default;

Result<std::shared_ptr<EncryptedDataStore>, StoreFailure> EncryptedDataStore::create(
    const std::shared_ptr<EncryptedStoreConfiguration>& configuration) {
    if (configuration->schema == nullptr) return fail(StoreFailure{vault::VaultError::invalidStore});
    const auto& file = configuration->filePath;
    // Before anything reads or writes the file, closing recovery included.
    auto lock = NotebookLock::acquire(file);
    if (!lock) return fail(std::move(lock).error());
    auto store = std::shared_ptr<EncryptedDataStore>(new EncryptedDataStore(configuration));
    store->notebookLock_.emplace(std::move(lock).value());
    const auto& access = *configuration->access;

    if (auto* recovery = configuration->closingRecovery) {
        // A pending entry goes in before anything reads the file.
        auto recovered = recovery->io().sync([&] { return recovery->recover(file, configuration->accountID, access); });
        if (!recovered) return fail(std::move(recovered).error());
    }

    auto present = files::existsNoFollow(file);
    if (!present) return fail(StoreFailure{std::move(present).error()});
    if (present.value()) {
        auto isDatabase = hasSQLiteHeader(file);
        if (!isDatabase) return fail(StoreFailure{std::move(isDatabase).error()});
        if (isDatabase.value()) {
            auto rows = store->writer_->queue().sync([&] { return store->writer_->loadDatabase(); });
            if (!rows) return fail(std::move(rows).error());
            store->pendingRows_ = std::move(rows).value();
        } else {
            auto sealed = files::readFileNoFollow(file);
            if (!sealed) return fail(StoreFailure{std::move(sealed).error()});
            auto key = access.currentKey();
            if (!key) return fail(StoreFailure{key.error()});
            auto opened = vault::openVaultData(sealed.value(), key.value(), vault::labels::archive(access.accountID()));
            if (!opened) return fail(StoreFailure{std::move(opened).error()});
            if (!access.isUnlocked()) return fail(StoreFailure{vault::VaultError::locked});
            const auto& plain = opened.value();
            store->pendingArchive_ = std::string(reinterpret_cast<const char*>(plain.data()), plain.size());
        }
    } else if (!configuration->createIfMissing) {
        return fail(StoreFailure{vault::VaultError::invalidStore});
    }

    configuration->store = store;
    std::weak_ptr<EncryptedDataStore> weak = store;
    configuration->access->addInvalidator([weak] {
        // Only starts the clean-up: invalidating an access never waits for a store.
        backgroundExecutor().post([weak] {
            if (auto alive = weak.lock()) alive->invalidate();
        });
    });
    return store;
}

Result<void, StoreFailure> EncryptedDataStore::loadLocked() {
    if (!pendingArchive_ && !pendingRows_) return {};
    std::vector<Snapshot> candidates;
    const bool fromArchive = pendingArchive_.has_value();
    if (fromArchive) {
        auto archive = decodeArchive(*pendingArchive_);
        if (!archive) return fail(StoreFailure{std::move(archive).error()});
        if (archive->version != 1) return fail(StoreFailure{vault::VaultError::invalidStore});
        candidates = std::move(archive->snapshots);
    } else {
        candidates.reserve(pendingRows_->size());
        for (const auto& row : *pendingRows_) {
            auto snapshot = model::decodeSnapshot(row.payload);
            if (!snapshot) return fail(StoreFailure{std::move(snapshot).error()});
            auto id = recordID(snapshot->identifier);
            if (!id) return fail(std::move(id).error());
            if (id.value() != row.id) return fail(StoreFailure{vault::VaultError::invalidStore});
            candidates.push_back(std::move(snapshot).value());
        }
    }

    std::unordered_map<PersistentIdentifier, SnapshotRef> loaded;
    loaded.reserve(candidates.size());
    for (auto& candidate : candidates) {
        const auto& identifier = candidate.identifier;
        if (identifier.storeIdentifier != identifier_ || loaded.count(identifier) != 0 ||
            schema_->entity(identifier.entityName) == nullptr) {
            return fail(StoreFailure{vault::VaultError::invalidStore});
        }
        auto key = identifier;
        loaded.emplace(std::move(key), std::make_shared<const Snapshot>(std::move(candidate)));
    }
    if (fromArchive) {
        std::unordered_map<PersistentIdentifier, Snapshot> legacy;
        for (const auto& [identifier, snapshot] : loaded) legacy.emplace(identifier, *snapshot);
        writer_->queue().sync([&] { writer_->adoptLegacy(std::move(legacy)); });
    }
    snapshots_ = std::move(loaded);
    entitySnapshots_.clear();
    for (const auto* entity : schema_->entities()) entitySnapshots_[entity->name];
    for (const auto& [identifier, snapshot] : snapshots_)
        entitySnapshots_[identifier.entityName][identifier] = snapshot;
    pendingArchive_.reset();
    pendingRows_.reset();
    return {};
}

Result<model::StoreFetchResult, StoreError> EncryptedDataStore::fetch(const model::StoreFetchRequest& request) {
    auto scope = model::fetchScope(request);
    if (!scope) return fail(std::move(scope).error());
    std::lock_guard lock(lock_);
    if (!configuration_->access->isUnlocked()) return fail(lockedError());
    if (auto loaded = loadLocked(); !loaded) return fail(asModelError(loaded.error()));
    const auto group = entitySnapshots_.find(request.entityName);
    return model::answerFetch(request.entityName, scope.value(), snapshots_,
                              group == entitySnapshots_.end() ? nullptr : &group->second);
}

Result<std::unordered_map<PersistentIdentifier, SnapshotRef>, StoreError> EncryptedDataStore::cachedSnapshots(
    const std::vector<PersistentIdentifier>& identifiers) {
    std::lock_guard lock(lock_);
    if (!configuration_->access->isUnlocked()) return fail(lockedError());
    if (auto loaded = loadLocked(); !loaded) return fail(asModelError(loaded.error()));
    std::unordered_map<PersistentIdentifier, SnapshotRef> found;
    for (const auto& identifier : identifiers) {
        if (const auto snapshot = snapshots_.find(identifier); snapshot != snapshots_.end()) {
            found.emplace(identifier, snapshot->second);
        }
    }
    return found;
}

Result<model::SaveResult, StoreError> EncryptedDataStore::save(model::SaveRequest request) {
    std::lock_guard lock(lock_);
    if (auto loaded = loadLocked(); !loaded) return fail(asModelError(loaded.error()));

    model::SaveResult result;
    result.storeIdentifier = identifier_;
    result.remapped = model::permanentIdentifiers(request, identifier_);
    const auto finalIdentifier = [&](const PersistentIdentifier& identifier) {
        return model::finalIdentifier(result.remapped, identifier);
    };
    std::vector<PersistentIdentifier> order;
    std::unordered_map<PersistentIdentifier, Snapshot> changes;
    for (auto* list : {&request.inserted, &request.updated}) {
        for (const auto& snapshot : *list) {
            auto identifier = finalIdentifier(snapshot.identifier);
            if (!changes.count(identifier)) order.push_back(identifier);
            changes.insert_or_assign(identifier, snapshot.copyWith(identifier, result.remapped));
        }
    }
    std::vector<PersistentIdentifier> deletions;
    deletions.reserve(request.deleted.size());
    for (const auto& snapshot : request.deleted) deletions.push_back(finalIdentifier(snapshot.identifier));

    EncryptedStoreWriter::Change change;
    change.upserts.reserve(order.size());
    for (const auto& identifier : order) change.upserts.push_back(changes.at(identifier));
    change.deletes = deletions;
    const bool defers = defersPersistence_;
    if (defers || asynchronousSaves_) {
        writer_->enqueue(std::move(change), !defers);
    } else {
        auto written = writer_->queue().sync([&] { return writer_->saveSynchronously(change); });
        if (!written) {
            captureFailedSave(change);
            return fail(asModelError(written.error()));  // nothing applied, revision unchanged
        }
    }

    for (auto& identifier : order) {
        auto snapshot = std::make_shared<const Snapshot>(std::move(changes.at(identifier)));
        snapshots_[identifier] = snapshot;
        entitySnapshots_[identifier.entityName][identifier] = snapshot;
        result.snapshots.emplace(identifier, std::move(snapshot));
    }
    for (const auto& identifier : deletions) {
        snapshots_.erase(identifier);
        entitySnapshots_[identifier.entityName].erase(identifier);
    }
    ++acceptedRevision_;  // unsigned: wraps to 0 after the largest value
    return result;
}

Task<Result<void, StoreError>> EncryptedDataStore::flushAsync() {
    auto flushed = co_await writer_->flushAsync();
    if (!flushed) co_return fail(asModelError(flushed.error()));
    co_return Result<void, StoreError>{};
}

std::uint64_t EncryptedDataStore::acceptedRevision() const {
    std::lock_guard lock(lock_);
    return acceptedRevision_;
}

std::vector<Snapshot> EncryptedDataStore::allSnapshots() {
    std::lock_guard lock(lock_);
    std::vector<Snapshot> all;
    all.reserve(snapshots_.size());
    for (const auto& [identifier, snapshot] : snapshots_) all.push_back(*snapshot);
    return all;
}

void EncryptedDataStore::captureFailedSave(const EncryptedStoreWriter::Change& change) {
    auto* recovery = configuration_->closingRecovery;
    if (recovery == nullptr || !recovery->isCapturing(configuration_->filePath)) return;
    std::unordered_map<PersistentIdentifier, Snapshot> wouldBe;
    for (const auto& [identifier, snapshot] : snapshots_) wouldBe.emplace(identifier, *snapshot);
    for (const auto& snapshot : change.upserts) wouldBe.insert_or_assign(snapshot.identifier, snapshot);
    for (const auto& identifier : change.deletes) wouldBe.erase(identifier);
    std::vector<Snapshot> all;
    all.reserve(wouldBe.size());
    for (auto& [identifier, snapshot] : wouldBe) all.push_back(std::move(snapshot));
    auto sealed = sealArchive(all, *configuration_->access);
    if (!sealed) return;
    const auto identity = writer_->queue().sync([&] { return writer_->recoveryIdentity(); });
    recovery->io().sync([&] {
        recovery->capture(configuration_->filePath, configuration_->accountID, identity, std::move(sealed).value());
    });
}

Task<Result<void, StoreFailure>> EncryptedDataStore::preservePendingForLock() {
    auto* recovery = configuration_->closingRecovery;
    if (recovery == nullptr) co_return fail(StoreFailure{vault::VaultError::invalidStore});
    auto snapshots = allSnapshots();
    auto identity = co_await writer_->recoveryIdentityAsync();
    auto configuration = configuration_;
    auto preserve = [configuration, recovery, snapshots = std::move(snapshots),
                     identity]() -> Result<void, StoreFailure> {
        auto sealed = sealArchive(snapshots, *configuration->access);
        if (!sealed) return fail(std::move(sealed).error());
        recovery->beginCapturing(configuration->filePath);
        recovery->io().sync([&] {
            recovery->capture(configuration->filePath, configuration->accountID, identity, std::move(sealed).value());
        });
        recovery->endCapturing(configuration->filePath);
        return {};
    };
    co_return co_await runOn(backgroundExecutor(), std::move(preserve));
}

void EncryptedDataStore::invalidate() {
    std::lock_guard lock(lock_);
    snapshots_.clear();
    entitySnapshots_.clear();
    pendingArchive_.reset();
    pendingRows_.reset();
    writer_->close();
}

Result<std::shared_ptr<model::ModelContainer>, StoreFailure> makeContainer(
    const std::shared_ptr<EncryptedStoreConfiguration>& configuration) {
    if (configuration->schema == nullptr) return fail(StoreFailure{vault::VaultError::invalidStore});
    auto store = EncryptedDataStore::create(configuration);
    if (!store) return fail(std::move(store).error());
    auto container = std::make_shared<model::ModelContainer>(*configuration->schema, std::move(store).value());
    auto& entries = madeContainers();
    std::lock_guard lock(entries.mutex);
    std::erase_if(entries.entries, [](const auto& entry) { return entry.first.expired(); });
    entries.entries.emplace_back(container, configuration);
    return container;
}

std::shared_ptr<EncryptedStoreConfiguration> registeredConfiguration(const model::ModelContainer& container) {
    auto& entries = madeContainers();
    std::lock_guard lock(entries.mutex);
    for (const auto& [weak, configuration] : entries.entries) {
        if (auto alive = weak.lock(); alive && alive.get() == &container) return configuration;
    }
    return nullptr;
}

}  // namespace rizi::store
