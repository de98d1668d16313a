/*
 * Keeps the records in memory and uses the SQLite file only to fill that memory and to write
 * changes back. Opening decodes each row's payload into a snapshot and seeds the in-memory store,
 * which answers the reads from then on. A save goes through memory first, because its result
 * supplies the snapshots and final identifiers that are then written to the file. Each use of the
 * file has its own short-lived connection.
 */
#include "store/plain_legacy_store.hpp"

#include <sqlite3.h>

namespace rizi::store {
namespace {

constexpr const char* kLegacyStoreIdentifier = "DedoRerurud";

// Closes the connection on every return path. SQLite usually hands out a handle even when opening
// fails, and closing a null one does nothing.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close(db); }
};

model::StoreError writeError() {
    return model::StoreError{model::StoreError::Kind::failed,
                             std::string(sealing::description(sealing::VaultError::invalidStore))};
}

}  // namespace

PlainLegacyStore::PlainLegacyStore(std::filesystem::path file, const model::Schema& schema)
    : file_(std::move(file)), memory_(schema, kLegacyStoreIdentifier) {}

Result<std::shared_ptr<PlainLegacyStore>, StoreFailure> PlainLegacyStore::open(const std::filesystem::path& file,
                                                                               const model::Schema& schema,
                                                                               bool create) {
    Handle handle;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &handle.db, flags, nullptr) != SQLITE_OK) {
        return fail(StoreFailure{sealing::VaultError::invalidStore});
    }
    if (create && sqlite3_exec(handle.db,
                               "CREATE TABLE IF NOT EXISTS records (identifier TEXT PRIMARY KEY NOT NULL, "
                               "payload TEXT NOT NULL)",
                               nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fail(StoreFailure{sealing::VaultError::invalidStore});
    }
    sqlite3_stmt* select = nullptr;
    // SQLite reads a file's content lazily, so without `create` a file that is no database, or has
    // no records table, is first noticed here.
    if (sqlite3_prepare_v2(handle.db, "SELECT payload FROM records", -1, &select, nullptr) != SQLITE_OK) {
        return fail(StoreFailure{sealing::VaultError::invalidStore});
    }
    std::vector<model::Snapshot> snapshots;
    int step = 0;
    while ((step = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        auto snapshot = model::decodeSnapshot(text == nullptr ? "" : text);
        if (!snapshot) {
            // Finalized before returning, since sqlite3_close refuses to close a connection that
            // still has a statement. One undecodable record fails the whole opening.
            sqlite3_finalize(select);
            return fail(StoreFailure{std::move(snapshot).error()});
        }
        snapshots.push_back(std::move(snapshot).value());
    }
    sqlite3_finalize(select);
    // The loop also ends on a read error; only SQLITE_DONE means that every row was seen.
    if (step != SQLITE_DONE) return fail(StoreFailure{sealing::VaultError::invalidStore});
    auto store = std::shared_ptr<PlainLegacyStore>(new PlainLegacyStore(file, schema));
    store->memory_.seed(std::move(snapshots));
    return store;
}

Result<model::SaveResult, model::StoreError> PlainLegacyStore::save(model::SaveRequest request) {
    // Copied now because the request is moved into the in-memory save, and the deletions are
    // needed again for the file.
    const auto deleted = request.deleted;
    auto saved = memory_.save(std::move(request));
    if (!saved) return saved;
    Handle handle;
    if (sqlite3_open_v2(file_.c_str(), &handle.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail(writeError());
    // Takes the write lock at once, so a file locked by another connection fails here, before any
    // row is written.
    if (sqlite3_exec(handle.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(writeError());
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(handle.db, "INSERT OR REPLACE INTO records(identifier, payload) VALUES (?, ?)", -1, &upsert,
                       nullptr);
    sqlite3_prepare_v2(handle.db, "DELETE FROM records WHERE identifier = ?", -1, &remove, nullptr);
    // A failed prepare leaves its statement null. From here the first failure clears `ok`, which
    // skips the remaining rows but still reaches the finalizing and the rollback.
    bool ok = upsert != nullptr && remove != nullptr;
    for (const auto& [identifier, snapshot] : saved->snapshots) {
        if (!ok) break;
        auto key = model::encodeIdentifier(identifier);
        auto payload = model::encodeSnapshot(*snapshot);
        ok = key && payload;
        if (!ok) break;
        sqlite3_reset(upsert);
        // SQLITE_TRANSIENT makes SQLite copy the text: `key` and `payload` end with this
        // iteration, while the statement keeps its bindings.
        sqlite3_bind_text(upsert, 1, key->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, payload->c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(upsert) == SQLITE_DONE;
    }
    for (const auto& snapshot : deleted) {
        if (!ok) break;
        // Rows are matched by the encoded text, so the identifier goes through this save's
        // remapping first. Deleting an identifier that has no row still steps to SQLITE_DONE.
        auto key = model::encodeIdentifier(model::finalIdentifier(saved->remapped, snapshot.identifier));
        ok = static_cast<bool>(key);
        if (!ok) break;
        sqlite3_reset(remove);
        sqlite3_bind_text(remove, 1, key->c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(remove) == SQLITE_DONE;
    }
    sqlite3_finalize(upsert);
    sqlite3_finalize(remove);
    // COMMIT runs only if every step before it succeeded. A COMMIT that fails as busy leaves the
    // transaction open, so the rollback below covers that case too.
    ok = ok && sqlite3_exec(handle.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        sqlite3_exec(handle.db, "ROLLBACK", nullptr, nullptr, nullptr);
        return fail(writeError());
    }
    return saved;
}

}  // namespace rizi::store
