// What reading a session's insight cards costs. The session holds a full board of 30 cards in its
// analysis data: 10 text cards of 2 to 6 KB of Markdown (every third one edited, so it carries
// its rich text as well), 10 checklists and 10 dated checklists of 10 to 30 items, each card with
// a prompt of a few hundred characters, both hashes and the generation's stamps.
//
// - `insightEnvelope/cold`: the first read of a record object just made (a session opened
//   again): the stored JSON is decoded.
// - `insightEnvelope/warm`: the next read of the same object, which the cache answers after one
//   comparison of the stored bytes (the envelope is still copied out to the caller).
// - `warmInsightCache/worker`: what the session detail view starts when it is shown: the decode on
//   the process's background pool under the shared analysis limiter, the cache filled back on the
//   main executor. Wall time per warming; `main_ms` is the main executor's time in its steps.
// - `decodeInsightEnvelope/30cards`: the decode alone, the floor of the cold read.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/background.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "completion/analysis_work_limiter.hpp"
#include "measured_main_executor.hpp"
#include "model/insight_envelope.hpp"
#include "model/transcription_session.hpp"

namespace {

using namespace rizi;
using model::InsightFormat;
using model::SessionInsightCard;
using SteadyClock = std::chrono::steady_clock;

constexpr int kCardsPerKind = 10;

using EnvelopeBenchMain = bench::MeasuredMainExecutor;

class EnvelopeBenchWords final {
public:
    std::string sentence() {
        static constexpr std::array<const char*, 40> kWords = {
            "client",  "reports", "sleep",    "week",    "mother",  "work",     "anxious", "better",
            "talked",  "about",   "the",      "and",     "again",   "since",    "moving",  "doctor",
            "Ärztin",  "Schlaf",  "Umzug",    "Freitag", "noticed", "feeling",  "friends", "walks",
            "morning", "night",   "together", "plan",    "agreed",  "practice", "breathe", "diary",
            "relapse", "support", "school",   "partner", "calmer",  "tired",    "angry",   "hopeful"};
        std::uniform_int_distribution<int> count(6, 18);
        std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
        std::string text;
        for (int index = count(random_); index > 0; --index) {
            if (!text.empty()) text += ' ';
            text += kWords[word(random_)];
        }
        return text + '.';
    }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

private:
    std::mt19937 random_{20260304};
};

SessionInsightCard envelopeBenchCard(EnvelopeBenchWords& words, InsightFormat format, int index) {
    model::InsightTemplate snapshot = model::InsightTemplate::makeNew();
    snapshot.title = "Card " + std::to_string(index);
    snapshot.format = format;
    while (snapshot.prompt.size() < 400) snapshot.prompt += words.sentence() + ' ';
    auto card = SessionInsightCard::placeholder(snapshot);
    card.state = model::InsightJobState::ready;
    card.transcriptHash = std::string(64, 'a');
    card.executionHash = SessionInsightCard::makeExecutionHash(card, *card.transcriptHash);
    card.generatedAt = "2026-03-04T15:30:00Z";
    card.model = "m-1";

    model::InsightContent content;
    if (format == InsightFormat::text) {
        std::string text;
        const auto size = static_cast<std::size_t>(words.between(2048, 6144));
        while (text.size() < size) {
            text += "**" + words.sentence() + "** ";
            for (int sentence = 0; sentence < 5; ++sentence) text += words.sentence() + ' ';
            text += "\n\n";
        }
        content.text = text;
        if (index % 3 == 0) {
            card.hasUserEdits = true;
            content.richText = model::InsightRichText::fromMarkdownText(text);
        }
    } else {
        std::vector<model::InsightItem> items;
        for (int item = words.between(10, 30); item > 0; --item) {
            model::InsightItem entry{Uuid::random(), words.sentence(), std::nullopt, Uuid::random().toString(),
                                     std::nullopt,   std::nullopt,     item % 4 == 0};
            if (item % 2 == 0) entry.details = words.sentence() + ' ' + words.sentence();
            if (format == InsightFormat::datedChecklist) {
                entry.dueAt = "2026-03-" + std::to_string(10 + item % 18);
                entry.spokenDate = "next Friday";
            }
            items.push_back(std::move(entry));
        }
        content.items = std::move(items);
    }
    card.content = std::move(content);
    return card;
}

const model::Bytes& envelopeBenchData() {
    static const model::Bytes data = [] {
        EnvelopeBenchWords words;
        model::SessionInsightEnvelope envelope;
        for (int index = 0; index < kCardsPerKind; ++index) {
            for (auto format : model::kInsightFormats)
                envelope.cards.push_back(envelopeBenchCard(words, format, index));
        }
        return encodeInsightEnvelope(envelope).value();
    }();
    return data;
}

std::shared_ptr<model::TranscriptionSession> envelopeBenchSession() {
    auto session = std::make_shared<model::TranscriptionSession>();
    session->setId(Uuid::random());
    session->setAnalysisData(envelopeBenchData());
    return session;
}

void envelopeBenchCounters(benchmark::State& state) {
    state.counters["envelope_KB"] = static_cast<double>(envelopeBenchData().size()) / 1024.0;
    state.counters["cards"] = 3 * kCardsPerKind;
}

void coldRead(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto session = envelopeBenchSession();
        state.ResumeTiming();
        auto envelope = session->insightEnvelope();
        if (!envelope || envelope->cards.size() != 3 * kCardsPerKind) {
            state.SkipWithError("the envelope did not read");
            break;
        }
        benchmark::DoNotOptimize(envelope);
        state.PauseTiming();
        session.reset();  // the record's release is not part of the read
        state.ResumeTiming();
    }
    envelopeBenchCounters(state);
}
BENCHMARK(coldRead)->Name("insightEnvelope/cold")->Unit(benchmark::kMicrosecond);

