/*
 * Keeps one account's records in memory, grouped by entity, and answers fetches and saves from
 * there while a writer carries changes to the sealed file. Opening takes the notebook lock,
 * applies any pending closing recovery, then either indexes a SQLite file's rows or decrypts an
 * archive that is decoded on first use. An indexed row is known by identifier and digest alone
 * until a fetch has it read and decoded. `lock_` guards the in-memory state, and methods ending in
 * `Locked` expect it to be held. A save goes to the writer first and changes memory only
 * afterwards.
 */
#include "store/encrypted_data_store.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <memory_resource>
#include <optional>
#include <unordered_set>

#include "base/background.hpp"
#include "base/large_pages.hpp"
#include "base/parallel.hpp"
#include "sealing/seal_labels.hpp"
#include "store/whole_store_archive.hpp"

namespace rizi::store {
namespace {

using model::PersistentIdentifier;
using model::Snapshot;

// Rows counted by entity (a handful, compared as kept names) and index part.
using EntityCounts = std::vector<std::pair<model::InternedName, std::array<std::size_t, RecordGroup::kParts>>>;

// The entity is added with zero counts when it is new. The reference points into the vector, so a
// later call that adds an entity may leave it dangling; callers take a fresh one whenever the
// entity changes.
std::array<std::size_t, RecordGroup::kParts>& countsOf(EntityCounts& counts, const model::InternedName& entity) {
    auto counted = std::find_if(counts.begin(), counts.end(), [&](const auto& each) { return each.first == entity; });
    if (counted == counts.end()) counted = counts.insert(counts.end(), {entity, {}});
    return counted->second;
}
using model::SnapshotRef;
using model::StoreError;

// The account ID follows this to form the store identifier, which each row and archived snapshot
// has to carry. With another prefix, records already on disk would be refused as invalid.
constexpr std::string_view kStoreNamePrefix = "DedoRerurudVault-";

// Only the description survives the conversion: a model caller sees `failed` whatever the cause,
// and the original `StoreFailure` cannot be recovered from it.
StoreError asModelError(const StoreFailure& failure) {
    return StoreError{StoreError::Kind::failed, failure.description()};
}

StoreError lockedError() {
    return asModelError(StoreFailure{sealing::VaultError::locked});
}

// Points every reference found in `remapping` at its new identifier, in place.
void remapReferences(Snapshot& snapshot, const model::IdentifierRemapping& remapping) {
    if (remapping.empty()) return;
    for (auto& [name, reference] : snapshot.toOne) {
        // An empty to-one relationship stays empty.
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

// Whether 64 lower-case hex digits spell `digest`.
bool spells(std::string_view hex, const crypto::Sha256Digest& digest) {
    constexpr char kDigits[] = "0123456789abcdef";
    // The length is settled first, so the loop can index two characters per digest byte without
    // running past the text.
    if (hex.size() != 2 * digest.size()) return false;
    for (std::size_t index = 0; index < digest.size(); ++index) {
        // High half first: byte 0xa7 has to appear as 'a' (0xa7 >> 4 is 10) and then '7' (0xa7 &
        // 0x0f is 7). Upper-case digits do not match.
        if (hex[2 * index] != kDigits[digest[index] >> 4U] || hex[2 * index + 1] != kDigits[digest[index] & 0x0fU]) {
            return false;
        }
    }
    return true;
}

// A row's payload this long or longer overflows its b-tree page (the table keeps whole rows in
// its b-tree, under a quarter of a page in a leaf), and every later seek to it reads all of it,
// more than once: for each comparison of its key, and again for the payload. The library lists
// such records (sessions) right after the opening.
constexpr std::size_t kDecodedWhenRead = std::size_t{16} << 10U;

// A verified row: the record it holds, of this store. Its digest is the opening's, at the same
// place in the ranges taken in order.
struct NamedRow {
    // The store identifier is not kept per row: `visit` refuses rows of any other store, and
    // `indexRecords` puts the shared one back when it rebuilds the identifier.
    model::InternedName entityName;
    model::RecordKey primaryKey;
    std::size_t hash;  // of the whole identifier (`RecordGroup::hashOf`), taken while it is at hand
};
using NamedRows = std::pmr::vector<NamedRow>;

// What the opening learns of each row: the record it holds, read from its payload without
// decoding the rest. The row must be that record's own (its id derived from the identifier), of
// this store and of a known entity. Each range's identifiers are kept in their own list.
class RowNamer final : public EncryptedRecordDatabase::RowVisitor {
public:
    RowNamer(const model::Schema& schema, const std::string& storeIdentifier)
        : schema_(schema), storeIdentifier_(storeIdentifier) {}

    void begin(std::size_t ranges, std::size_t expectedRows) override {
        // Every range's list in one mapping, each sized for its share and a margin.
        const std::size_t perRange = rowsPerRange(ranges, expectedRows);
        arena_.emplace(ranges * perRange * sizeof(NamedRow));
        // With room made up front, adding a range does not move earlier ones, whose lists already
        // hold their memory.
        ranges_.reserve(ranges);
        // Each list takes its share of the arena here, on one thread, before the ranges are read
        // side by side.
        for (std::size_t range = 0; range < ranges; ++range) ranges_.emplace_back(&*arena_).rows.reserve(perRange);
    }

    Result<void, StoreFailure> visit(std::size_t index, std::string_view id,
                                     const crypto::Sha256Digest& /*sealedDigest*/,
                                     std::span<const std::uint8_t> plaintext) override {
        // A visit writes to its own range alone, so visits of different ranges need no lock. Each
        // accepted row adds exactly one entry to `rows`; a row skipped silently would shift the
        // later ones against the opening's digests, which are matched by position.
        auto& range = ranges_[index];
        const std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
        // The text the notebook writes is read in place and its identifier's own text hashed; any
        // other is decoded and its identifier encoded again.
        PersistentIdentifier identifier;
        if (auto plain = model::readPlainIdentifier(text)) {
            // The id is the hex digest of the identifier's text, so this ties the payload to its
            // key: a payload stored under another record's id is refused.
            if (!spells(id, range.hasher.digestOf(plain->text)))
                return fail(StoreFailure{sealing::VaultError::invalidStore});
            identifier = plain->identifier;
        } else {
            auto decoded = model::decodeSnapshotIdentifier(text);
            if (!decoded) return fail(StoreFailure{std::move(decoded).error()});
            auto expected = recordID(decoded.value());
            if (!expected) return fail(std::move(expected).error());
            if (expected.value() != id) return fail(StoreFailure{sealing::VaultError::invalidStore});
            identifier = std::move(decoded).value();
        }
        // A matching id only shows that the row agrees with itself; this shows that it belongs to
        // the store being opened.
        if (identifier.storeIdentifier != storeIdentifier_)
            return fail(StoreFailure{sealing::VaultError::invalidStore});
        // Rows of one entity come in long runs, so the schema is asked once per run.
        if (identifier.entityName != range.knownEntity) {
            if (schema_.entity(identifier.entityName) == nullptr) {
                return fail(StoreFailure{sealing::VaultError::invalidStore});
            }
            // `knownEntity` starts out empty and equals no name, so the first row of a range is
            // looked up in the schema.
            range.knownEntity = identifier.entityName;
        }
        // A long row is decoded now, while it is at hand: read again later, it would cost several
        // reads of all of it (see kDecodedWhenRead).
        if (plaintext.size() >= kDecodedWhenRead) {
            auto snapshot = model::decodeSnapshot(text);
            // The full decode has to name the same record as the identifier read above, or the row
            // would be indexed under one record and hold another.
            if (!snapshot || snapshot->identifier != identifier) {
                return fail(StoreFailure{sealing::VaultError::invalidStore});
            }
            // The row is not in `rows` yet, so the current size is the place it is about to take.
            range.decoded.emplace_back(range.rows.size(),
                                       std::make_shared<const Snapshot>(std::move(snapshot).value()));
        }
        // The hash covers the whole identifier, so it is taken before the primary key is moved out
        // on the next line.
        const auto hash = RecordGroup::hashOf(identifier);
        range.rows.push_back(NamedRow{identifier.entityName, std::move(identifier.primaryKey), hash});
        return {};
    }

    [[nodiscard]] std::size_t rangeCount() const { return ranges_.size(); }
    // The records of range `range`, in id order.
    [[nodiscard]] const NamedRows& rows(std::size_t range) const { return ranges_[range].rows; }
    // The records of range `range` decoded as they were read: their place in its list, and each
    // one's snapshot.
    [[nodiscard]] std::vector<std::pair<std::size_t, SnapshotRef>>& decoded(std::size_t range) {
        return ranges_[range].decoded;
    }

private:
    // Written for every row by the thread reading the range.
    struct alignas(kCacheLineBytes) Range {
        explicit Range(std::pmr::memory_resource* arena) : rows(arena) {}

        // One per range, since ranges are hashed at the same time.
        crypto::Sha256Hasher hasher;
        std::optional<model::InternedName> knownEntity;  // the last entity found in the schema
        std::vector<std::pair<std::size_t, SnapshotRef>> decoded;
        NamedRows rows;
    };

    // Held by reference: the schema has to outlive the namer.
    const model::Schema& schema_;
    const model::InternedName storeIdentifier_;
    std::optional<BulkArena> arena_;  // before the lists it holds
    std::vector<Range> ranges_;
};

// Puts every record the opening found into its entity's group, without its snapshot unless the
// opening decoded it. Each range lists its rows by part and counts them by entity, side by side;
// then each part of each entity's group is sized once and filled on its own thread, taking the
// ranges in order. Each row's digest is read from the opening's rows (`opened`, the ranges' rows
// in the same order), so the ranges need not hold a copy of it.
Result<void, StoreFailure> indexRecords(RowNamer& namer, std::span<const RecordInventory::Entry> opened,
                                        const model::InternedName& storeIdentifier,
                                        std::map<std::string, RecordGroup, std::less<>>& groups) {
    const std::size_t ranges = namer.rangeCount();
    // Running totals that turn a place within a range into a place in `opened`. Ranges of 3, 0 and
    // 2 rows give 0, 3, 3, 5, so row 1 of the last range is opened[3 + 1].
    std::vector<std::size_t> firstOf(ranges + 1, 0);
    for (std::size_t range = 0; range < ranges; ++range) firstOf[range + 1] = firstOf[range] + namer.rows(range).size();
    // If the counts differed, records would be paired with the digests of other rows, or the
    // lookup would run past the end of `opened`.
    if (firstOf.back() != opened.size()) return fail(StoreFailure{sealing::VaultError::invalidStore});
    const auto identifierOf = [&](const NamedRow& row) {
        return PersistentIdentifier{storeIdentifier, row.entityName, row.primaryKey};
    };
    // Aligned to cache lines so that threads filling neighbouring ranges do not slow each other
    // down by writing to the same line.
    struct alignas(kCacheLineBytes) RangeRows {
        // For each part, the places of its rows within this range's list, in ascending order.
        std::array<std::vector<std::uint32_t>, RecordGroup::kParts> rowsOf;
        EntityCounts counts;
    };
    std::vector<RangeRows> listed(ranges);
    parallelFor(ranges, 1, [&](std::size_t begin, std::size_t end) {
        for (auto range = begin; range < end; ++range) {
            auto& [rowsOf, counts] = listed[range];
            const auto& records = namer.rows(range);
            // An even share plus an eighth: were there 64 parts, 6400 rows would reserve 6400 / 64
            // * 9 / 8 = 112 places in each. A part that gets more simply grows its vector.
            for (auto& rows : rowsOf) rows.reserve(records.size() / RecordGroup::kParts * 9 / 8);
            // Rows of one entity come in long runs, so its counts are looked up once per run.
            const model::InternedName* countedEntity = nullptr;
            std::array<std::size_t, RecordGroup::kParts>* counted = nullptr;
            for (std::size_t index = 0; index < records.size(); ++index) {
                const auto& row = records[index];
                const auto part = RecordGroup::partOf(row.hash);
                rowsOf[part].push_back(static_cast<std::uint32_t>(index));
                if (countedEntity == nullptr || !(*countedEntity == row.entityName)) {
                    counted = &countsOf(counts, row.entityName);
                    countedEntity = &row.entityName;
                }
                ++(*counted)[part];
            }
        }
    });
    // The ranges' counts are added up on one thread, after they have all been listed.
    EntityCounts counts;
    for (const auto& range : listed) {
        for (const auto& [entity, perPart] : range.counts) {
            auto& total = countsOf(counts, entity);
            for (std::size_t part = 0; part < RecordGroup::kParts; ++part) total[part] += perPart[part];
        }
    }
    std::vector<std::pair<model::InternedName, RecordGroup*>> entities;
    // `entities` keeps the order of `counts`, because the sizing below pairs the two by position.
    // The pointers stay good while further groups are added, since a std::map does not move its
    // elements.
    for (const auto& [entity, perPart] : counts) entities.emplace_back(entity, &groups[entity.str()]);
    // The result of the search is used unchecked: `entities` comes from counting these same rows,
    // so each row's entity is in it.
    const auto groupOf = [&](const model::InternedName& entity) {
        return std::find_if(entities.begin(), entities.end(), [&](const auto& each) { return each.first == entity; })
            ->second;
    };
    // Set from several threads at once, and read only when all parts are filled.
    std::atomic<bool> twice{false};
    // Work is split by part, not by range: each thread writes to its own part of every group, so
    // the inserts need no lock.
    parallelFor(RecordGroup::kParts, 1, [&](std::size_t begin, std::size_t end) {
        for (auto part = begin; part < end; ++part) {
            // Sized here, each part on its own thread: the tables are fresh memory, zeroed.
            for (std::size_t entity = 0; entity < entities.size(); ++entity) {
                // The exact total for this entity and part, so the inserts below do not have to
                // grow the table.
                entities[entity].second->reserve(part, counts[entity].second[part]);
            }
            model::InternedName groupEntity;
            RecordGroup* group = nullptr;
            for (std::size_t range = 0; range < ranges; ++range) {
                const auto& records = namer.rows(range);
                for (const auto index : listed[range].rowsOf[part]) {
                    const auto& row = records[index];
                    if (group == nullptr || !(groupEntity == row.entityName)) {
                        group = groupOf(row.entityName);
                        groupEntity = row.entityName;
                    }
                    // `index` counts within the range, while `opened` holds all ranges end to end.
                    const auto& sealedDigest = opened[firstOf[range] + index].digest;
                    // The null snapshot marks the record as known but unread, and the digest is
                    // kept for the later read. A refused insert means that two rows hold the same
                    // record, which fails the whole opening.
                    if (!group->insertHashed(row.hash, identifierOf(row), nullptr, sealedDigest)) twice = true;
                }
            }
        }
    });
    if (twice) return fail(StoreFailure{sealing::VaultError::invalidStore});
    // Snapshots decoded during the reading go in last, on one thread. Their records were all
    // inserted above, so `find` does not come back empty here.
    for (std::size_t range = 0; range < ranges; ++range) {
        for (auto& [index, snapshot] : namer.decoded(range)) {
            const auto& row = namer.rows(range)[index];
            *groupOf(row.entityName)->find(identifierOf(row)) = std::move(snapshot);
        }
    }
    return {};
}

// Containers made here and the configuration each was made with; a container that goes away
// drops out.
struct MadeContainers {
    std::mutex mutex;
    // The weak pointer leaves the container's lifetime to its users. The configuration stays held
    // until `makeContainer` next sweeps out expired entries.
    std::vector<std::pair<std::weak_ptr<model::ModelContainer>, std::shared_ptr<EncryptedStoreConfiguration>>> entries;
};

// Built on first use; the language makes that initialisation happen once even when several threads
// arrive together.
MadeContainers& madeContainers() {
    static MadeContainers instance;
    return instance;
}

}  // namespace

// The schema is kept as a plain pointer, so it has to outlive the configuration and the stores
// made from it.
std::shared_ptr<EncryptedStoreConfiguration> EncryptedStoreConfiguration::make(
    const model::Schema& schema, std::filesystem::path file, std::shared_ptr<sealing::VaultAccess> access,
    bool createIfMissing) {
    auto configuration = std::make_shared<EncryptedStoreConfiguration>();
    // The account ID has to be read before `access` is moved into the configuration below.
    configuration->accountID = access->accountID();
    configuration->name = std::string(kStoreNamePrefix) + configuration->accountID;
    configuration->schema = &schema;
    configuration->filePath = std::move(file);
    configuration->access = std::move(access);
    configuration->createIfMissing = createIfMissing;
    return configuration;
}

// The other members read `configuration_`, as the parameter has been moved from by then; that
// member therefore has to be declared ahead of them.
EncryptedDataStore::EncryptedDataStore(std::shared_ptr<EncryptedStoreConfiguration> configuration)
    : configuration_(std::move(configuration)),
      schema_(configuration_->schema),
      identifier_(configuration_->name),
      writer_(std::make_unique<EncryptedStoreWriter>(configuration_->filePath, configuration_->access)) {}

EncryptedDataStore::~EncryptedDataStore() = default;

// The order of steps matters: lock, closing recovery, then a look at the file. On failure the
// half-built store is dropped along with its lock. The invalidator is registered last, so an
// access only learns of stores that opened.
Result<std::shared_ptr<EncryptedDataStore>, StoreFailure> EncryptedDataStore::create(
    const std::shared_ptr<EncryptedStoreConfiguration>& configuration) {
    // The schema is dereferenced further down, both to name rows and to set up the groups.
    if (configuration->schema == nullptr) return fail(StoreFailure{sealing::VaultError::invalidStore});
    const auto& file = configuration->filePath;
    // Before anything reads or writes the file, closing recovery included.
    auto lock = NotebookLock::acquire(file);
    if (!lock) return fail(std::move(lock).error());
    auto store = std::shared_ptr<EncryptedDataStore>(new EncryptedDataStore(configuration));
    // The store takes the lock over, so it outlasts this call.
    store->notebookLock_.emplace(std::move(lock).value());
    const auto& access = *configuration->access;

    if (auto* recovery = configuration->closingRecovery) {
        // A pending entry goes in before anything reads the file.
        auto recovered = recovery->io().sync([&] { return recovery->recover(file, configuration->accountID, access); });
        if (!recovered) return fail(std::move(recovered).error());
    }

    // An error while looking is not taken for a missing file; otherwise an unreadable store could
    // be treated as a new, empty one.
    auto present = files::existsNoFollow(file);
    if (!present) return fail(StoreFailure{std::move(present).error()});
    if (present.value()) {
        // The file's first bytes decide the format: a SQLite database is indexed row by row, and
        // anything else is taken for a sealed archive.
        auto isDatabase = hasSQLiteHeader(file);
        if (!isDatabase) return fail(StoreFailure{std::move(isDatabase).error()});
        if (isDatabase.value()) {
            RowNamer namer(*store->schema_, store->identifier_);
            // Indexed on the writer's queue, where the opening's digests are.
            auto loaded = store->writer_->queue().sync([&]() -> Result<void, StoreFailure> {
                // Loading has to finish first: it fills `namer` through its visits, and indexing
                // then matches the named rows with `openedRows` by position.
                if (auto read = store->writer_->loadDatabase(namer); !read) return read;
                return indexRecords(namer, store->writer_->openedRows(), model::InternedName(store->identifier_),
                                    store->entitySnapshots_);
            });
            if (!loaded) return fail(std::move(loaded).error());
            // Reads the rows that were indexed without a snapshot. An archive needs no reader, as
            // it is decoded whole.
            store->reader_ = std::make_unique<RecordReader>(file, configuration->access);
        } else {
            auto sealed = files::readFileNoFollow(file);
            if (!sealed) return fail(StoreFailure{std::move(sealed).error()});
            auto key = access.currentKey();
            if (!key) return fail(StoreFailure{key.error()});
            auto opened =
                sealing::openVaultData(sealed.value(), key.value(), sealing::labels::archive(access.accountID()));
            if (!opened) return fail(StoreFailure{std::move(opened).error()});
            // Checked again after the decryption: if the access was locked in the meantime, the
            // plaintext is not kept.
            if (!access.isUnlocked()) return fail(StoreFailure{sealing::VaultError::locked});
            const auto& plain = opened.value();
            // Only decrypted here. `loadLocked` decodes it at the first fetch or save, so an
            // archive that does not decode lets the opening succeed and fails that later call.
            store->pendingArchive_ = std::string(reinterpret_cast<const char*>(plain.data()), plain.size());
        }
    } else if (!configuration->createIfMissing) {
        // With `createIfMissing` set, an absent file is no error and the store starts out with
        // empty groups.
        return fail(StoreFailure{sealing::VaultError::invalidStore});
    }

    // Gives entities without rows an empty group; groups already filled by the indexing stay as
    // they are.
    for (const auto* entity : store->schema_->entities()) store->entitySnapshots_[entity->name];
    configuration->store = store;
    // The invalidator holds the store weakly, both while registered and while queued, so it does
    // not keep a closed store alive.
    std::weak_ptr<EncryptedDataStore> weak = store;
    configuration->access->addInvalidator([weak] {
        // Only starts the clean-up: invalidating an access never waits for a store.
        backgroundExecutor().post([weak] {
            if (auto alive = weak.lock()) alive->invalidate();
        });
    });
    return store;
}

// Turns the decrypted archive into groups, once; with no archive pending it does nothing.
// Everything is built aside and swapped in at the end, so a failure leaves the store as it was and
// the next call tries the same archive again.
Result<void, StoreFailure> EncryptedDataStore::loadLocked() {
    if (!pendingArchive_) return {};
    auto archive = decodeArchive(*pendingArchive_);
    if (!archive) return fail(StoreFailure{std::move(archive).error()});
    if (archive->version != 1) return fail(StoreFailure{sealing::VaultError::invalidStore});

    std::map<std::string, RecordGroup, std::less<>> loaded;
    for (const auto* entity : schema_->entities()) loaded[entity->name];
    std::unordered_map<PersistentIdentifier, Snapshot> legacy;
    for (auto& candidate : archive->snapshots) {
        const auto& identifier = candidate.identifier;
        if (identifier.storeIdentifier != identifier_ || schema_->entity(identifier.entityName) == nullptr) {
            return fail(StoreFailure{sealing::VaultError::invalidStore});
        }
        auto& group = loaded[identifier.entityName];
        // Two snapshots of one record leave no way to tell which one counts, so the whole archive
        // is refused.
        if (group.find(identifier) != nullptr) return fail(StoreFailure{sealing::VaultError::invalidStore});
        // The writer gets its own copy, made before the snapshot is moved into the group below.
        legacy.emplace(identifier, candidate);
        // `identifier` refers into `candidate`, which the next line moves from, so the key has to
        // be a separate copy.
        auto key = identifier;
        group.insert(std::move(key), std::make_shared<const Snapshot>(std::move(candidate)));
    }
    // The call waits until the writer has the archive's records, so they are in place before
    // `save` hands it a first change.
    writer_->queue().sync([&] { writer_->adoptLegacy(std::move(legacy)); });
    entitySnapshots_ = std::move(loaded);
    pendingArchive_.reset();
    return {};
}

// ---- RecordGroup -----------------------------------------------------------------------------

std::size_t RecordGroup::Part::home(std::size_t hash) const {
    // The part was chosen by the hash's low bits; the multiplication spreads all of them.
    constexpr std::uint64_t kSpread = 0x9e3779b97f4a7c15ULL;
    // Keeps the top bits of the product. With 16 slots `shift_` is 60, which leaves 4 bits and so
    // a slot from 0 to 15.
    return static_cast<std::size_t>((hash * kSpread) >> shift_);
}

// `slots` has to be a power of two, at least 2 and larger than the number of records: the mask and
// the shift depend on the first two, and the probe below needs a free slot to stop. A slot holds a
// record's position plus one, so that 0 can mean empty. The records themselves do not move.
void RecordGroup::Part::rebuildTable(std::size_t slots) {
    table_.assign(slots, 0);
    // For 32 slots, 5 trailing zero bits give a shift of 59, so `home` yields 5 bits.
    shift_ = 64U - static_cast<unsigned>(std::countr_zero(slots));
    const std::size_t mask = slots - 1;
    for (std::size_t position = 0; position < records_.size(); ++position) {
        std::size_t slot = home(hashOf(records_[position].identifier));
        while (table_[slot] != 0) slot = (slot + 1) & mask;
        table_[slot] = static_cast<std::uint32_t>(position + 1);
    }
}

// `count` is the total expected, not an addition to what is there. The table only grows.
void RecordGroup::Part::reserve(std::size_t count) {
    records_.reserve(count);
    // At least two slots per record, rounded up to a power of two: 1000 records ask for 2000 and
    // get 2048, and 0 records get 16.
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>(2 * count, 16));
    if (slots > table_.size()) rebuildTable(slots);
}

std::optional<std::size_t> RecordGroup::Part::find(const PersistentIdentifier& identifier) const {
    // Before the first insert there is no table, and the mask below would wrap around.
    if (table_.empty()) return std::nullopt;
    const std::size_t mask = table_.size() - 1;
    // Probing stops at the first empty slot. One exists because inserts keep the table at most
    // half full, and because `erase` closes the gaps it makes inside a run.
    for (std::size_t slot = home(hashOf(identifier)); table_[slot] != 0; slot = (slot + 1) & mask) {
        const std::size_t position = table_[slot] - 1;
        if (records_[position].identifier == identifier) return position;
    }
    return std::nullopt;
}

// Looks for the position, not the identifier. The record has to be in the table, since the probe
// has no other way to end.
std::size_t RecordGroup::Part::slotOf(std::size_t position) const {
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = home(hashOf(records_[position].identifier));
    while (table_[slot] != position + 1) slot = (slot + 1) & mask;
    return slot;
}

// Returns the record's position and whether it was added. A record already present keeps its
// snapshot and digest, and the ones passed in are dropped.
std::pair<std::size_t, bool> RecordGroup::Part::insert(std::size_t hash, const PersistentIdentifier& identifier,
                                                       SnapshotRef snapshot, const crypto::Sha256Digest& sealedDigest) {
    // Positions are stored plus one in 32 bits, so the largest has to stay below the type's
    // maximum.
    RIZI_ASSERT(records_.size() < std::numeric_limits<std::uint32_t>::max());
    // Grows before the table would be more than half full: 16 slots take 8 records, and the ninth
    // (18 > 16) rebuilds with bit_ceil(36) = 64. This happens before probing, since a rebuild
    // changes every slot.
    if (2 * (records_.size() + 1) > table_.size()) {
        rebuildTable(std::bit_ceil(std::max<std::size_t>(4 * (records_.size() + 1), 16)));
    }
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = home(hash);
    for (; table_[slot] != 0; slot = (slot + 1) & mask) {
        const std::size_t position = table_[slot] - 1;
        if (records_[position].identifier == identifier) return {position, false};
    }
    table_[slot] = static_cast<std::uint32_t>(records_.size() + 1);
    records_.push_back(Record{identifier, std::move(snapshot), sealedDigest});
    return {records_.size() - 1, true};
}

// Does nothing for an unknown record. Another record may take over the freed position, so
// positions and pointers obtained earlier no longer hold.
void RecordGroup::Part::erase(const PersistentIdentifier& identifier) {
    const auto found = find(identifier);
    if (!found) return;
    const std::size_t position = *found;
    const std::size_t mask = table_.size() - 1;
    // Backward-shift deletion: every later slot of the probe run that may move into the hole
    // does, so no tombstone is left behind.
    std::size_t hole = slotOf(position);
    table_[hole] = 0;
    for (std::size_t next = (hole + 1) & mask; table_[next] != 0; next = (next + 1) & mask) {
        // Example with 16 slots and the hole at 14: an entry at 15 whose home is 15 stays, as slot
        // 14 comes before its probe begins. An entry wrapped round to slot 0 whose home is 14
        // moves into the hole, and slot 0 becomes the new hole.
        const std::size_t wanted = home(hashOf(records_[table_[next] - 1].identifier));
        // The entry at `next` may fill the hole when its home is not cyclically in (hole, next].
        const bool stays = hole < next ? (wanted > hole && wanted <= next) : (wanted > hole || wanted <= next);
        // The scan goes on past an entry that stays, as one further along the run may still belong
        // in the hole.
        if (stays) continue;
        table_[hole] = table_[next];
        table_[next] = 0;
        hole = next;
    }
    // The last record takes the freed position.
    const std::size_t last = records_.size() - 1;
    if (position != last) {
        // Its slot is found before the record moves, because `slotOf` hashes the identifier at the
        // old position. When the erased record is itself the last, its slot is already cleared and
        // nothing moves.
        table_[slotOf(last)] = static_cast<std::uint32_t>(position + 1);
        records_[position] = std::move(records_[last]);
    }
    records_.pop_back();
}

bool RecordGroup::insert(const PersistentIdentifier& identifier, SnapshotRef snapshot,
                         const crypto::Sha256Digest& sealedDigest) {
    return insertHashed(hashOf(identifier), identifier, std::move(snapshot), sealedDigest);
}

// `hash` has to be `hashOf(identifier)`: it picks both part and slot, and under any other value
// later lookups would miss the record.
bool RecordGroup::insertHashed(std::size_t hash, const PersistentIdentifier& identifier, SnapshotRef snapshot,
                               const crypto::Sha256Digest& sealedDigest) {
    return partFor(hash).insert(hash, identifier, std::move(snapshot), sealedDigest).second;
}

// Points into the part's records, so it holds only until a record is added or erased.
const crypto::Sha256Digest* RecordGroup::sealedDigest(const PersistentIdentifier& identifier) {
    auto& part = partFor(hashOf(identifier));
    const auto found = part.find(identifier);
    return found ? &part.records()[*found].sealedDigest : nullptr;
}

// Tells two cases apart: a null pointer means the record is unknown, while a pointer to an empty
// reference means it is known but not read yet.
SnapshotRef* RecordGroup::find(const PersistentIdentifier& identifier) {
    auto& part = partFor(hashOf(identifier));
    const auto found = part.find(identifier);
    return found ? &part.records()[*found].snapshot : nullptr;
}

// Adds an unknown record with an empty snapshot. The caller fills it at once, since a record left
// empty counts as unread and would be looked for in the file.
SnapshotRef& RecordGroup::operator[](const PersistentIdentifier& identifier) {
    const auto hash = hashOf(identifier);
    auto& part = partFor(hash);
    return part.records()[part.insert(hash, identifier, nullptr).first].snapshot;
}

void RecordGroup::erase(const PersistentIdentifier& identifier) {
    partFor(hashOf(identifier)).erase(identifier);
}

// Null both for an entity without a group and for a record unknown to its group.
SnapshotRef* EncryptedDataStore::slotLocked(const PersistentIdentifier& identifier) {
    const auto group = entitySnapshots_.find(identifier.entityName);
    return group == entitySnapshots_.end() ? nullptr : group->second.find(identifier);
}

// Reads the records from the file and fills `slots`, where slots[i] belongs to identifiers[i]. It
// adds and erases no records, so with `lock_` held the slot pointers stay good throughout.
Result<void, StoreError> EncryptedDataStore::readLocked(const std::vector<const PersistentIdentifier*>& identifiers,
                                                        const std::vector<SnapshotRef*>& slots) {
    // Comes before the check for a reader: a store loaded from an archive has none, yet its calls
    // with nothing unread have to succeed.
    if (identifiers.empty()) return {};
    // Only a database's records are ever unread, each with the digest its row was verified by.
    if (!reader_) return fail(asModelError(StoreFailure{sealing::VaultError::invalidStore}));
    std::vector<crypto::Sha256Digest> digests(identifiers.size());
    for (std::size_t index = 0; index < identifiers.size(); ++index) {
        const auto group = entitySnapshots_.find(identifiers[index]->entityName);
        const auto* digest =
            group == entitySnapshots_.end() ? nullptr : group->second.sealedDigest(*identifiers[index]);
        if (digest == nullptr) return fail(asModelError(StoreFailure{sealing::VaultError::invalidStore}));
        digests[index] = *digest;
    }
    std::vector<std::string> ids(identifiers.size());
    // One place per record, so workers can note failures without a lock; they cannot return from
    // this method themselves.
    std::vector<std::optional<StoreFailure>> unnamed(identifiers.size());
    parallelFor(identifiers.size(), kRecordsPerChunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t index = begin; index < end; ++index) {
            auto id = recordID(*identifiers[index]);
            if (!id) {
                unnamed[index] = std::move(id).error();
                continue;
            }
            ids[index] = std::move(id).value();
        }
    });
    // With several failures, the one earliest in the list is reported.
    for (auto& failed : unnamed) {
        if (failed) return fail(asModelError(*failed));
    }

