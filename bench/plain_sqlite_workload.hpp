/*
 * Times writes and reads on a SQLite connection, with bodies generated from plain integers so runs
 * repeat exactly. registerAll sets up the benchmarks; each one builds its own file through
 * scratch, opens a Database on it, calls create and then seeds it with write. The flush runs then
 * time further calls of write on the open connection, while the open run times opening, readAll
 * and closing together. create has to come before write or readAll, since both name its tables.
 */
#pragma once

// The same work as the notebook's store, done on a bare SQLite-style connection: one table of
// records keyed by id, a one-row metadata table, the same durability settings, one transaction
// per flush. Compiled twice: against plain SQLite and against SQLCipher (which adds page
// encryption with a key), so the notebook's figures have the alternatives a user would pick
// beside them. It uses only the C interface, so it links with either library alone.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace bench_workload {

// A session record's JSON, about the size the notebook stores.
inline std::string payload(int index) {
    std::string text = R"({"identifier":{"entityName":"TranscriptionSession","primaryKey":"record-)" +
                       std::to_string(index) + R"("},"attributes":{"customName":["s","Session )" +
                       std::to_string(index) + R"("],"notes":["s",")";
    // The piece before leaves the notes string open and the next one closes it. With a fixed 600
    // characters here, bodies differ in length only by the digits of the index, which appears
    // twice.
    text.append(600, 'x');
    text += R"("]},"toOne":{},"toMany":{}})";
    return text;
}

inline std::string recordId(int index) {
    // 64 digits and the terminating zero. The zero padding makes text order match number order:
    // unpadded, "10" would sort before "9".
    char id[65];
    std::snprintf(id, sizeof id, "%064d", index);
    return id;
}

class Database {
public:
    Database(const std::filesystem::path& file, const char* key) {
        sqlite3_open(file.c_str(), &db_);
        if (key != nullptr) exec(std::string("PRAGMA key = \"") + key + "\"");
        sqlite3_busy_timeout(db_, 2000);
        for (const char* pragma : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL", "PRAGMA secure_delete=ON",
                                   "PRAGMA temp_store=MEMORY"}) {
            exec(pragma);
        }
    }
    // sqlite3_close refuses while statements are open, so write and readAll finalize theirs; one
    // prepared through handle() must be finalized first too.
    ~Database() { sqlite3_close(db_); }
    void exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    [[nodiscard]] sqlite3* handle() const { return db_; }

    void create() {
        // WITHOUT ROWID keeps the rows in the primary key's own tree, so there is no second index
        // to update on each insert.
        exec("CREATE TABLE IF NOT EXISTS records (id TEXT PRIMARY KEY NOT NULL, payload BLOB NOT NULL) WITHOUT ROWID");
        exec("CREATE TABLE IF NOT EXISTS metadata (id INTEGER PRIMARY KEY CHECK(id=1), payload BLOB NOT NULL)");
    }

    void write(const std::vector<int>& indexes, int round) {
        // Takes the write lock at once rather than at the first insert. The rows and the metadata
        // row then reach the disk in one commit, whatever the number of indexes.
        exec("BEGIN IMMEDIATE");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO records(id,payload) VALUES (?,?)", -1, &insert, nullptr);
        for (int index : indexes) {
            const auto id = recordId(index);
            // The id stays while the body moves with the round: index 3 in round 2 replaces record
            // 3 with the text of payload(5).
            auto body = payload(index + round);
            // A statement that has been stepped must be reset before it can be bound again; on the
            // first pass this does nothing.
            sqlite3_reset(insert);
            // SQLITE_TRANSIENT has SQLite copy the bytes, so the binding does not depend on the
            // locals of this pass.
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_stmt* header = nullptr;
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO metadata(id,payload) VALUES (1,?)", -1, &header, nullptr);
        const std::string inventory = R"({"version":2,"count":0,"digest":""})";
        sqlite3_bind_blob(header, 1, inventory.data(), static_cast<int>(inventory.size()), SQLITE_TRANSIENT);
        sqlite3_step(header);
        sqlite3_finalize(header);
        exec("COMMIT");
    }

    std::size_t readAll() {
        sqlite3_stmt* select = nullptr;
        // The order is that of the primary key's tree, so the rows come out without a sort.
        sqlite3_prepare_v2(db_, "SELECT id, payload FROM records ORDER BY id", -1, &select, nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, 1));
        sqlite3_finalize(select);
        return bytes;
    }

private:
    sqlite3* db_ = nullptr;
};

inline std::filesystem::path scratch(const char* name) {
    auto folder = std::filesystem::temp_directory_path() / "rizi-bench";
    std::filesystem::create_directories(folder);
    return folder / name;
}

inline std::vector<int> firstIndexes(int count) {
    // The count must not be negative: the cast would turn it into an enormous size.
    std::vector<int> indexes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) indexes[static_cast<std::size_t>(i)] = i;
    return indexes;
}

// Registers flush-1, flush-500 and open-100k for one library under `tag`.
inline void registerAll(const char* tag, const char* key) {
    // The lambdas keep tag and key as bare pointers and run after this function has returned, so
    // both strings must outlive the benchmark run, as literals do.
    for (int changed : {1, 500}) {
        benchmark::RegisterBenchmark((std::string("flush") + std::to_string(changed) + "/" + tag).c_str(),
                                     [changed, key, tag](benchmark::State& state) {
                                         const auto file = scratch((std::string(tag) + "-flush.db").c_str());
                                         // Both flush sizes use the same file name for a tag, and
                                         // the library may call the function several times to
                                         // settle its iteration count, so each call starts from an
                                         // empty database.
                                         std::filesystem::remove(file);
                                         Database db(file, key);
                                         db.create();
                                         // With 1000 rows seeded, both flush sizes replace
                                         // existing rows and the table does not grow while timed.
                                         db.write(firstIndexes(1000), 0);
                                         const auto indexes = firstIndexes(changed);
                                         int round = 0;
                                         // Rounds start at 1 because the seed used 0, so even the
                                         // first timed flush changes the bodies.
                                         for (auto _ : state) db.write(indexes, ++round);
                                         state.SetItemsProcessed(state.iterations() * changed);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark((std::string("open100k/") + tag).c_str(),
                                 [key, tag](benchmark::State& state) {
                                     const auto file = scratch((std::string(tag) + "-open.db").c_str());
                                     std::filesystem::remove(file);
                                     {
                                         // The inner scope closes the seeding connection, so the
                                         // timed ones do not share its page cache.
                                         Database db(file, key);
                                         db.create();
                                         db.write(firstIndexes(100'000), 0);
                                     }
                                     for (auto _ : state) {
                                         Database db(file, key);
                                         benchmark::DoNotOptimize(db.readAll());
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

}  // namespace bench_workload
