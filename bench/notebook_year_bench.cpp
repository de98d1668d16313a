// A year of practice in the notebook's encrypted store, beside plain SQLite doing the same reads
// and writes (year_sqlite_workload.hpp; SQLCipher runs them in rizi_sqlcipher_bench): 100
// clients, 1,000 sessions with 600 transcript lines and their insight cards each; with
// RIZI_BENCH_THREE_YEARS set, the unlock of three years of it (3,000 sessions) too. The notebook
// is made once per run, in a child process so that its making never counts in this process's
// peak memory, and every case leaves it as it found it.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "year_sqlite_workload.hpp"

namespace {

using namespace rizi;
namespace year = bench_workload::year;

constexpr const char* kAccount = "bench-account";
constexpr double kYearSeconds = 365.0 * 24 * 3600;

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

// A line of talk of about the length a recognizer gives; `round` changes words, not the length.
std::string lineText(long line, int round) {
    static const std::array<std::string_view, 4> sentences = {
        "I noticed that the mornings are harder since the move and I do not really know why",
        "we talked about the week before and how the conversation with my sister went on Sunday",
        "when that happens I try the breathing we practised but it only helps for a little while",
        "it sounds like part of you wanted to say something and another part held it back there"};
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, " %06d", round % 1'000'000);
    return std::string(sentences[static_cast<std::size_t>(line) % sentences.size()]) + stamp;
}

std::vector<model::TranscriptItem> transcript(long session) {
    std::vector<model::TranscriptItem> items;
    items.reserve(year::kLinesPerSession);
    for (long i = 0; i < year::kLinesPerSession; ++i) {
        model::TranscriptItem item;
        item.id = Uuid::random();
        item.text = lineText(session * year::kLinesPerSession + i, 0);
        item.speaker = i % 2 == 0 ? "Speaker 1" : "Speaker 2";
        item.timestamp = static_cast<double>(i) * 5.0;
        items.push_back(std::move(item));
    }
    return items;
}

// The three built-in cards, generated: a summary of some paragraphs, three due dates and five
// action items, a few KB of text in all.
std::vector<model::SessionInsightCard> insightCards() {
    const std::string paragraph =
        "The client described a difficult fortnight at work and linked it to sleeping badly. We explored what "
        "happens in the evenings, the thoughts that come up before sleep, and how the new routine has gone. "
        "She named two moments when she managed to step back from the worry and noticed what helped. ";
    const std::string hash(64, 'a');
    std::vector<model::SessionInsightCard> cards;
    for (auto kind :
         {model::InsightBuiltin::summary, model::InsightBuiltin::dueDates, model::InsightBuiltin::actionItems}) {
        auto card = model::SessionInsightCard::placeholder(model::InsightTemplate::builtin(kind));
        model::InsightContent content;
        if (kind == model::InsightBuiltin::summary) {
            content.text = paragraph + "\n\n" + paragraph + "\n\n" + paragraph + "\n\n" + paragraph;
        } else {
            std::vector<model::InsightItem> items;
            const int count = kind == model::InsightBuiltin::dueDates ? 3 : 5;
            for (int i = 0; i < count; ++i) {
                model::InsightItem item;
                item.id = Uuid::random();
                item.title = "Try the wind-down routine on three evenings and note how long sleep takes";
                item.details =
                    "Agreed together; she will bring the notes to the next session so we can look at "
                    "what made the difference on the better nights.";
                if (kind == model::InsightBuiltin::dueDates) item.dueAt = "2026-03-1" + std::to_string(i);
                items.push_back(std::move(item));
            }
            content.items = std::move(items);
        }
        card.content = std::move(content);
        card.state = model::InsightJobState::ready;
        card.transcriptHash = hash;
        card.executionHash = model::SessionInsightCard::makeExecutionHash(card, hash);
        card.generatedAt = "2026-03-02T10:15:00Z";
        card.model = "bench-model";
        cards.push_back(std::move(card));
    }
    return cards;
}