    // Each record is decoded on the thread that opened its row, straight from the opened bytes,
    // and must be the one its row was opened as.
    std::vector<SnapshotRef> decoded(identifiers.size());
    const auto decode = [&](std::size_t index, std::span<const std::uint8_t> plaintext) -> Result<void, StoreFailure> {
        auto snapshot =
            model::decodeSnapshot(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
        if (!snapshot || snapshot->identifier != *identifiers[index]) {
            return fail(StoreFailure{sealing::VaultError::invalidStore});
        }
        decoded[index] = std::make_shared<const Snapshot>(std::move(snapshot).value());
        return {};
    };
    auto read = reader_->readEach(ids, digests, decode);
    if (!read) return fail(asModelError(read.error()));
    // Filled only once every row has been read and decoded, so a failure leaves all slots as they
    // were.
    for (std::size_t index = 0; index < slots.size(); ++index) *slots[index] = std::move(decoded[index]);
    return {};
}

// Gathers the unread records of all entities into a single read, so that the file's work is done
// in one call.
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
    // Worked out from the request alone, so it needs no lock.
    auto scope = model::fetchScope(request);
    if (!scope) return fail(std::move(scope).error());
    std::lock_guard lock(lock_);
    // Asked before the archive is decoded or any record is handed out, so a locked access gets an
    // error even for records already in memory.
    if (!configuration_->access->isUnlocked()) return fail(lockedError());
    if (auto loaded = loadLocked(); !loaded) return fail(asModelError(loaded.error()));

