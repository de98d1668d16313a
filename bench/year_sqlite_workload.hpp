#pragma once

// A year of practice on a bare SQLite-style connection: 100 clients, 1,000 sessions (each a
// member of one client), 600 transcript lines per session, the same durability settings as the
// notebook's store and one transaction per save. Rows carry the entity and the parent record,
// indexed, so a session's lines or the session list are read without touching the rest: the
// shape a store built for these reads would have. Payloads have the sizes the notebook's own
// records have (rizi_notebook_year_bench prints its averages when it generates, so a drift
// shows). Compiled against plain SQLite and against SQLCipher, like plain_sqlite_workload.hpp.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <string_view>

#include "plain_sqlite_workload.hpp"

namespace bench_workload::year {

inline constexpr int kClients = 100;
inline constexpr int kSessions = 1000;
inline constexpr int kLinesPerSession = 600;
inline constexpr int kSessionsPerClient = kSessions / kClients;
// Clients, memberships, sessions and lines.
inline constexpr long kRecords = kClients + 2L * kSessions + static_cast<long>(kSessions) * kLinesPerSession;
// The session the single-session cases work on, and the index of the one a new recording makes.
inline constexpr int kOpenedSession = kSessions / 2;
inline constexpr int kNewSession = kSessions;

enum class Kind { client, membership, session, line };

// Plain JSON bytes of each record as the notebook encodes them, kept in step with what
// rizi_notebook_year_bench reports at generation. A session carries its insight cards and the
// references to its 600 lines.
inline std::size_t payloadSize(Kind kind) {
    switch (kind) {
        case Kind::client:
            return 1179;
        case Kind::membership:
            return 472;
        case Kind::session:
            return 45693;
        case Kind::line:
            return 819;
    }
    return 0;
}

inline const char* entityName(Kind kind) {
    switch (kind) {
        case Kind::client:
            return "Folder";
        case Kind::membership:
            return "FolderMembership";
        case Kind::session:
            return "TranscriptionSession";
        case Kind::line:
            return "TranscriptSegment";
    }
    return "";
}

// 64 characters like the store's ids; each kind has its own range.
inline std::string rowId(Kind kind, long index) {
    char id[65];
    std::snprintf(id, sizeof id, "%02d%062ld", static_cast<int>(kind), index);
    return id;
}

// A record's JSON of exactly payloadSize(kind) bytes; `round` changes the text, not the size.
inline std::string payload(Kind kind, long index, int round) {
    std::string text = R"({"identifier":{"entityName":")" + std::string(entityName(kind)) + R"(","primaryKey":")" +
                       rowId(kind, index) + R"("},"attributes":{"text":["s",")";
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%08d ", round % 100'000'000);
    text += stamp;
    static constexpr std::string_view words = "and then I said that the week had been long and tiring ";
    const std::string_view tail = R"("]},"toOne":{},"toMany":{}})";
    const auto size = payloadSize(kind);
    while (text.size() + tail.size() < size) {
        text.append(words.substr(0, std::min(words.size(), size - tail.size() - text.size())));
    }
    text += tail;
    return text;
}

// A row to write: which record, and the round its text comes from.
struct Change {
    Kind kind;
    long index;
    int round = 0;
};

inline std::string parentId(Kind kind, long index) {
    switch (kind) {
        case Kind::client:
            return {};
        case Kind::membership:
            return rowId(Kind::session, index);
        case Kind::session:
            return rowId(Kind::client, index / kSessionsPerClient);
        case Kind::line:
            return rowId(Kind::session, index / kLinesPerSession);
    }
    return {};
}

class YearDatabase {
public:
    YearDatabase(const std::filesystem::path& file, const char* key) : db_(file, key) {}

    void create() {
        db_.exec(
            "CREATE TABLE records (id TEXT PRIMARY KEY NOT NULL, entity TEXT NOT NULL, parent TEXT, payload BLOB NOT "
            "NULL) WITHOUT ROWID");
        db_.exec("CREATE INDEX records_by_parent ON records(entity, parent)");
        db_.exec("CREATE TABLE metadata (id INTEGER PRIMARY KEY CHECK(id=1), payload BLOB NOT NULL)");
    }

