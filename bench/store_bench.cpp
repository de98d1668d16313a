// The notebook's encrypted store against the alternatives a user would pick: plain SQLite here
// (no encryption) and SQLCipher in its own program (rizi_sqlcipher_bench). Same work for all:
// flushing 1 and 500 changed records into a notebook of 1,000, and opening a notebook of
// 100,000 records and reading every one. The store's figures include sealing and opening each
// record and the inventory, and decoding the records.
#include <sqlite3.h>

#include "base/clock.hpp"
#include "model/model_clock.hpp"
#include "model/transcription_session.hpp"
#include "plain_sqlite_workload.hpp"
#include "store/encrypted_data_store.hpp"
#include "store/record_database.hpp"
#include "store/store_writer.hpp"

namespace {

using namespace rizi;

// Every call gives a new access over the same key bytes, so a file sealed through one access can
// be opened through another for as long as the process runs.
std::shared_ptr<sealing::VaultAccess> benchAccess(const Clock& clock) {
    // Random once per process: a file left by an earlier run is sealed under a different key, so
    // both benchmarks delete theirs before they start.
    static const auto keyBytes = crypto::randomBytes(32);
    return std::make_shared<sealing::VaultAccess>("bench-account", *crypto::SymmetricKey::fromBytes(keyBytes),
                                                  Date::fromReferenceSeconds(4e9), clock);
}

std::shared_ptr<model::TranscriptionSession> session(int index) {
    auto made = std::make_shared<model::TranscriptionSession>();
    made->setId(Uuid::random());
    made->setOwnerUserID(std::string("bench-account"));
    made->setCustomName("Session " + std::to_string(index));
    return made;
}

// Fills the notebook with 1,000 sessions and saves them before the timed loop; each iteration then
// renames the first `changed` of them and saves once.
void flushStore(benchmark::State& state) {
    const int changed = static_cast<int>(state.range(0));
    SystemClock clock;
    model::setModelClock(&clock);
    const auto file = bench_workload::scratch("rizi-flush.vault");
    std::filesystem::remove(file);
    auto container = store::makeContainer(
        store::EncryptedStoreConfiguration::make(model::appSchemaV1(), file, benchAccess(clock), true));
    model::ModelContext context(container.value());
    // Keeps the inserted objects at hand, so the timed loop changes them directly and no fetch
    // enters the figures.
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions;
    for (int i = 0; i < 1000; ++i) {
        sessions.push_back(session(i));
        context.insert(sessions.back());
    }
    (void)context.save();
    int round = 0;
    for (auto _ : state) {
        // Gives each iteration a name not used before ("Renamed 1", then "Renamed 2"), so every
        // save has real changes to write.
        ++round;
        for (int i = 0; i < changed; ++i)
            sessions[static_cast<std::size_t>(i)]->setCustomName("Renamed " + std::to_string(round));
        if (!context.save()) state.SkipWithError("save failed");
    }
    // Counts records, not saves: 10 iterations of 500 changes report 5,000 items.
    state.SetItemsProcessed(state.iterations() * changed);
    // The model clock points at this function's local `clock`, so it is cleared before that goes
    // out of scope.
    model::setModelClock(nullptr);
}
BENCHMARK(flushStore)->Name("flush1/rizi")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(flushStore)->Name("flush500/rizi")->Arg(500)->Unit(benchmark::kMillisecond);

void openStore(benchmark::State& state) {
    SystemClock clock;
    model::setModelClock(&clock);
    const auto file = bench_workload::scratch("rizi-open.vault");
    std::filesystem::remove(file);
    auto access = benchAccess(clock);
    {
        // The block frees the 100,000 encoded rows before timing begins.
        std::vector<store::EncryptedRecordDatabase::Row> rows;
        rows.reserve(100'000);
        for (int i = 0; i < 100'000; ++i) {
            auto made = session(i);
            made->setId(Uuid::random());
            auto snapshot = made->makeSnapshot();
            // These sessions never pass through a context, so the permanent identifier from which
            // the row's ID is derived is set by hand.
            snapshot.identifier =
                model::PersistentIdentifier::permanent("DedoRerurudVault-bench-account", "TranscriptionSession");
            rows.push_back({store::recordID(snapshot.identifier).value(), model::encodeSnapshot(snapshot).value()});
        }
        (void)store::EncryptedRecordDatabase::rebuild(rows, file, access);
    }
    // Container, context and sessions are locals of the loop body, so tearing them down is timed
    // too.
    for (auto _ : state) {
        auto container =
            store::makeContainer(store::EncryptedStoreConfiguration::make(model::appSchemaV1(), file, access, false));
        model::ModelContext context(container.value());
        auto sessions = context.fetch<model::TranscriptionSession>();
        // An incomplete read, even 99,999 records, counts as an error and not as a fast result.
        if (!sessions || sessions->size() != 100'000) state.SkipWithError("open failed");
    }
    model::setModelClock(nullptr);
}
// The fixed count keeps the library from calling the function again, with its costly setup, to
// find one.
BENCHMARK(openStore)->Name("open100k/rizi")->Unit(benchmark::kMillisecond)->Iterations(3);

// The initializer runs before main, so the SQLite cases are registered in time; the null key
// leaves them unencrypted.
const bool registered = [] {
    bench_workload::registerAll("sqlite", nullptr);
    return true;
}();

}  // namespace