    std::vector<const PersistentIdentifier*> identifiers;
    std::vector<SnapshotRef*> slots;
    const auto group = entitySnapshots_.find(request.entityName);
    // An empty scope stands for every record of the entity; otherwise only the listed identifiers
    // count.
    if (!scope.value()) {
        if (group != entitySnapshots_.end()) {
            group->second.forEach([&](const PersistentIdentifier& identifier, SnapshotRef& snapshot) {
                identifiers.push_back(&identifier);
                slots.push_back(&snapshot);
            });
        }
    } else {
        for (const auto& identifier : *scope.value()) {
            // Identifiers of other entities, and those the store does not know, are left out
            // without an error.
            if (identifier.entityName != request.entityName) continue;
            if (auto* slot = slotLocked(identifier)) {
                identifiers.push_back(&identifier);
                slots.push_back(slot);
            }
        }
    }
    // Only records without a snapshot cost a read. `slots` still lists all of them, so the result
    // keeps its order.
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
    // Hands out shared references to constant snapshots. A later save puts a new one in the slot
    // and leaves the caller's unchanged.
    for (auto* slot : slots) result.snapshots.push_back(*slot);
    return result;
}

// Records not decoded yet are read from the file as well, and unknown ones are missing from the
// map. An identifier listed twice yields one entry.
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
    // The archive has to be loaded before the change goes in: `loadLocked` replaces all groups,
    // and run later it would wipe out what this save added.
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
    // Updates come after inserts, so for a record in both lists the updated version is kept.
    for (auto* list : {&request.inserted, &request.updated}) {
        for (auto& snapshot : *list) {
            auto identifier = finalIdentifier(snapshot.identifier);
            // Copied here because the local identifier is moved into the map as its key below.
            snapshot.identifier = identifier;
            remapReferences(snapshot, result.remapped);
            // Listed once, where the record first appears. The map has no order of its own, so
            // this list gives the writer its sequence.
            if (!changes.count(identifier)) order.push_back(identifier);
            changes.insert_or_assign(std::move(identifier), std::make_shared<const Snapshot>(std::move(snapshot)));
        }
    }
    std::vector<PersistentIdentifier> deletions;
    deletions.reserve(request.deleted.size());
    // Deletions go through the remapping too, so a record deleted under its temporary identifier
    // is found under the permanent one.
    for (const auto& snapshot : request.deleted) deletions.push_back(finalIdentifier(snapshot.identifier));

    EncryptedStoreWriter::Change change;
    change.upserts.reserve(order.size());
    for (const auto& identifier : order) change.upserts.push_back(changes.at(identifier));
    change.deletes = deletions;
    const bool defers = defersPersistence_;
    // A queued change is taken into memory straight away, and this call does not report how its
    // writing ends.
    if (defers || asynchronousSaves_) {
        writer_->enqueue(std::move(change), !defers);
    } else {
        // Waits for the writer while holding `lock_`, so work on the writer's queue must not wait
        // for that lock.
        auto written = writer_->queue().sync([&] { return writer_->saveSynchronously(change); });
        if (!written) {
            // Memory still holds the state before the change here, which is what the capture
            // builds on.
            captureFailedSave(change);
            return fail(asModelError(written.error()));  // nothing applied, revision unchanged
        }
    }

    // Reached only when the change was queued or written. The map's snapshots are moved out here,
    // so `changes` is spent afterwards.
    for (auto& identifier : order) {
        auto& snapshot = changes.at(identifier);
        entitySnapshots_[identifier.entityName][identifier] = snapshot;
        result.snapshots.emplace(identifier, std::move(snapshot));
    }
    // Deletions come last: a record both changed and deleted in one request ends up gone from the
    // store.
    for (const auto& identifier : deletions) entitySnapshots_[identifier.entityName].erase(identifier);
    ++acceptedRevision_;  // unsigned: wraps to 0 after the largest value
    return result;
}