    // Inserts or replaces `upserts` and deletes `deletes` in one transaction with the one-row
    // header the store also rewrites on every save.
    void write(const std::vector<Change>& upserts, const std::vector<Change>& deletes = {}) {
        db_.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db_.handle(), "INSERT OR REPLACE INTO records(id,entity,parent,payload) VALUES (?,?,?,?)",
                           -1, &insert, nullptr);
        for (const auto& change : upserts) {
            const auto id = rowId(change.kind, change.index);
            const auto parent = parentId(change.kind, change.index);
            const auto body = payload(change.kind, change.index, change.round);
            sqlite3_reset(insert);
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, entityName(change.kind), -1, SQLITE_STATIC);
            if (parent.empty()) {
                sqlite3_bind_null(insert, 3);
            } else {
                sqlite3_bind_text(insert, 3, parent.c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_bind_blob(insert, 4, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE) failed("insert");
        }
        sqlite3_finalize(insert);
        sqlite3_stmt* remove = nullptr;
        sqlite3_prepare_v2(db_.handle(), "DELETE FROM records WHERE id = ?", -1, &remove, nullptr);
        for (const auto& change : deletes) {
            const auto id = rowId(change.kind, change.index);
            sqlite3_reset(remove);
            sqlite3_bind_text(remove, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(remove) != SQLITE_DONE) failed("delete");
        }
        sqlite3_finalize(remove);
        sqlite3_stmt* header = nullptr;
        sqlite3_prepare_v2(db_.handle(), "INSERT OR REPLACE INTO metadata(id,payload) VALUES (1,?)", -1, &header,
                           nullptr);
        const std::string inventory = R"({"version":2,"count":0,"digest":""})";
        sqlite3_bind_blob(header, 1, inventory.data(), static_cast<int>(inventory.size()), SQLITE_TRANSIENT);
        sqlite3_step(header);
        sqlite3_finalize(header);
        db_.exec("COMMIT");
    }

    // Bytes of every row of one entity (the session list, the client list).
    std::size_t readEntity(Kind kind) {
        return readRows("SELECT id, payload FROM records WHERE entity = ?1", entityName(kind), nullptr);
    }
    // Bytes of one session's lines.
    std::size_t readLines(long session) {
        const auto parent = rowId(Kind::session, session);
        return readRows("SELECT id, payload FROM records WHERE entity = ?1 AND parent = ?2", entityName(Kind::line),
                        parent.c_str());
    }
    [[nodiscard]] long count() {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db_.handle(), "SELECT count(*) FROM records", -1, &select, nullptr);
        const long rows = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int64(select, 0) : -1;
        sqlite3_finalize(select);
        return rows;
    }

private:
    std::size_t readRows(const char* sql, const char* entity, const char* parent) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db_.handle(), sql, -1, &select, nullptr);
        sqlite3_bind_text(select, 1, entity, -1, SQLITE_STATIC);
        if (parent != nullptr) sqlite3_bind_text(select, 2, parent, -1, SQLITE_STATIC);
        std::size_t bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, 1));
        sqlite3_finalize(select);
        return bytes;
    }
    static void failed(const char* what) { std::cerr << "year bench: " << what << " failed\n"; }

    Database db_;
};

// The changes of a whole session: the session, its membership and its lines.
inline std::vector<Change> sessionRecords(long session, bool withLines, int round = 0) {
    std::vector<Change> changes{{Kind::session, session, round}, {Kind::membership, session, round}};
    if (!withLines) return changes;
    for (long line = 0; line < kLinesPerSession; ++line)
        changes.push_back({Kind::line, session * kLinesPerSession + line, round});
    return changes;
}

// --- Peak resident memory -------------------------------------------------------------------

// Gives freed memory back and restarts the kernel's high-water mark from what is resident now,
// so a case's peak is its own and not an earlier case's.
inline void resetPeakResident() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double peakResidentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

