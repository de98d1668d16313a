// What preparing a session's analysis costs, against the bare work it stands on. The session is
// a long practice day: 3 hours, 3,000 transcript lines of everyday sentence lengths with word
// timings, two speakers from a stored speaker revision (so attribution runs), finished and saved
// in a real encrypted notebook in a temporary folder.
//
// - `prepare/saved`: `SessionAnalysisRequestBuilder::prepare` as the program runs it (the process's
//   background pool, the shared analysis limiter, the real clock), read from the store on a
//   worker. Wall time per preparation; `main_ms` is the time the main executor spent running the
//   preparation's steps and `main_share` that time over the wall time.
// - `prepare/unsaved`: the same with a change pending elsewhere in the notebook, so the lines are
//   read on the main thread with a 1 ms pause every 16 lines; the difference is what the pauses
//   cost.
// - `rowsAndHash/inMemory`: the floor. The same rows made by `transcriptRows` from the attributed
//   items already in memory, then hashed: no store, no limiter, no thread hops.
// - `transcriptHash/3000rows`: the hash alone.
// - `stopToReady/threeCards`: what the cards of a stopped session cost before they show: the
//   coordinator asked for the clinical note, summary and action items of the long day (its first
//   request since the notebook opened, so the transcript is prepared), against a card service
//   that answers at once, until the three cards are ready and saved. Wall time per stop;
//   `main_ms` as above.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "base/clock.hpp"
#include "base/crypto.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "completion/analysis_work_limiter.hpp"
#include "completion/session_analysis_request_builder.hpp"
#include "completion/session_analysis_service.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "measured_main_executor.hpp"
#include "model/model_context.hpp"
#include "model/preferences_store.hpp"
#include "model/session_insight_kind.hpp"
#include "model/transcription_session.hpp"
#include "settings/insight_template_store.hpp"
#include "store/encrypted_data_store.hpp"
#include "transcription/speaker_revision.hpp"

