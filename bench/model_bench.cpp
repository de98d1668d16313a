// What a recording session costs the records: one live revision at the end of a 3,000-line
// transcript, and a full application of 3,000 lines (the final transcript at stop).
#include <benchmark/benchmark.h>

#include "model/in_memory_store.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"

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

}  // namespace
