#include "store/encrypted_data_store.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "base/background.hpp"
#include "base/parallel.hpp"
#include "sealing/seal_labels.hpp"
#include "store/whole_store_archive.hpp"

namespace rizi::store {
namespace {

using model::PersistentIdentifier;
using model::Snapshot;

// Rows counted by entity (a handful, compared as kept names) and index part.
using EntityCounts = std::vector<std::pair<model::InternedName, std::array<std::size_t, RecordGroup::kParts>>>;

std::array<std::size_t, RecordGroup::kParts>& countsOf(EntityCounts& counts, const model::InternedName& entity) {
    auto counted = std::find_if(counts.begin(), counts.end(), [&](const auto& each) { return each.first == entity; });
    if (counted == counts.end()) counted = counts.insert(counts.end(), {entity, {}});
    return counted->second;
}
using model::SnapshotRef;
using model::StoreError;

constexpr std::string_view kStoreNamePrefix = "DedoRerurudVault-";

StoreError asModelError(const StoreFailure& failure) {
    return StoreError{StoreError::Kind::failed, failure.description()};
}

StoreError lockedError() {
    return asModelError(StoreFailure{vault::VaultError::locked});
}

// Points every reference found in `remapping` at its new identifier, in place.
void remapReferences(Snapshot& snapshot, const model::IdentifierRemapping& remapping) {
    if (remapping.empty()) return;
    for (auto& [name, reference] : snapshot.toOne) {
        if (reference) *reference = model::finalIdentifier(remapping, *reference);
    }
    for (auto& [name, references] : snapshot.toMany) {
        for (auto& reference : references) reference = model::finalIdentifier(remapping, reference);
    }
}

// Records decoded per unit of parallel work when records are first read, and identifiers placed
// per unit when the opening indexes them.
constexpr std::size_t kRecordsPerChunk = 16;
constexpr std::size_t kRecordsPerIndexChunk = 4096;

// What opening learns of each row: the record it holds, read from its payload without decoding
// the rest. The row must be that record's own (its id derived from the identifier), of this
// store and of a known entity.
EncryptedStoreWriter::RowIdentifier identifyRow(const EncryptedDataStore& store) {
    return [&store](const std::string& id, SecureBytes plaintext) -> Result<PersistentIdentifier, StoreFailure> {
        auto identifier = model::decodeSnapshotIdentifier(
            std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
        if (!identifier) return fail(StoreFailure{std::move(identifier).error()});
        auto expected = recordID(identifier.value());
        if (!expected) return fail(std::move(expected).error());
        if (expected.value() != id || identifier->storeIdentifier != store.identifier() ||
            store.schema().entity(identifier->entityName) == nullptr) {
            return fail(StoreFailure{vault::VaultError::invalidStore});
        }
        return std::move(identifier).value();
    };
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
            auto known =
                store->writer_->queue().sync([&] { return store->writer_->loadDatabase(identifyRow(*store)); });
            if (!known) return fail(std::move(known).error());
            // Each range lists its rows by index part and counts them by entity, side by side; then each part of each
            // entity's table is sized once and filled on its own thread, taking the ranges in order.
            auto& ranges = known.value();
            struct RangeRows {
                std::array<std::vector<std::uint32_t>, RecordGroup::kParts> rowsOf;
                EntityCounts counts;
            };
            std::vector<RangeRows> listed(ranges.size());
            parallelFor(ranges.size(), 1, [&](std::size_t begin, std::size_t end) {
                for (auto range = begin; range < end; ++range) {
                    auto& [rowsOf, counts] = listed[range];
                    const auto& identifiers = ranges[range];
                    for (auto& rows : rowsOf) rows.reserve(identifiers.size() / RecordGroup::kParts * 9 / 8);
                    for (std::size_t index = 0; index < identifiers.size(); ++index) {
                        const auto part = RecordGroup::partOf(identifiers[index]);
                        rowsOf[part].push_back(static_cast<std::uint32_t>(index));
                        ++countsOf(counts, identifiers[index].entityName)[part];
                    }
                }
            });
            EntityCounts counts;
            for (const auto& range : listed) {
                for (const auto& [entity, perPart] : range.counts) {
                    auto& total = countsOf(counts, entity);
                    for (std::size_t part = 0; part < RecordGroup::kParts; ++part) total[part] += perPart[part];
                }
            }
            for (const auto& [entity, perPart] : counts) {
                auto& group = store->entitySnapshots_[entity.str()];
                for (std::size_t part = 0; part < RecordGroup::kParts; ++part) group.part(part).reserve(perPart[part]);
            }
            std::atomic<bool> twice{false};
            parallelFor(RecordGroup::kParts, 1, [&](std::size_t begin, std::size_t end) {
                for (auto part = begin; part < end; ++part) {
                    for (std::size_t range = 0; range < ranges.size(); ++range) {
                        auto& identifiers = ranges[range];
                        for (const auto index : listed[range].rowsOf[part]) {
                            auto& group = store->entitySnapshots_.find(identifiers[index].entityName)->second;
                            if (!group.part(part).emplace(std::move(identifiers[index]), nullptr).second) twice = true;
                        }
                    }
                }
            });
            if (twice) return fail(StoreFailure{vault::VaultError::invalidStore});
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

    for (const auto* entity : store->schema_->entities()) store->entitySnapshots_[entity->name];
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
    if (!pendingArchive_) return {};
    auto archive = decodeArchive(*pendingArchive_);
    if (!archive) return fail(StoreFailure{std::move(archive).error()});
    if (archive->version != 1) return fail(StoreFailure{vault::VaultError::invalidStore});

    std::map<std::string, RecordGroup, std::less<>> loaded;
    for (const auto* entity : schema_->entities()) loaded[entity->name];
    std::unordered_map<PersistentIdentifier, Snapshot> legacy;
    for (auto& candidate : archive->snapshots) {
        const auto& identifier = candidate.identifier;
        if (identifier.storeIdentifier != identifier_ || schema_->entity(identifier.entityName) == nullptr) {
            return fail(StoreFailure{vault::VaultError::invalidStore});
        }
        auto& group = loaded[identifier.entityName];
        if (group.find(identifier) != nullptr) return fail(StoreFailure{vault::VaultError::invalidStore});
        legacy.emplace(identifier, candidate);
        auto key = identifier;
        group.partFor(key).emplace(std::move(key), std::make_shared<const Snapshot>(std::move(candidate)));
    }
    writer_->queue().sync([&] { writer_->adoptLegacy(std::move(legacy)); });
    entitySnapshots_ = std::move(loaded);
    pendingArchive_.reset();
    return {};
}

SnapshotRef* RecordGroup::find(const PersistentIdentifier& identifier) {
    auto& part = partFor(identifier);
    const auto found = part.find(identifier);
    return found == part.end() ? nullptr : &found->second;
}

SnapshotRef* EncryptedDataStore::slotLocked(const PersistentIdentifier& identifier) {
    const auto group = entitySnapshots_.find(identifier.entityName);
    return group == entitySnapshots_.end() ? nullptr : group->second.find(identifier);
}

Result<void, StoreError> EncryptedDataStore::readLocked(const std::vector<const PersistentIdentifier*>& identifiers,
                                                        const std::vector<SnapshotRef*>& slots) {
    if (identifiers.empty()) return {};
    std::vector<std::string> ids;
    ids.reserve(identifiers.size());
    for (const auto* identifier : identifiers) {
        auto id = recordID(*identifier);
        if (!id) return fail(asModelError(id.error()));
        ids.push_back(std::move(id).value());
    }
    auto payloads = writer_->queue().sync([&] { return writer_->readRecords(ids); });
    if (!payloads) return fail(asModelError(payloads.error()));

    // Decoding is spread over the processors; each record must be the one its row was opened as.
    std::vector<SnapshotRef> decoded(identifiers.size());
    std::atomic<bool> unreadable{false};
    parallelFor(identifiers.size(), kRecordsPerChunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t index = begin; index < end && !unreadable; ++index) {
            const auto& bytes = payloads.value()[index];
            auto snapshot =
                model::decodeSnapshot(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            if (!snapshot || snapshot->identifier != *identifiers[index]) {
                unreadable = true;
                return;
            }
            decoded[index] = std::make_shared<const Snapshot>(std::move(snapshot).value());
        }
    });
    if (unreadable) return fail(asModelError(StoreFailure{vault::VaultError::invalidStore}));
    for (std::size_t index = 0; index < slots.size(); ++index) *slots[index] = std::move(decoded[index]);
    return {};
}

Result<void, StoreError> EncryptedDataStore::readAllLocked() {
    std::vector<const PersistentIdentifier*> identifiers;
    std::vector<SnapshotRef*> slots;
    for (auto& [entity, group] : entitySnapshots_) {
        group.forEach([&](const PersistentIdentifier& identifier, SnapshotRef& snapshot) {
            if (snapshot) return;
            identifiers.push_back(&identifier);
            slots.push_back(&snapshot);
        });
    }
    return readLocked(identifiers, slots);
}

Result<model::StoreFetchResult, StoreError> EncryptedDataStore::fetch(const model::StoreFetchRequest& request) {
    auto scope = model::fetchScope(request);
    if (!scope) return fail(std::move(scope).error());
    std::lock_guard lock(lock_);
    if (!configuration_->access->isUnlocked()) return fail(lockedError());
    if (auto loaded = loadLocked(); !loaded) return fail(asModelError(loaded.error()));

    std::vector<const PersistentIdentifier*> identifiers;
    std::vector<SnapshotRef*> slots;
    const auto group = entitySnapshots_.find(request.entityName);
    if (!scope.value()) {
        if (group != entitySnapshots_.end()) {
            group->second.forEach([&](const PersistentIdentifier& identifier, SnapshotRef& snapshot) {
                identifiers.push_back(&identifier);
                slots.push_back(&snapshot);
            });
        }
    } else {
        for (const auto& identifier : *scope.value()) {
            if (identifier.entityName != request.entityName) continue;
            if (auto* slot = slotLocked(identifier)) {
                identifiers.push_back(&identifier);
                slots.push_back(slot);
            }
        }
    }
    std::vector<const PersistentIdentifier*> unread;
    std::vector<SnapshotRef*> unreadSlots;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        if (*slots[index]) continue;
        unread.push_back(identifiers[index]);
        unreadSlots.push_back(slots[index]);
    }
    if (auto read = readLocked(unread, unreadSlots); !read) return fail(std::move(read).error());

