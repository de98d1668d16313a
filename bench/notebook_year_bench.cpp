// A year of practice in the notebook's encrypted store, beside plain SQLite doing the same reads
// and writes (year_sqlite_workload.hpp; SQLCipher runs them in rizi_sqlcipher_bench): 100
// clients, 1,000 sessions with 600 transcript lines and their insight cards each. The notebook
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
#include "year_sqlite_workload.hpp"

namespace {

using namespace rizi;
namespace year = bench_workload::year;

constexpr const char* kAccount = "bench-account";

using year::benchClock;
using year::keyBytes;

std::shared_ptr<vault::VaultAccess> benchAccess() {
    return year::benchAccess(kAccount);
}

const std::filesystem::path& notebookFile() {
    static const auto file = bench_workload::scratch("year-rizi.vault");
    return file;
}

std::shared_ptr<store::EncryptedStoreConfiguration> configuration(bool createIfMissing) {
    return store::EncryptedStoreConfiguration::make(model::appSchemaV1(), notebookFile(), benchAccess(),
                                                    createIfMissing);
}

// The lists the library shows on unlock: the account's sessions newest first (the session list's
// own request) and its clients in their order.
bool fetchLibrary(model::ModelContext& context) {
    model::InMemoryPreferencesStore preferences;
    model::SessionManager manager(context, preferences, std::nullopt);
    const auto sessions = manager.fetchSessions(std::string(kAccount));
    model::FetchDescriptor<model::Folder> clients;
    clients.predicate = model::Predicate<model::Folder>::matching(
        [](const model::Folder& folder) { return folder.folderTypeRawValue() == "class"; });
    clients.sortBy.push_back(model::SortDescriptor<model::Folder>::by(&model::Folder::sortIndex));
    const auto folders = context.fetch(clients);
    return sessions.size() == year::kSessions && folders && folders->size() == year::kClients;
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

void unlockToLibrary(benchmark::State& state) {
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
        auto opened = store::makeContainer(configuration(false));
        if (!opened) {
            state.SkipWithError("the notebook did not open");
            break;
        }
        container = opened.value();
        context = std::make_unique<model::ModelContext>(container);
        if (!fetchLibrary(*context)) state.SkipWithError("the library lists are not the year's");
    }
    year::reportPeakResident(state);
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
    auto session = year::sessionNamed(*notebook->context, year::kOpenedSession);
    if (!session) return state.SkipWithError("the session is missing");
    auto items = session->transcriptItems();
    const long last = (year::kOpenedSession + 1L) * year::kLinesPerSession - 1;
    int round = 0;
    for (auto _ : state) {
        if (throughCheckpoint) state.PauseTiming();
        items.back().text = year::lineText(last, ++round);
        session->applyLiveTranscriptItems(items, static_cast<std::int64_t>(items.size()) - 1);
        if (throughCheckpoint) state.ResumeTiming();
        // The lock's checkpoint saves and flushes until nothing is pending; a recording's save
        // saves once and waits for the disk.
        auto saved = throughCheckpoint ? model::saveAndFlushUntilSettled(*notebook->context)
                                       : model::saveAndFlush(*notebook->context);
        if (!year::settle(notebook->main, std::move(saved))) {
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
    const auto client = year::sessionNamed(context, year::kOpenedSession)->folder();
    for (auto _ : state) {
        state.PauseTiming();
        auto session = manager.createSession(client->id(), kAccount, false);
        if (!session || !year::settle(notebook->main, model::saveAndFlush(context))) {
            state.SkipWithError("the session did not start");
            break;
        }
        const auto items = year::transcript(year::kNewSession);
        state.ResumeTiming();
        manager.replaceSegments(session.value(), items, false);
        manager.deactivateSession(session.value(), false);
        const bool saved = year::settle(notebook->main, model::saveAndFlush(context));
        state.PauseTiming();
        context.remove(session.value());
        if (!saved || !year::settle(notebook->main, model::saveAndFlush(context))) {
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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    (void)keyBytes();  // before the child, which must seal under the same key

    // Before any thread exists, so the child starts from a clean copy.
    std::cerr << "Generating a year of practice for rizi (" << year::kRecords << " records); this takes minutes...\n";
    const auto started = std::chrono::steady_clock::now();
    if (!year::makeNotebookInChild(notebookFile(), benchAccess(), benchClock())) return 1;
    std::cerr << "Generated in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
              << " s.\n";

    // In this order: plain SQLite first, so its peak memory is not what the notebook's cases left
    // behind; the notebook's unlock before the shared notebook is open; the checkpoint last, which
    // closes it.
    year::registerYear("sqlite", nullptr);
    year::wallAndProcessTime(benchmark::RegisterBenchmark("year_unlock_to_library/rizi", unlockToLibrary))
        ->Iterations(2);
    year::wallAndProcessTime(benchmark::RegisterBenchmark("year_open_session/rizi", openSession))->Iterations(10);
    year::wallAndProcessTime(benchmark::RegisterBenchmark("year_save_line/rizi", [](benchmark::State& state) {
        reviseLastLine(state, false);
    }))->Iterations(5);
    year::wallAndProcessTime(benchmark::RegisterBenchmark("year_save_session_end/rizi", saveSessionEnd))->Iterations(3);
    year::wallAndProcessTime(benchmark::RegisterBenchmark("year_lock_checkpoint/rizi", lockCheckpoint))->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
