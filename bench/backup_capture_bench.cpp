// Backing up a year of practice (year_notebook.hpp: 1,000 sessions of 600 lines, made once per
// run in a child process): a first capture of the whole notebook, its snapshot, check, chunking,
// sealing and writing included (`MB_per_s` of notebook files), and a capture after one session
// changed that reuses the first capture's chunks: what it writes (`written_KB`,
// `written_objects`) beside the notebook's size. The account folder lies in `$TMPDIR/rizi-bench/`
// and is removed at the end.
#include <chrono>

#include "backup/backup_files.hpp"
#include "backup/notebook_archive.hpp"
#include "base/encoding.hpp"
#include "base/uuid.hpp"
#include "model/save_and_flush.hpp"
#include "sealing/seal_labels.hpp"
#include "sealing/sealed_data.hpp"
#include "store/encrypted_data_store.hpp"
#include "store/store_writer.hpp"
#include "year_notebook.hpp"

namespace {

using namespace rizi;
namespace year = bench_workload::year;

constexpr const char* kAccount = "bench-account";
const std::string kNotebook = "5d0b8c1e-2f3a-4b5c-8d9e-0f1a2b3c4d5e";

using year::benchClock;
using year::keyBytes;

std::shared_ptr<sealing::VaultAccess> benchAccess() {
    return year::benchAccess(kAccount);
}

const std::filesystem::path& accountRoot() {
    static const auto root = bench_workload::scratch("backup-year") / kAccount;
    return root;
}

std::filesystem::path outbox() {
    return accountRoot() / ".backup-outbox";
}

// The bytes of the notebook's files, as the capture reads them.
double notebookBytes() {
    double bytes = 0;
    auto files = backup::NotebookArchive::sourceFiles(accountRoot());
    if (!files) return 0;
    for (const auto& path : *files) bytes += static_cast<double>(std::filesystem::file_size(accountRoot() / path));
    return bytes;
}

backup::BackupResult<backup::NotebookArchive> captureNow(const backup::NotebookManifest* previous) {
    backup::NotebookArchive::CaptureRequest request;
    request.root = accountRoot();
    request.access = benchAccess();
    request.notebook = kNotebook;
    request.revision = previous != nullptr ? previous->revision + 1 : 1;
    request.previousManifest = previous;
    request.directory = outbox() / Uuid::random().toLowerString();
    request.clock = &benchClock();
    return backup::NotebookArchive::capture(request);
}

// The size of what a capture wrote into its folder.
std::pair<double, double> writtenBy(const backup::NotebookArchive& archive) {
    double bytes = 0;
    double count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(archive.directory)) {
        bytes += static_cast<double>(entry.file_size());
        ++count;
    }
    return {bytes, count};
}

void captureYear(benchmark::State& state) {
    const double bytes = notebookBytes();
    double captured = 0;
    for (auto _ : state) {
        auto archive = captureNow(nullptr);
        if (!archive) {
            state.SkipWithError(archive.error().description().c_str());
            break;
        }
        state.PauseTiming();
        captured += bytes;
        static_cast<void>(backup::removeTree(archive->directory));
        state.ResumeTiming();
    }
    state.counters["notebook_MB"] = bytes / 1e6;
    state.counters["MB_per_s"] = benchmark::Counter(captured / 1e6, benchmark::Counter::kIsRate);
}

// One session of the year edited as a clinician edits one: its title and one line revised, saved
// through the store as the program saves (the store takes the notebook's lock while it is open).
bool changeOneSession(int round) {
    auto configuration = store::EncryptedStoreConfiguration::make(
        model::appSchemaV1(), accountRoot() / "clinical.vault", benchAccess(), false);
    auto container = store::makeContainer(configuration);
    if (!container) return false;
    ManualExecutor main;
    model::ModelContext context(container.value());
    auto session = year::sessionNamed(context, year::kOpenedSession);
    if (!session) return false;
    auto items = session->transcriptItems();
    const long line = (year::kOpenedSession + 1L) * year::kLinesPerSession - 1;
    items.back().text = year::lineText(line, round);
    session->applyLiveTranscriptItems(items, static_cast<std::int64_t>(items.size()) - 1);
    session->setCustomName("Session " + std::to_string(year::kOpenedSession) + " (revised " + std::to_string(round) +
                           ")");
    const bool saved = year::settle(main, model::saveAndFlush(context));
    // Named as before again, so the next round finds it; a second save of the same record.
    session->setCustomName("Session " + std::to_string(year::kOpenedSession));
    return saved && year::settle(main, model::saveAndFlush(context));
}

void captureAfterOneSession(benchmark::State& state) {
    model::setModelClock(&benchClock());
    auto first = captureNow(nullptr);
    if (!first) return state.SkipWithError(first.error().description().c_str());
    const double bytes = notebookBytes();
    int round = 0;
    double writtenBytes = 0;
    double writtenObjects = 0;
    double objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!changeOneSession(++round)) {
            state.SkipWithError("the session could not be changed");
            break;
        }
        state.ResumeTiming();
        auto second = captureNow(&first->manifest);
        state.PauseTiming();
        if (!second) {
            state.SkipWithError(second.error().description().c_str());
            break;
        }
        std::tie(writtenBytes, writtenObjects) = writtenBy(*second);
        objects = static_cast<double>(second->objects.size());
        static_cast<void>(backup::removeTree(second->directory));
        state.ResumeTiming();
    }
    static_cast<void>(backup::removeTree(first->directory));
    state.counters["notebook_MB"] = bytes / 1e6;
    state.counters["written_KB"] = writtenBytes / 1e3;
    state.counters["written_objects"] = writtenObjects;
    state.counters["objects"] = objects;
    state.counters["written_share"] = bytes > 0 ? writtenBytes / bytes : 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    (void)keyBytes();  // before the child, which must seal under the same key

    std::cerr << "Generating a year of practice for the backup (" << year::kRecords
              << " records); this takes minutes...\n";
    std::filesystem::remove_all(accountRoot());
    std::filesystem::create_directories(accountRoot());
    if (!year::makeNotebookInChild(accountRoot() / "clinical.vault", benchAccess(), benchClock())) return 1;
    // The encrypted preferences beside it, sealed as the vault seals them.
    const std::string preferences(4'096, 'p');
    const auto sealed =
        sealing::sealVaultData(encoding::asBytes(preferences), *crypto::SymmetricKey::fromBytes(keyBytes()),
                               sealing::labels::file(kAccount, "preferences.vault"));
    if (!files::atomicReplace(accountRoot() / "preferences.vault", sealed, 0600)) return 1;

    year::wallAndProcessTime(benchmark::RegisterBenchmark("backup_capture/year", captureYear))->Iterations(2);
    year::wallAndProcessTime(
        benchmark::RegisterBenchmark("backup_capture_after_one_session/year", captureAfterOneSession))
        ->Iterations(2);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(accountRoot().parent_path());
}