// Runs in the child: every client made as the program makes them (the session store, the
// transcript applied at stop, the insight cards), one client at a time in a throwaway context
// whose store has the notebook's identifier, each client's records written in one save.
int generateNotebook(const Practice& practice) {
    model::setModelClock(&benchClock());
    const auto made = configuration(true, practice);
    const auto& cards = insightCards();
    auto database = store::EncryptedRecordDatabase::open(practice.file(), benchAccess(), true);
    if (!database) return 6;
    long written = 0;
    std::map<std::string, std::pair<std::size_t, std::size_t>> sizes;  // count and bytes per entity
    const double span = kYearSeconds * practice.years;
    const Date start = benchClock().now().addingSeconds(-span);
    for (long client = 0; client < year::kClients; ++client) {
        std::vector<store::EncryptedRecordDatabase::Row> rows;
        auto memory = std::make_shared<model::InMemoryDataStore>(model::appSchemaV1(), made->name);
        model::ModelContext context(std::make_shared<model::ModelContainer>(model::appSchemaV1(), memory));
        model::InMemoryPreferencesStore preferences;
        model::SessionManager manager(context, preferences, std::nullopt);
        auto folder = std::make_shared<model::Folder>();
        folder->setId(Uuid::random());
        folder->setOwnerUserID(std::string(kAccount));
        folder->setName("Client " + std::to_string(client));
        folder->setSortIndex(client);
        folder->setCreatedDate(start);
        context.insert(folder);
        for (long i = 0; i < practice.sessionsPerClient(); ++i) {
            const long index = client * practice.sessionsPerClient() + i;
            auto session = manager.createSession(folder->id(), kAccount, false);
            if (!session) return 1;
            session.value()->setCreatedDate(
                start.addingSeconds(span * static_cast<double>(index) / static_cast<double>(practice.sessions())));
            session.value()->setCustomName("Session " + std::to_string(index));
            manager.replaceSegments(session.value(), transcript(index), false);
            session.value()->updateInsightEnvelope(static_cast<int>(model::kInsightEnvelopeVersion), cards);
            manager.deactivateSession(session.value(), false);
        }
        if (!context.save()) return 2;
        for (const auto* entity : model::appSchemaV1().entities()) {
            auto fetched = memory->fetch(model::StoreFetchRequest{entity->name, {}, false});
            if (!fetched) return 3;
            for (const auto& snapshot : fetched->snapshots) {
                auto id = store::recordID(snapshot->identifier);
                auto json = model::encodeSnapshot(*snapshot);
                if (!id || !json) return 4;
                auto& [count, bytes] = sizes[entity->name];
                ++count;
                bytes += json->size();
                rows.push_back({std::move(id).value(), std::move(json).value()});
            }
        }
        written += static_cast<long>(rows.size());
        if (!database.value()->save(rows, {})) return 6;
    }
    for (const auto& [entity, size] : sizes) {
        std::cerr << "  " << entity << ": " << size.first << " records of " << size.second / size.first
                  << " bytes on average\n";
    }
    return written == practice.records() ? 0 : 5;
}

// Runs a save to its end on `main`, as the program's main thread would.
bool settle(ManualExecutor& main, Task<Result<void, model::StoreError>> task) {
    auto handle = spawn(main, std::move(task));
    return main.runUntil([&] { return handle.isDone(); }, std::chrono::minutes(10)) && handle.hasValue() &&
           handle.value().hasValue();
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

std::shared_ptr<model::TranscriptionSession> sessionNamed(model::ModelContext& context, long index) {
    model::FetchDescriptor<model::TranscriptionSession> named;
    named.predicate = model::Predicate<model::TranscriptionSession>::matching(
        [wanted = "Session " + std::to_string(index)](const model::TranscriptionSession& session) {
            return session.customName() == wanted;
        });
    auto found = context.fetch(named);
    return found && found->size() == 1 ? found->front() : nullptr;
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
    std::filesystem::remove(practice.file());
    const pid_t child = fork();
    if (child == 0) _exit(generateNotebook(practice));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "The notebook could not be made (status " << status << ").\n";
        return false;
    }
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