// Waits for the writer without taking `lock_`, so fetches and saves can go on in the meantime.
Task<Result<void, StoreError>> EncryptedDataStore::flushAsync() {
    auto flushed = co_await writer_->flushAsync();
    if (!flushed) co_return fail(asModelError(flushed.error()));
    co_return Result<void, StoreError>{};
}

// Counts changes taken into memory. With queued saves the file may still be behind this number.
std::uint64_t EncryptedDataStore::acceptedRevision() const {
    std::lock_guard lock(lock_);
    return acceptedRevision_;
}

// Reads everything still unread and returns full copies, so the caller can work on them without
// the lock, at the cost of holding the whole store twice.
Result<std::vector<Snapshot>, StoreFailure> EncryptedDataStore::allSnapshots() {
    std::lock_guard lock(lock_);
    if (auto loaded = loadLocked(); !loaded) return fail(std::move(loaded).error());
    // `StoreError` carries a description and not the failure behind it, so a failed read is
    // reported as `invalidStore`.
    if (auto read = readAllLocked(); !read) return fail(StoreFailure{sealing::VaultError::invalidStore});
    std::vector<Snapshot> all;
    for (auto& [entity, group] : entitySnapshots_) {
        group.forEach([&](const PersistentIdentifier&, const SnapshotRef& snapshot) {
            if (snapshot) all.push_back(*snapshot);
        });
    }
    return all;
}