    model::StoreFetchResult result;
    result.snapshots.reserve(slots.size());
    for (auto* slot : slots) result.snapshots.push_back(*slot);
    return result;
}

Result<std::unordered_map<PersistentIdentifier, SnapshotRef>, StoreError> EncryptedDataStore::cachedSnapshots(
    const std::vector<PersistentIdentifier>& identifiers) {
    std::lock_guard lock(lock_);
    if (!configuration_->access->isUnlocked()) return fail(lockedError());
    if (auto loaded = loadLocked(); !loaded) return fail(asModelError(loaded.error()));
    std::vector<const PersistentIdentifier*> unread;
    std::vector<SnapshotRef*> unreadSlots;
    std::vector<std::pair<const PersistentIdentifier*, SnapshotRef*>> known;
    for (const auto& identifier : identifiers) {
        auto* slot = slotLocked(identifier);
        if (slot == nullptr) continue;
        known.emplace_back(&identifier, slot);
        if (!*slot) {
            unread.push_back(&identifier);
            unreadSlots.push_back(slot);
        }
    }
    if (auto read = readLocked(unread, unreadSlots); !read) return fail(std::move(read).error());
    std::unordered_map<PersistentIdentifier, SnapshotRef> found;
    for (const auto& [identifier, slot] : known) found.emplace(*identifier, *slot);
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
    // Each changed record becomes one shared snapshot, used by the writer, this store and the
    // result alike; the last change of a record wins.
    std::vector<PersistentIdentifier> order;
    std::unordered_map<PersistentIdentifier, SnapshotRef> changes;
    for (auto* list : {&request.inserted, &request.updated}) {
        for (auto& snapshot : *list) {
            auto identifier = finalIdentifier(snapshot.identifier);
            snapshot.identifier = identifier;
            remapReferences(snapshot, result.remapped);
            if (!changes.count(identifier)) order.push_back(identifier);
            changes.insert_or_assign(std::move(identifier), std::make_shared<const Snapshot>(std::move(snapshot)));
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
        auto& snapshot = changes.at(identifier);
        entitySnapshots_[identifier.entityName][identifier] = snapshot;
        result.snapshots.emplace(identifier, std::move(snapshot));
    }
    for (const auto& identifier : deletions) entitySnapshots_[identifier.entityName].erase(identifier);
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

Result<std::vector<Snapshot>, StoreFailure> EncryptedDataStore::allSnapshots() {
    std::lock_guard lock(lock_);
    if (auto loaded = loadLocked(); !loaded) return fail(std::move(loaded).error());
    if (auto read = readAllLocked(); !read) return fail(StoreFailure{vault::VaultError::invalidStore});
    std::vector<Snapshot> all;
    for (auto& [entity, group] : entitySnapshots_) {
        group.forEach([&](const PersistentIdentifier&, const SnapshotRef& snapshot) {
            if (snapshot) all.push_back(*snapshot);
        });
    }
    return all;
}

void EncryptedDataStore::captureFailedSave(const EncryptedStoreWriter::Change& change) {
    auto* recovery = configuration_->closingRecovery;
    if (recovery == nullptr || !recovery->isCapturing(configuration_->filePath)) return;
    if (!readAllLocked()) return;
    std::unordered_map<PersistentIdentifier, SnapshotRef> wouldBe;
    for (auto& [entity, group] : entitySnapshots_) {
        group.forEach([&](const PersistentIdentifier& identifier, const SnapshotRef& snapshot) {
            wouldBe.emplace(identifier, snapshot);
        });
    }
    for (const auto& snapshot : change.upserts) wouldBe.insert_or_assign(snapshot->identifier, snapshot);
    for (const auto& identifier : change.deletes) wouldBe.erase(identifier);
    std::vector<Snapshot> all;
    all.reserve(wouldBe.size());
    for (const auto& [identifier, snapshot] : wouldBe) all.push_back(*snapshot);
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
    auto all = allSnapshots();
    if (!all) co_return fail(std::move(all).error());
    auto snapshots = std::move(all).value();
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
    entitySnapshots_.clear();
    pendingArchive_.reset();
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
