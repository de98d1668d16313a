// A year of practice in the notebook's encrypted store, beside plain SQLite doing the same reads
// and writes (year_sqlite_workload.hpp; SQLCipher runs them in rizi_sqlcipher_bench): 100
// clients, 1,000 sessions with 600 transcript lines and their insight cards each; with
// RIZI_BENCH_THREE_YEARS set, the unlock of three years of it (3,000 sessions) too. The notebook
// is made once per run, in a child process so that its making never counts in this process's
// peak memory, and every case leaves it as it found it.
#include <sqlite3.h>

#include <chrono>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_clock.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_manager.hpp"
#include "model/transcription_session.hpp"
#include "store/encrypted_data_store.hpp"
#include "store/record_database.hpp"
#include "store/store_writer.hpp"
#include "year_notebook.hpp"

namespace {

using namespace rizi;
namespace year = bench_workload::year;
using year::lineText;
using year::sessionNamed;
using year::settle;
using year::transcript;

constexpr const char* kAccount = "bench-account";

// Set, the notebook and its key stay in the scratch folder and the next run starts from them, so
// a profiler sees the cases alone.
bool reusesNotebook() {
    return std::getenv("RIZI_BENCH_REUSE_NOTEBOOK") != nullptr;
}

const std::filesystem::path& keyFile() {
    static const auto file = bench_workload::scratch("year-rizi.key");
    return file;
}

const std::vector<std::uint8_t>& keyBytes() {
    static const auto bytes = [] {
        if (reusesNotebook()) {
            if (auto kept = files::readFileNoFollow(keyFile()); kept && kept->size() == 32) return kept.value();
        }
        return crypto::randomBytes(32);
    }();
    return bytes;
}

SystemClock& benchClock() {
    static SystemClock clock;
    return clock;
}

std::shared_ptr<sealing::VaultAccess> benchAccess() {
    return std::make_shared<sealing::VaultAccess>(kAccount, *crypto::SymmetricKey::fromBytes(keyBytes()),
                                                  Date::fromReferenceSeconds(4e9), benchClock());
}

// A practice of some years: the year's clients, each with the year's sessions every year.
struct Practice {
    int years;
    const char* fileName;

