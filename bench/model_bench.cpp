// What a recording session costs the records: one live revision at the end of a 3,000-line
// transcript, and a full application of 3,000 lines (the final transcript at stop). And what one
// stored record costs to read and write: a transcript line of about 1.3 KB and a session holding
// 600 lines, as text and as the row id derived from the identifier. And what overwriting freed
// heap memory costs that work (the program turns it on, base/freed_memory.hpp).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "base/freed_memory.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"
#include "store/store_writer.hpp"

namespace {

using namespace rizi;
using namespace rizi::model;

std::vector<TranscriptItem> transcript(int lines) {
    std::vector<TranscriptItem> items;
    items.reserve(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        TranscriptItem item;
        item.id = Uuid::random();
        item.text = "and then I said that the week had been long " + std::to_string(i);
        item.speaker = "Speaker 1";
        item.timestamp = i * 3.0;
        items.push_back(std::move(item));
    }
    return items;
}

struct Notebook {
    std::shared_ptr<InMemoryDataStore> store = std::make_shared<InMemoryDataStore>(appSchemaV1(), "Bench");
    ModelContext context{std::make_shared<ModelContainer>(appSchemaV1(), store)};
    std::shared_ptr<TranscriptionSession> session = std::make_shared<TranscriptionSession>();
    Notebook() {
        session->setId(Uuid::random());
        session->setIsActive(true);
        context.insert(session);
    }
};

void liveRevisionOnLongTranscript(benchmark::State& state) {
    Notebook notebook;
    auto items = transcript(3000);
    notebook.session->applyLiveTranscriptItems(items, 0);
    (void)notebook.context.save();
    int round = 0;
    for (auto _ : state) {
        // The recognizer revises the last two lines of what it has heard.
        items[2998].text = "revised line " + std::to_string(round);
        items[2999].text = "and the last one " + std::to_string(round++);
        benchmark::DoNotOptimize(notebook.session->applyLiveTranscriptItems(items, 2998));
    }
}
BENCHMARK(liveRevisionOnLongTranscript)->Unit(benchmark::kMicrosecond);

void fullApplicationOfLongTranscript(benchmark::State& state) {
    const auto items = transcript(3000);
    for (auto _ : state) {
        state.PauseTiming();
        Notebook notebook;
        state.ResumeTiming();
        notebook.session->applyTranscriptItems(items);
        benchmark::DoNotOptimize(notebook.session->cachedWordCount());
    }
}
BENCHMARK(fullApplicationOfLongTranscript)->Unit(benchmark::kMillisecond);

void saveLongTranscript(benchmark::State& state) {
    const auto items = transcript(3000);
    for (auto _ : state) {
        state.PauseTiming();
        Notebook notebook;
        notebook.session->applyTranscriptItems(items);
        state.ResumeTiming();
        benchmark::DoNotOptimize(notebook.context.save());
    }
}
BENCHMARK(saveLongTranscript)->Unit(benchmark::kMillisecond);

// A transcript line as a notebook keeps it: a dozen attributes, most of the bytes in its text.
Snapshot transcriptLineSnapshot() {
    const std::string store = "DedoRerurudVault-bench-account";
    Snapshot snapshot;
    snapshot.identifier = PersistentIdentifier{store, "TranscriptLine", Uuid::random().toString()};
    std::string text;
    while (text.size() < 770) text += "She said \"the week was long\", and — after a pause — that it felt lighter.\n";
    snapshot.attributes = {
        {"id", Uuid::random()},
        {"text", text},
        {"speaker", std::string("Speaker 1")},
        {"speakerIndex", std::int64_t{1}},
        {"timestamp", 1834.52},
        {"duration", 6.125},
        {"confidence", 0.9312},
        {"createdAt", Date::fromReferenceSeconds(756912345.678)},
        {"isFinal", true},
        {"revision", std::int64_t{3}},
        {"editedText", std::monostate()},
        {"words", std::string(R"([{"w":"She","s":0.0},{"w":"said","s":0.21},{"w":"the","s":0.48}])")},
    };
    snapshot.toOne = {{"session", PersistentIdentifier{store, "TranscriptionSession", Uuid::random().toString()}}};
    return snapshot;
}

Snapshot sessionSnapshot() {
    const std::string store = "DedoRerurudVault-bench-account";
    Snapshot snapshot;
    snapshot.identifier = PersistentIdentifier{store, "TranscriptionSession", Uuid::random().toString()};
    snapshot.attributes = {{"id", Uuid::random()},
                           {"customName", std::string("Session 14")},
                           {"startedAt", Date::fromReferenceSeconds(756912000.0)},
                           {"duration", 3012.5},
                           {"isActive", false},
                           {"wordCount", std::int64_t{7412}}};
    snapshot.toOne = {{"client", PersistentIdentifier{store, "Client", Uuid::random().toString()}}};
    auto& lines = snapshot.toMany["lines"];
    for (int i = 0; i < 600; ++i)
        lines.push_back(PersistentIdentifier{store, "TranscriptLine", Uuid::random().toString()});
    return snapshot;
}

void encodeStoredSnapshot(benchmark::State& state, const Snapshot& snapshot) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = encodeSnapshot(snapshot);
        bytes += text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void decodeStoredSnapshot(benchmark::State& state, const Snapshot& snapshot) {
    const std::string text = encodeSnapshot(snapshot).value();
    for (auto _ : state) {
        auto decoded = decodeSnapshot(text);
        if (!decoded) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(encodeStoredSnapshot, transcriptLine, transcriptLineSnapshot())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeStoredSnapshot, transcriptLine, transcriptLineSnapshot())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(encodeStoredSnapshot, session600, sessionSnapshot())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeStoredSnapshot, session600, sessionSnapshot())->Unit(benchmark::kMicrosecond);

// What grouping rows by entity at open costs per row.
void decodeStoredIdentifier(benchmark::State& state) {
    const std::string text = encodeSnapshot(sessionSnapshot()).value();
    for (auto _ : state) benchmark::DoNotOptimize(decodeSnapshotIdentifier(text));
}
BENCHMARK(decodeStoredIdentifier)->Unit(benchmark::kMicrosecond);

void storedRecordID(benchmark::State& state) {
    const auto identifier = transcriptLineSnapshot().identifier;
    for (auto _ : state) benchmark::DoNotOptimize(store::recordID(identifier));
}
BENCHMARK(storedRecordID)->Unit(benchmark::kMicrosecond);

// The same work with glibc's fill of freed (and new) blocks off and on (`fill`): a 3,000-line
// transcript applied and saved, and a stored session of 600 lines read back. scripts/bench runs
// these once more with glibc's per-thread cache off, as the program runs, since that cache can
// only be switched when a process starts.
class Fill {
public:
    explicit Fill(const benchmark::State& state) { ::mallopt(M_PERTURB, state.range(0) ? freed_memory::kFillByte : 0); }
    ~Fill() { ::mallopt(M_PERTURB, 0); }
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;
};

void applyAndSaveTranscript(benchmark::State& state) {
    const Fill fill(state);
    const auto items = transcript(3000);
    for (auto _ : state) {
        Notebook notebook;
        notebook.session->applyTranscriptItems(items);
        benchmark::DoNotOptimize(notebook.context.save());
    }
}
BENCHMARK(applyAndSaveTranscript)->ArgName("fill")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void decodeStoredSession(benchmark::State& state) {
    const Fill fill(state);
    const std::string text = encodeSnapshot(sessionSnapshot()).value();
    for (auto _ : state) benchmark::DoNotOptimize(decodeSnapshot(text));
}
BENCHMARK(decodeStoredSession)->ArgName("fill")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