namespace {

using namespace rizi;
using completion::SessionAnalysisRequest;
using completion::SessionAnalysisRequestBuilder;
using SteadyClock = std::chrono::steady_clock;

constexpr int kLines = 3000;
constexpr double kSessionSeconds = 3 * 3600.0;

using AnalysisBenchMain = bench::MeasuredMainExecutor;

// A folder of its own under the system's temporary folder, removed with the notebook in it.
class AnalysisBenchFolder final {
public:
    AnalysisBenchFolder() {
        auto pattern = (std::filesystem::temp_directory_path() / "rizi-analysis-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path = pattern;
    }
    ~AnalysisBenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    AnalysisBenchFolder(const AnalysisBenchFolder&) = delete;
    AnalysisBenchFolder& operator=(const AnalysisBenchFolder&) = delete;

    std::filesystem::path path;
};

// Everyday speech: lines of 3 to 18 words (about 9.5 on average), at about 150 words a minute,
// one line every 3.6 s, the speakers taking turns of 1 to 4 lines.
struct AnalysisBenchTranscript {
    std::vector<model::TranscriptItem> items;
    transcription::SpeakerRevision revision;
};

AnalysisBenchTranscript analysisBenchTranscript() {
    static constexpr std::array<const char*, 48> kWords = {
        "I",       "you",     "we",      "she",     "felt",    "said",      "think",    "maybe",   "really", "about",
        "the",     "week",    "work",    "home",    "mother",  "again",     "when",     "because", "that",   "it",
        "was",     "is",      "so",      "and",     "tired",   "angry",     "better",   "worse",   "sleep",  "night",
        "morning", "talk",    "wanted",  "could",   "never",   "always",    "little",   "bit",     "before", "after",
        "meeting", "friends", "noticed", "feeling", "anxious", "difficult", "remember", "together"};
    std::mt19937 random(20260304);
    std::uniform_int_distribution<int> wordCount(3, 18);
    std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
    std::uniform_int_distribution<int> turnLength(1, 4);

    AnalysisBenchTranscript transcript;
    transcript.items.reserve(kLines);
    const double slot = kSessionSeconds / kLines;
    std::int64_t speaker = 0;
    int linesLeftInTurn = turnLength(random);
    double turnStart = 0;
    for (int line = 0; line < kLines; ++line) {
        const double start = line * slot;
        const int count = wordCount(random);
        // The words fill the first 85 % of the slot; a pause follows.
        const double perWord = slot * 0.85 / count;
        model::TranscriptItem item;
        item.id = Uuid::random();
        item.speaker = "Speaker 1";  // the recognizer's label; the revision gives the real ones
        item.timestamp = start;
        item.segmentId = "recognizer-" + std::to_string(line);
        std::vector<model::WordTiming> timings;
        timings.reserve(static_cast<std::size_t>(count));
        for (int index = 0; index < count; ++index) {
            const double wordStart = start + index * perWord;
            const double wordEnd = wordStart + perWord * 0.9;
            std::string text = kWords[word(random)];
            if (!item.text.empty()) item.text += ' ';
            item.text += text;
            timings.push_back({Uuid::random(), std::move(text), wordStart, wordEnd,
                               Date::fromReferenceSeconds(756'912'000.0 + wordStart),
                               Date::fromReferenceSeconds(756'912'000.0 + wordEnd)});
        }
        item.text += line % 5 == 4 ? "?" : ".";
        item.wordTimings = std::move(timings);
        const double lineEnd = start + slot * 0.85;
        transcript.items.push_back(std::move(item));
        if (--linesLeftInTurn == 0 || line == kLines - 1) {
            transcript.revision.turns.push_back({turnStart, lineEnd, speaker});
            speaker = 1 - speaker;
            linesLeftInTurn = turnLength(random);
            turnStart = (line + 1) * slot;
        }
    }
    transcript.revision.names = {{"Speaker 1", "Dana"}};
    return transcript;
}

// A real notebook holding the finished, saved session of the long day.
class AnalysisBenchNotebook final {
public:
    AnalysisBenchNotebook()
        : access(std::make_shared<sealing::VaultAccess>("bench-account",
                                                        *crypto::SymmetricKey::fromBytes(crypto::randomBytes(32)),
                                                        clock.now().addingSeconds(604'800), clock)) {
        auto container = store::makeContainer(store::EncryptedStoreConfiguration::make(
            model::appSchemaV1(), folder.path / "clinical.vault", access, true));
        if (!container) throw std::runtime_error("no notebook: " + container.error().description());
        context = std::make_unique<model::ModelContext>(container.value());

        const auto transcript = analysisBenchTranscript();
        session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID("bench-account");
        session->setCreatedDate(clock.now());
        session->setCustomName("Long day");
        session->setIsActive(false);
        session->setTranscriptionProcessingStateRawValue("completed");
        session->setAudioDurationSeconds(kSessionSeconds);
        session->setDiarizationStateRawValue("completed");
        const auto speakerData = json::encodeText(transcript.revision).value();
        session->setSpeakerDiarizationData(model::Bytes(speakerData.begin(), speakerData.end()));
        context->insert(session);
        session->applyTranscriptItems(transcript.items);
        if (!context->save()) throw std::runtime_error("the notebook was not saved");
    }

    AnalysisBenchFolder folder;
    SystemClock clock;
    std::shared_ptr<sealing::VaultAccess> access;
    std::unique_ptr<model::ModelContext> context;
    std::shared_ptr<model::TranscriptionSession> session;
};

void prepareSessionAnalysis(benchmark::State& state, bool unsaved) {
    AnalysisBenchNotebook notebook;
    if (unsaved) {
        // A change elsewhere in the notebook, never saved: the lines are read on the main thread.
        auto other = std::make_shared<model::TranscriptionSession>();
        other->setId(Uuid::random());
        other->setOwnerUserID("bench-account");
        notebook.context->insert(other);
    }
    AnalysisBenchMain main;
    const auto environment = completion::AnalysisPreparationEnvironment::standard(main, notebook.clock);

    SteadyClock::duration wall{};
    std::size_t rows = 0;
    const auto busyBefore = main.busy();
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        auto handle = spawn(main, SessionAnalysisRequestBuilder::prepare(notebook.session, environment));
        if (!main.runUntil([&] { return handle.isDone(); })) {
            state.SkipWithError("the preparation did not finish");
            break;
        }
        wall += SteadyClock::now() - start;
        if (!handle.hasValue() || !handle.value() || !*handle.value()) {
            state.SkipWithError("the preparation gave no analysis");
            break;
        }
        rows = (*handle.value())->request.transcript.size();
    }
    const auto busy = main.busy() - busyBefore;
    const double busyMs = std::chrono::duration<double, std::milli>(busy).count();
    state.counters["main_ms"] = benchmark::Counter(busyMs, benchmark::Counter::kAvgIterations);
    state.counters["main_share"] =
        wall.count() > 0 ? std::chrono::duration<double>(busy) / std::chrono::duration<double>(wall) : 0.0;
    state.counters["rows"] = static_cast<double>(rows);
}
// Wall time: the work runs on the pool and the main thread mostly waits. A few seconds each so
// the figure rests on more than a handful of preparations.
BENCHMARK_CAPTURE(prepareSessionAnalysis, saved, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(prepareSessionAnalysis, unsaved, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The rows of the notebook's session as its attributed items in memory give them.
struct AnalysisBenchRows {
    std::vector<model::TranscriptItem> attributed;
    std::vector<SessionAnalysisRequest::TranscriptSegment> rows;
};

const AnalysisBenchRows& analysisBenchRows() {
    static const AnalysisBenchRows made = [] {
        AnalysisBenchNotebook notebook;
        AnalysisBenchRows rows;
        rows.attributed = transcription::speakerAttributedTranscriptItems(*notebook.session);
        rows.rows = SessionAnalysisRequestBuilder::transcriptRows(rows.attributed, false);
        return rows;
    }();
    return made;
}

void rowsAndHashInMemory(benchmark::State& state) {
    const auto& items = analysisBenchRows().attributed;
    for (auto _ : state) {
        auto rows = SessionAnalysisRequestBuilder::transcriptRows(items, false);
        benchmark::DoNotOptimize(SessionAnalysisRequest::transcriptHash(rows));
    }
    state.counters["rows"] = static_cast<double>(analysisBenchRows().rows.size());
}
BENCHMARK(rowsAndHashInMemory)->Name("rowsAndHash/inMemory")->Unit(benchmark::kMillisecond);

void transcriptHashAlone(benchmark::State& state) {
    const auto& rows = analysisBenchRows().rows;
    for (auto _ : state) benchmark::DoNotOptimize(SessionAnalysisRequest::transcriptHash(rows));
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(transcriptHashAlone)->Name("transcriptHash/3000rows")->Unit(benchmark::kMillisecond);

// A card service without latency: every card is answered as soon as it is asked for.
class AnalysisBenchCards final : public completion::InsightCardServicing {
public:
    Task<completion::CompletionOutcome<std::pair<model::InsightContent, completion::CompletionAPIResult>>>
    generateInsight(model::InsightTemplate used, completion::SessionAnalysisRequest,
                    completion::InsightJobBinding) override {
        model::InsightContent content;
        if (used.format == model::InsightFormat::text) {
            content.text = "The client reports **poor sleep** and tension at work.";
        } else {
            content.items = std::vector<model::InsightItem>{{Uuid::random(), "Keep a sleep diary"}};
        }
        completion::CompletionAPIResult result;
        result.model = "bench";
        co_return std::pair{content, result};
    }
};

// Session cards never ask the combined analysis; the coordinator only keeps it.
class AnalysisBenchBundle final : public completion::SessionAnalysisServicing {
public:
    Task<completion::CompletionOutcome<model::SessionAnalysisResponse>> analyze(
        completion::SessionAnalysisRequest) override {
        co_return fail(completion::CompletionServiceError::of(completion::CompletionErrorKind::invalidResponse));
    }
};

void stopToReady(benchmark::State& state) {
    AnalysisBenchNotebook notebook;
    AnalysisBenchMain main;
    model::InMemoryPreferencesStore preferences;
    settings::InsightTemplateStore templates;
    templates.reset();
    insights::InsightGenerationCoordinator coordinator({
        .preparation = completion::AnalysisPreparationEnvironment::standard(main, notebook.clock),
        .defaults = &preferences,
        .templates = &templates,
        .analytics = nullptr,
    });
    auto cards = std::make_shared<AnalysisBenchCards>();
    const std::vector<std::string> board = {"clinicalNote", "summary", "actionItems", "transcript"};
    const auto allReady = [&] {
        const auto envelope = notebook.session->insightEnvelope();
        if (!envelope || envelope->cards.size() < 3) return false;
        return std::all_of(envelope->cards.begin(), envelope->cards.end(), [](const model::SessionInsightCard& card) {
            return card.state == model::InsightJobState::ready;
        });
    };

    SteadyClock::duration wall{};
    SteadyClock::duration busy{};
    for (auto _ : state) {
        // As a notebook just opened over a session that has just stopped: no cards, nothing verified.
        state.PauseTiming();
        notebook.session->setAnalysisData({});
        if (!notebook.context->save()) state.SkipWithError("the notebook was not saved");
        coordinator.configure("bench-account", *notebook.context, std::make_shared<AnalysisBenchBundle>(), cards);
        const auto busyBefore = main.busy();
        state.ResumeTiming();
        const auto start = SteadyClock::now();
        coordinator.ensureBuiltinCards(notebook.session, *notebook.context, board);
        if (!main.runUntil([&] { return !coordinator.hasPendingWork(); }) || !allReady()) {
            state.SkipWithError("the cards did not become ready");
            break;
        }
        wall += SteadyClock::now() - start;
        busy += main.busy() - busyBefore;
    }
    coordinator.cancelAll();
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["main_ms"] = std::chrono::duration<double, std::milli>(busy).count() / iterations;
    state.counters["wall_ms"] = std::chrono::duration<double, std::milli>(wall).count() / iterations;
}
BENCHMARK(stopToReady)->Name("stopToReady/threeCards")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