    [[nodiscard]] long sessionsPerClient() const { return static_cast<long>(year::kSessionsPerClient) * years; }
    [[nodiscard]] long sessions() const { return static_cast<long>(year::kSessions) * years; }
    [[nodiscard]] long records() const {
        return year::kClients + sessions() * (2L + year::kLinesPerSession);  // memberships and lines
    }
    [[nodiscard]] std::filesystem::path file() const { return bench_workload::scratch(fileName); }
};
constexpr Practice kOneYear{1, "year-rizi.vault"};
// Made and unlocked only when RIZI_BENCH_THREE_YEARS is set: 1.8 million records, 2.4 GB.
constexpr Practice kThreeYears{3, "three-years-rizi.vault"};

bool withThreeYears() {
    return std::getenv("RIZI_BENCH_THREE_YEARS") != nullptr;
}

std::shared_ptr<store::EncryptedStoreConfiguration> configuration(bool createIfMissing,
                                                                  const Practice& practice = kOneYear) {
    return store::EncryptedStoreConfiguration::make(model::appSchemaV1(), practice.file(), benchAccess(),
                                                    createIfMissing);
}

// The lists the library shows on unlock: the account's sessions newest first (the session list's
// own request) and its clients in their order.
bool fetchLibrary(model::ModelContext& context, const Practice& practice = kOneYear) {
    model::InMemoryPreferencesStore preferences;
    model::SessionManager manager(context, preferences, std::nullopt);
    const auto sessions = manager.fetchSessions(std::string(kAccount));
    model::FetchDescriptor<model::Folder> clients;
    clients.predicate = model::Predicate<model::Folder>::matching(
        [](const model::Folder& folder) { return folder.folderTypeRawValue() == "class"; });
    clients.sortBy.push_back(model::SortDescriptor<model::Folder>::by(&model::Folder::sortIndex));
    const auto folders = context.fetch(clients);
    return static_cast<long>(sessions.size()) == practice.sessions() && folders && folders->size() == year::kClients;
}

// The notebook as the workspace holds it once unlocked: one container and main context, saves
// handed to the writer without waiting.
struct OpenNotebook {
    ManualExecutor main;
    std::shared_ptr<model::ModelContainer> container;
    std::shared_ptr<model::ModelContext> context;
};

std::unique_ptr<OpenNotebook>& sharedNotebook() {
    static std::unique_ptr<OpenNotebook> notebook;
    return notebook;
}

OpenNotebook* openNotebook() {
    auto& notebook = sharedNotebook();
    if (notebook) return notebook.get();
    auto container = store::makeContainer(configuration(false));
    if (!container) return nullptr;
    notebook = std::make_unique<OpenNotebook>();
    notebook->container = container.value();
    notebook->context = std::make_shared<model::ModelContext>(notebook->container);
    dynamic_cast<store::EncryptedDataStore&>(notebook->container->store()).setAsynchronousSaves(true);
    // As after an unlock: the store has read its records and the library its lists.
    if (!fetchLibrary(*notebook->context)) notebook.reset();
    return notebook.get();
}

void unlockToLibrary(benchmark::State& state, const Practice& practice) {
    model::setModelClock(&benchClock());
    sharedNotebook().reset();
    std::shared_ptr<model::ModelContainer> container;
    std::unique_ptr<model::ModelContext> context;
    year::resetPeakResident();
    for (auto _ : state) {
        state.PauseTiming();
        context.reset();
        container.reset();
        state.ResumeTiming();
        auto opened = store::makeContainer(configuration(false, practice));
        if (!opened) {
            state.SkipWithError("the notebook did not open");
            break;
        }
        container = opened.value();
        context = std::make_unique<model::ModelContext>(container);
        if (!fetchLibrary(*context, practice)) state.SkipWithError("the library lists are not the practice's");
    }
    year::reportPeakResident(state);
    const auto records = static_cast<double>(practice.records());
    state.counters["peak_KB_per_record"] = year::peakResidentMB() * 1024.0 / records;
    state.counters["records"] = records;
}

// Opening a session from the library's list: its lines read and made into the transcript. Each
// iteration has a context of its own with the list fetched again (not timed), so no line object
// made by an earlier iteration is reused.
void openSession(benchmark::State& state) {
    auto* notebook = openNotebook();
    if (notebook == nullptr) return state.SkipWithError("the notebook did not open");
    const auto wanted = "Session " + std::to_string(year::kOpenedSession);
    std::unique_ptr<model::ModelContext> context;
    for (auto _ : state) {
        state.PauseTiming();
        context = std::make_unique<model::ModelContext>(notebook->container);
        model::InMemoryPreferencesStore preferences;
        const auto sessions =
            model::SessionManager(*context, preferences, std::nullopt).fetchSessions(std::string(kAccount));
        state.ResumeTiming();
        const auto session = std::find_if(sessions.begin(), sessions.end(),
                                          [&](const auto& listed) { return listed->customName() == wanted; });
        if (session == sessions.end() || (*session)->transcriptItems().size() != year::kLinesPerSession) {
            state.SkipWithError("the session's lines are missing");
            break;
        }
    }
}

// The recognizer revises the last line of the session, which is then written durably: by a
// recording's save, or by the lock's checkpoint (the revision then is not timed). The texts
// differ by round only, so the notebook keeps its size.
void reviseLastLine(benchmark::State& state, bool throughCheckpoint) {
    model::setModelClock(&benchClock());
    auto* notebook = openNotebook();
    if (notebook == nullptr) return state.SkipWithError("the notebook did not open");
    auto session = sessionNamed(*notebook->context, year::kOpenedSession);
    if (!session) return state.SkipWithError("the session is missing");
    auto items = session->transcriptItems();
    const long last = (year::kOpenedSession + 1L) * year::kLinesPerSession - 1;
    int round = 0;
    for (auto _ : state) {
        if (throughCheckpoint) state.PauseTiming();
        items.back().text = lineText(last, ++round);
        session->applyLiveTranscriptItems(items, static_cast<std::int64_t>(items.size()) - 1);
        if (throughCheckpoint) state.ResumeTiming();
        // The lock's checkpoint saves and flushes until nothing is pending; a recording's save
        // saves once and waits for the disk.
        auto saved = throughCheckpoint ? model::saveAndFlushUntilSettled(*notebook->context)
                                       : model::saveAndFlush(*notebook->context);
        if (!settle(notebook->main, std::move(saved))) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}

// The end of a recording: the final 600 lines applied to the new session, which stops, and one
// durable save. Its start (session and membership, saved) and its removal are not timed.
void saveSessionEnd(benchmark::State& state) {
    model::setModelClock(&benchClock());
    auto* notebook = openNotebook();
    if (notebook == nullptr) return state.SkipWithError("the notebook did not open");
    auto& context = *notebook->context;
    model::InMemoryPreferencesStore preferences;
    model::SessionManager manager(context, preferences, std::nullopt);
    const auto client = sessionNamed(context, year::kOpenedSession)->folder();
    for (auto _ : state) {
        state.PauseTiming();
        auto session = manager.createSession(client->id(), kAccount, false);
        if (!session || !settle(notebook->main, model::saveAndFlush(context))) {
            state.SkipWithError("the session did not start");
            break;
        }
        const auto items = transcript(year::kNewSession);
        state.ResumeTiming();
        manager.replaceSegments(session.value(), items, false);
        manager.deactivateSession(session.value(), false);
        const bool saved = settle(notebook->main, model::saveAndFlush(context));
        state.PauseTiming();
        context.remove(session.value());
        if (!saved || !settle(notebook->main, model::saveAndFlush(context))) {
            state.SkipWithError("the save failed");
            break;
        }
        state.ResumeTiming();
    }
}

// What the lock does to the store of an open notebook with one change set pending: save and
// flush until settled (AccountWorkspaceController::checkpoint without the preferences). The
// shared notebook closes after it, its memory is not needed by the cases that follow.
void lockCheckpoint(benchmark::State& state) {
    reviseLastLine(state, true);
    sharedNotebook().reset();
}

// Makes the notebook in a child, before any thread exists, so the child starts from a clean copy;
// with RIZI_BENCH_REUSE_NOTEBOOK set, one made by an earlier run under the kept key is used.
bool generateOnce(const Practice& practice) {
    if (reusesNotebook() && std::filesystem::exists(practice.file()) && std::filesystem::exists(keyFile())) {
        std::cerr << "Reusing the practice in " << practice.file() << ".\n";
        return true;
    }
    std::cerr << "Generating " << practice.years << " year(s) of practice for rizi (" << practice.records()
              << " records); this takes minutes...\n";
    const auto started = std::chrono::steady_clock::now();
    if (!year::makeNotebookInChild(practice.file(), benchAccess(), benchClock(), practice.years)) return false;
    std::cerr << "Generated in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
              << " s.\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    (void)keyBytes();  // before the child, which must seal under the same key

    if (!generateOnce(kOneYear) || (withThreeYears() && !generateOnce(kThreeYears))) return 1;
    if (reusesNotebook()) (void)files::atomicReplace(keyFile(), keyBytes());

    // In this order: plain SQLite first, so its peak memory is not what the notebook's cases left
    // behind; the notebook's unlock before the shared notebook is open; the checkpoint last, which
    // closes it.
    year::registerYear("sqlite", nullptr);
    year::wallAndProcessTime(benchmark::RegisterBenchmark("year_unlock_to_library/rizi", unlockToLibrary, kOneYear))
        ->Iterations(2);
    if (withThreeYears()) {
        year::wallAndProcessTime(
            benchmark::RegisterBenchmark("three_years_unlock_to_library/rizi", unlockToLibrary, kThreeYears))
            ->Iterations(2);
    }
    year::wallAndProcessTime(benchmark::RegisterBenchmark("year_open_session/rizi", openSession))->Iterations(10);
    year::wallAndProcessTime(benchmark::RegisterBenchmark("year_save_line/rizi", [](benchmark::State& state) {
        reviseLastLine(state, false);
    }))->Iterations(5);
    year::wallAndProcessTime(benchmark::RegisterBenchmark("year_save_session_end/rizi", saveSessionEnd))->Iterations(3);
    year::wallAndProcessTime(benchmark::RegisterBenchmark("year_lock_checkpoint/rizi", lockCheckpoint))->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