void warmRead(benchmark::State& state) {
    const auto session = envelopeBenchSession();
    if (!session->insightEnvelope()) {
        state.SkipWithError("the envelope did not read");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(session->insightEnvelope());
    envelopeBenchCounters(state);
}
BENCHMARK(warmRead)->Name("insightEnvelope/warm")->Unit(benchmark::kMicrosecond);

void warmOnWorker(benchmark::State& state) {
    EnvelopeBenchMain main;
    SteadyClock::duration wall{};
    const auto busyBefore = main.busy();
    for (auto _ : state) {
        state.PauseTiming();
        auto session = envelopeBenchSession();
        state.ResumeTiming();
        const auto start = SteadyClock::now();
        auto handle = spawn(main, session->warmInsightCache(backgroundExecutor(), completion::analysisWorkLimiter()));
        if (!main.runUntil([&] { return handle.isDone(); })) {
            state.SkipWithError("the warming did not finish");
            break;
        }
        wall += SteadyClock::now() - start;
        if (!session->insightCacheIsCurrent()) {
            state.SkipWithError("the warming left the cache empty");
            break;
        }
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    const auto busy = main.busy() - busyBefore;
    state.counters["main_ms"] =
        benchmark::Counter(std::chrono::duration<double, std::milli>(busy).count(), benchmark::Counter::kAvgIterations);
    state.counters["main_share"] =
        wall.count() > 0 ? std::chrono::duration<double>(busy) / std::chrono::duration<double>(wall) : 0.0;
    envelopeBenchCounters(state);
}
// Wall time: the decode runs on the pool while the main executor waits.
BENCHMARK(warmOnWorker)->Name("warmInsightCache/worker")->Unit(benchmark::kMicrosecond)->UseRealTime();

void decodeAlone(benchmark::State& state) {
    const auto& data = envelopeBenchData();
    for (auto _ : state) benchmark::DoNotOptimize(model::decodeInsightEnvelope(data));
    envelopeBenchCounters(state);
}
BENCHMARK(decodeAlone)->Name("decodeInsightEnvelope/30cards")->Unit(benchmark::kMicrosecond);

}  // namespace