// Called by `save` with `lock_` held. Seals the store as it would be had the failed change gone
// through, without altering memory. It is a best effort: when a step fails it returns quietly, and
// `save` reports the original error.
void EncryptedDataStore::captureFailedSave(const EncryptedStoreWriter::Change& change) {
    auto* recovery = configuration_->closingRecovery;
    // Outside a capture, a failed save does not pay for reading and sealing the whole store.
    if (recovery == nullptr || !recovery->isCapturing(configuration_->filePath)) return;
    if (!readAllLocked()) return;
    std::unordered_map<PersistentIdentifier, SnapshotRef> wouldBe;
    for (auto& [entity, group] : entitySnapshots_) {
        group.forEach([&](const PersistentIdentifier& identifier, const SnapshotRef& snapshot) {
            wouldBe.emplace(identifier, snapshot);
        });
    }
    // Laid over the current records in the order `save` uses, changes first and deletions after,
    // so both give the same state.
    for (const auto& snapshot : change.upserts) wouldBe.insert_or_assign(snapshot->identifier, snapshot);
    for (const auto& identifier : change.deletes) wouldBe.erase(identifier);
    std::vector<Snapshot> all;
    all.reserve(wouldBe.size());
    for (const auto& [identifier, snapshot] : wouldBe) all.push_back(*snapshot);
    auto sealed = sealArchive(all, *configuration_->access);
    if (!sealed) return;
    // Asked for on the writer's queue, so it is read in turn with the writer's other work.
    const auto identity = writer_->queue().sync([&] { return writer_->recoveryIdentity(); });
    recovery->io().sync([&] {
        recovery->capture(configuration_->filePath, configuration_->accountID, identity, std::move(sealed).value());
    });
}