inline void reportPeakResident(benchmark::State& state) {
    const double megabytes = peakResidentMB();
    state.counters["peak_MB"] = megabytes;
    state.counters["peak_KB_per_record"] = megabytes * 1024.0 / static_cast<double>(kRecords);
}

// --- The cases --------------------------------------------------------------------------------

// Every case in milliseconds of wall time and of the whole process's CPU time (the store works
// on threads of its own).
inline benchmark::internal::Benchmark* wallAndProcessTime(benchmark::internal::Benchmark* registered) {
    return registered->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

// The file of one library, generated once per run; every case leaves it as it found it.
inline std::filesystem::path generatedFile(const char* tag, const char* key) {
    static std::map<std::string, std::filesystem::path> made;
    if (auto found = made.find(tag); found != made.end()) return found->second;
    const auto file = scratch((std::string("year-") + tag + ".db").c_str());
    std::filesystem::remove(file);
    std::cerr << "Generating a year of practice for " << tag << " (" << kRecords << " records)...\n";
    const auto started = std::chrono::steady_clock::now();
    YearDatabase db(file, key);
    db.create();
    std::vector<Change> all;
    for (long client = 0; client < kClients; ++client) all.push_back({Kind::client, client});
    for (long session = 0; session < kSessions; ++session) {
        auto records = sessionRecords(session, true);
        all.insert(all.end(), records.begin(), records.end());
    }
    db.write(all);
    std::cerr << "Generated in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
              << " s.\n";
    made.emplace(tag, file);
    return file;
}

inline void registerYear(const char* tag, const char* key) {
    const auto name = [tag](const char* what) { return std::string("year_") + what + "/" + tag; };

    wallAndProcessTime(
        benchmark::RegisterBenchmark(name("unlock_to_library").c_str(), [tag, key](benchmark::State& state) {
            const auto file = generatedFile(tag, key);
            resetPeakResident();
            for (auto _ : state) {
                YearDatabase db(file, key);
                benchmark::DoNotOptimize(db.readEntity(Kind::session));
                benchmark::DoNotOptimize(db.readEntity(Kind::client));
            }
            reportPeakResident(state);
        }));

    wallAndProcessTime(benchmark::RegisterBenchmark(name("open_session").c_str(), [tag, key](benchmark::State& state) {
        YearDatabase db(generatedFile(tag, key), key);
        for (auto _ : state) benchmark::DoNotOptimize(db.readLines(kOpenedSession));
    }));

    // One revised line during a recording (the line and its session); the checkpoint of a lock
    // writes the same pending change set.
    const auto reviseLastLine = [tag, key](benchmark::State& state) {
        YearDatabase db(generatedFile(tag, key), key);
        const long last = (kOpenedSession + 1L) * kLinesPerSession - 1;
        int round = 0;
        for (auto _ : state) {
            ++round;
            db.write({{Kind::line, last, round}, {Kind::session, kOpenedSession, round}});
        }
    };
    wallAndProcessTime(benchmark::RegisterBenchmark(name("save_line").c_str(), reviseLastLine));

    // The end of a recording: the new session's 600 lines and the session itself. Its start (the
    // session and membership) and the removal afterwards are not timed.
    wallAndProcessTime(benchmark::RegisterBenchmark(name("save_session_end").c_str(), [tag,
                                                                                       key](benchmark::State& state) {
        YearDatabase db(generatedFile(tag, key), key);
        int round = 0;
        for (auto _ : state) {
            state.PauseTiming();
            db.write(sessionRecords(kNewSession, false, ++round));
            auto stop = sessionRecords(kNewSession, true, round);
            stop.erase(stop.begin() + 1);  // the membership is unchanged
            state.ResumeTiming();
            db.write(stop);
            state.PauseTiming();
            db.write({}, sessionRecords(kNewSession, true));
            state.ResumeTiming();
        }
        if (db.count() != kRecords) state.SkipWithError("the notebook was not restored");
    }))->Iterations(20);

    wallAndProcessTime(benchmark::RegisterBenchmark(name("lock_checkpoint").c_str(), reviseLastLine));
}

}  // namespace bench_workload::year
