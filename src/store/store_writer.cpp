/*
 * Gathers record changes in memory and writes them to one notebook's encrypted database, with all
 * state confined to a serial queue. Changes arrive through enqueue() or saveSynchronously() and
 * wait in pending_ until flushPending() folds them into one set of writes and deletes. That set
 * goes to the open database, or, when none is open, into a rebuild of the whole file together with
 * the legacy records. Loading or adopting legacy records therefore has to come before the first
 * flush. A failed flush keeps its changes for the next one, and close() ends all writing.
 */
#include "store/store_writer.hpp"

#include <map>
#include <set>

#include "base/encoding.hpp"
#include "model/data_store.hpp"
#include "model/persistence_notices.hpp"

namespace rizi::store {
namespace {

using model::PersistentIdentifier;
using model::Snapshot;

// Pairs the hashed id with the encoded snapshot; if either step fails there is no row.
Result<EncryptedRecordDatabase::Row, StoreFailure> rowOf(const Snapshot& snapshot) {
    auto id = recordID(snapshot.identifier);
    if (!id) return fail(std::move(id).error());
    auto payload = model::encodeSnapshot(snapshot);
    if (!payload) return fail(StoreFailure{std::move(payload).error()});
    return EncryptedRecordDatabase::Row{std::move(id).value(), std::move(payload).value()};
}

StoreFailure closedFailure() {
    // A closed writer answers as a locked vault does, so callers need no separate case for it.
    return StoreFailure{sealing::VaultError::locked};
}

}  // namespace

Result<std::string, StoreFailure> recordID(const PersistentIdentifier& identifier) {
    // The identifier's sorted-key text, written directly: the same bytes every earlier build hashed.
    auto text = model::encodeIdentifier(identifier);
    if (!text) return fail(StoreFailure{std::move(text).error()});
    return encoding::hexEncode(crypto::sha256(text.value()));
}

EncryptedStoreWriter::EncryptedStoreWriter(std::filesystem::path file, std::shared_ptr<sealing::VaultAccess> access)
    : file_(std::move(file)), access_(std::move(access)) {}

EncryptedStoreWriter::~EncryptedStoreWriter() = default;

Result<void, StoreFailure> EncryptedStoreWriter::loadDatabase(EncryptedRecordDatabase::RowVisitor& visitor) {
    // The state has no mutex: being on the queue is what protects it, so callers come through
    // queue().sync(...) or the task versions.
    RIZI_EXPECTS(queue_.runsOnCurrentThread());
    if (closed_) return fail(closedFailure());
    auto opened = EncryptedRecordDatabase::open(file_, access_, false);
    if (!opened) return fail(std::move(opened).error());
    if (auto loaded = opened.value()->loadInto(visitor); !loaded) return fail(std::move(loaded).error());
    // Kept only once loading has succeeded; after a failure database_ is what it was before.
    database_ = std::move(opened).value();
    return {};
}

std::span<const RecordInventory::Entry> EncryptedStoreWriter::openedRows() const {
    RIZI_EXPECTS(queue_.runsOnCurrentThread());
    if (database_ == nullptr) return {};
    return database_->inventory().entries();
}

void EncryptedStoreWriter::adoptLegacy(std::unordered_map<PersistentIdentifier, Snapshot> records) {
    RIZI_EXPECTS(queue_.runsOnCurrentThread());
    legacy_ = std::move(records);
    // The hash covers the file's bytes as they are now, so it must be taken before the first flush
    // replaces that file.
    if (auto bytes = files::readFileNoFollow(file_)) {
        legacyHash_ = encoding::hexEncode(crypto::sha256(bytes.value()));
    } else {
        legacyHash_.reset();
    }
}

std::optional<std::string> EncryptedStoreWriter::recoveryIdentity() const {
    RIZI_EXPECTS(queue_.runsOnCurrentThread());
    // An open database's own identity comes first. The legacy hash is not cleared by the rebuild,
    // so it still serves when the database has none.
    if (database_ && database_->recoveryIdentity()) return database_->recoveryIdentity();
    return legacyHash_;
}

Result<void, StoreFailure> EncryptedStoreWriter::flushPending() {
    // With nothing pending no file is created and no recovery is announced.
    if (pending_.empty()) return {};
    // The last change of a record wins; no identifier is both written and deleted.
    std::unordered_map<PersistentIdentifier, const Snapshot*> writes;
    std::unordered_map<PersistentIdentifier, bool> deletes;
    std::vector<PersistentIdentifier> writeOrder;
    // The map holds plain pointers into snapshots owned by pending_, so pending_ must stay
    // untouched until the rows are built. Writing A as v1 and then v2 leaves one write, v2;
    // writing A and then deleting it leaves just the delete.
    for (const auto& change : pending_) {
        for (const auto& snapshot : change.upserts) {
            if (writes.emplace(snapshot->identifier, snapshot.get()).second) {
                writeOrder.push_back(snapshot->identifier);
            } else {
                writes[snapshot->identifier] = snapshot.get();
            }
            deletes.erase(snapshot->identifier);
        }
        // Deletes come after the upserts of the same change, so an identifier listed in both ends
        // up deleted.
        for (const auto& identifier : change.deletes) {
            writes.erase(identifier);
            deletes[identifier] = true;
        }
    }

    if (database_) {
        std::vector<EncryptedRecordDatabase::Row> rows;
        rows.reserve(writes.size());
        for (const auto& identifier : writeOrder) {
            const auto found = writes.find(identifier);
            // writeOrder still names records that a later change deleted; they are passed over
            // here.
            if (found == writes.end()) continue;
            auto row = rowOf(*found->second);
            if (!row) return fail(std::move(row).error());
            rows.push_back(std::move(row).value());
        }
        std::vector<std::string> deleteIDs;
        deleteIDs.reserve(deletes.size());
        for (const auto& [identifier, unused] : deletes) {
            auto id = recordID(identifier);
            if (!id) return fail(std::move(id).error());
            deleteIDs.push_back(std::move(id).value());
        }
        // All rows and ids are ready by now, so an encoding failure returns before the database is
        // touched.
        if (auto saved = database_->save(rows, deleteIDs); !saved) return saved;
    } else {
        // First write of a new notebook or of one in the older archive: the whole file at once.
        auto all = legacy_;
        // This works on a copy, so a failed rebuild leaves legacy_ whole for the next try. With
        // legacy records A and B, a pending write of B and C and a delete of A, the new file holds
        // the new B and C.
        for (const auto& [identifier, snapshot] : writes) all.insert_or_assign(identifier, *snapshot);
        for (const auto& [identifier, unused] : deletes) all.erase(identifier);
        std::vector<EncryptedRecordDatabase::Row> rows;
        rows.reserve(all.size());
        for (const auto& [identifier, snapshot] : all) {
            auto row = rowOf(snapshot);
            if (!row) return fail(std::move(row).error());
            rows.push_back(std::move(row).value());
        }
        auto rebuilt = EncryptedRecordDatabase::rebuild(rows, file_, access_);
        if (!rebuilt) return fail(std::move(rebuilt).error());
        database_ = std::move(rebuilt).value();
        // The database now contains these records, and later flushes take the save path above.
        legacy_.clear();
    }
    // Reached only after a successful write; the earlier returns leave the changes pending.
    // Recovery is posted once per run of announced failures.
    pending_.clear();
    if (reportedFailure_) {
        reportedFailure_ = false;
        model::PersistenceNotices::shared().recovered.post(access_->accountID());
    }
    return {};
}

Result<void, StoreFailure> EncryptedStoreWriter::flush() {
    RIZI_EXPECTS(queue_.runsOnCurrentThread());
    // Closing with nothing pending lets a later flush succeed, since no change was lost. Once a
    // change has been dropped or refused, the flush fails instead.
    if (closed_) return refusedSinceClose_ ? fail(closedFailure()) : Result<void, StoreFailure>{};
    return flushPending();
}

Result<void, StoreFailure> EncryptedStoreWriter::saveSynchronously(Change change) {
    RIZI_EXPECTS(queue_.runsOnCurrentThread());
    if (closed_) return fail(closedFailure());
    pending_.push_back(std::move(change));
    auto flushed = flushPending();
    // A failed flushPending() leaves pending_ as it was, so the last element is still this change.
    // The caller gets the error directly and no notice is posted.
    if (!flushed) pending_.pop_back();  // earlier changes stay pending; this one failed with the save
    return flushed;
}

void EncryptedStoreWriter::announceFailure(const StoreFailure& failure) {
    // Remembered so that the next successful write posts the matching recovery notice.
    reportedFailure_ = true;
    model::PersistenceNotices::shared().failed.post(
        model::PersistenceFailure{access_->accountID(), failure.description()});
}

void EncryptedStoreWriter::enqueue(Change change, bool flushNow) {
    queue_.async([this, change = std::move(change), flushNow]() mutable {
        if (closed_) {
            // The notebook is closed: nothing may reach its file any more, and the saver must
            // hear that it was not written.
            refusedSinceClose_ = true;
            // Without flushNow the refusal is just recorded, and a later flush() reports it.
            if (flushNow) announceFailure(closedFailure());
            return;
        }
        pending_.push_back(std::move(change));
        if (!flushNow) return;
        // The change stays in pending_ after a failure and is tried again with the next flush.
        if (auto flushed = flushPending(); !flushed) announceFailure(flushed.error());
    });
}

void EncryptedStoreWriter::close() {
    // Being queued, the close runs after the work posted before it, so flushes already waiting
    // still reach the file.
    queue_.async([this] {
        closed_ = true;
        // Changes taken but not yet written are dropped with the notebook: a later flush must not
        // call them written.
        if (!pending_.empty()) refusedSinceClose_ = true;
        // pending_ is cleared after the test above, which needs to see what was left in it.
        database_.reset();
        legacy_.clear();
        pending_.clear();
    });
}

Task<Result<void, StoreFailure>> EncryptedStoreWriter::flushAsync() {
    auto work = [this] { return flush(); };  // named: see the GCC note in docs/architecture.md
    // flush() insists on the queue's thread, so the coroutine hops there. The lambda holds a bare
    // `this`: the writer must outlive the work.
    co_return co_await runOn(queue_, std::move(work));
}

Task<std::optional<std::string>> EncryptedStoreWriter::recoveryIdentityAsync() {
    auto work = [this] { return recoveryIdentity(); };
    co_return co_await runOn(queue_, std::move(work));
}

}  // namespace rizi::store