// Seals the whole in-memory state, queued changes included, as a closing-recovery entry.
// `allSnapshots` releases `lock_` before the first suspension, so the lock is not held while
// waiting.
Task<Result<void, StoreFailure>> EncryptedDataStore::preservePendingForLock() {
    auto* recovery = configuration_->closingRecovery;
    if (recovery == nullptr) co_return fail(StoreFailure{sealing::VaultError::invalidStore});
    auto all = allSnapshots();
    if (!all) co_return fail(std::move(all).error());
    auto snapshots = std::move(all).value();
    auto identity = co_await writer_->recoveryIdentityAsync();
    // The background work holds the configuration itself and does not touch the store, which may
    // go away meanwhile.
    auto configuration = configuration_;
    auto preserve = [configuration, recovery, snapshots = std::move(snapshots),
                     identity]() -> Result<void, StoreFailure> {
        // Sealed before capturing begins, so a failure here leaves no capture open.
        auto sealed = sealArchive(snapshots, *configuration->access);
        if (!sealed) return fail(std::move(sealed).error());
        // `capture` keeps an entry only between these two calls. It does not fail, so
        // `endCapturing` is reached.
        recovery->beginCapturing(configuration->filePath);
        recovery->io().sync([&] {
            recovery->capture(configuration->filePath, configuration->accountID, identity, std::move(sealed).value());
        });
        recovery->endCapturing(configuration->filePath);
        // Success means the entry was handed over; it may be held in memory if it could not be
        // written.
        return {};
    };
    co_return co_await runOn(backgroundExecutor(), std::move(preserve));
}

// Drops the decoded records, the pending plaintext and the reader, then closes the writer. It
// waits for a running fetch or save to release `lock_`. Snapshots already handed out live on with
// their holders.
void EncryptedDataStore::invalidate() {
    std::lock_guard lock(lock_);
    entitySnapshots_.clear();
    pendingArchive_.reset();
    reader_.reset();
    writer_->close();
}

// Opens the store, wraps it in a container and notes which configuration it was made with, so that
// `registeredConfiguration` can find it later.
Result<std::shared_ptr<model::ModelContainer>, StoreFailure> makeContainer(
    const std::shared_ptr<EncryptedStoreConfiguration>& configuration) {
    if (configuration->schema == nullptr) return fail(StoreFailure{sealing::VaultError::invalidStore});
    auto store = EncryptedDataStore::create(configuration);
    if (!store) return fail(std::move(store).error());
    auto container = std::make_shared<model::ModelContainer>(*configuration->schema, std::move(store).value());
    auto& entries = madeContainers();
    std::lock_guard lock(entries.mutex);
    // Entries of vanished containers are swept out here, which also lets go of their
    // configurations.
    std::erase_if(entries.entries, [](const auto& entry) { return entry.first.expired(); });
    entries.entries.emplace_back(container, configuration);
    return container;
}

// Null for a container that `makeContainer` did not make.
std::shared_ptr<EncryptedStoreConfiguration> registeredConfiguration(const model::ModelContainer& container) {
    auto& entries = madeContainers();
    std::lock_guard lock(entries.mutex);
    for (const auto& [weak, configuration] : entries.entries) {
        // The entry has to be alive as well as equal in address: a new container may sit where a
        // destroyed one was, and the old entry must not match it.
        if (auto alive = weak.lock(); alive && alive.get() == &container) return configuration;
    }
    return nullptr;
}

}  // namespace rizi::store
