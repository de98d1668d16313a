// Carrying a fact chip over a client's facts board of 40 facts. The core figure
// (`factReorder/40facts`) is the board's reorder step alone for each pointer update of a
// 200-step sweep across every chip's slot. With the views built, the same sweep on the drawn board
// (`factDragWidget/40facts`): each update is a mouse move delivered to the window's drag cover,
// then the redraw it asked for (the floating chip, the trash and the chips making room, painted
// into the offscreen window), timed together: the frame time of a drag. Counters: its p50, p95 and
// maximum in milliseconds (`frame_p50_ms`, `frame_p95_ms`, `frame_max_ms`), the event alone
// (`handling_p50_ms`), and the reorders one sweep made (`reorders_per_drag`). The aim is a p95
// under 8 ms (`target_p95_ms`), half a frame at 60 Hz; it is printed, never checked.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "facts_board/fact_drag.hpp"
#include "facts_board/fact_flow_layout.hpp"

#ifdef RIZI_FACT_DRAG_BENCH_VIEWS
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "facts_board/views/client_facts_view.hpp"
#include "facts_board/views/fact_chip.hpp"
#include "facts_board/views/fact_drag_overlay.hpp"
#include "model/folder.hpp"
#include "model/in_memory_store.hpp"
#include "model/model_clock.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"
#include "ui_kit/animation.hpp"
#endif

namespace {

using namespace rizi;
using namespace rizi::facts_board;

constexpr int kFactDragBenchFacts = 40;
constexpr int kFactDragBenchSteps = 200;
constexpr double kFactDragBenchTargetP95Ms = 8;

std::vector<model::ClientFact> factDragBenchFacts() {
    const char* const words[] = {"Has a dog",    "Drinks green tea", "Plays the violin", "Runs on weekends",
                                 "Works nights", "Two sisters",      "Moved in spring",  "Keeps a journal"};
    std::vector<model::ClientFact> facts;
    for (int index = 0; index < kFactDragBenchFacts; ++index) {
        facts.push_back({Uuid::random(), "🐕", words[index % 8]});
    }
    return facts;
}

double factDragBenchPercentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void factReorderBench(benchmark::State& state) {
    const auto facts = factDragBenchFacts();
    std::vector<FlowSize> sizes;
    for (int index = 0; index < kFactDragBenchFacts; ++index) sizes.push_back({80.0 + (index % 5) * 30, 49});
    const auto frames = flowFrames(sizes, 400);
    const std::vector<std::optional<Rect>> slots(frames.begin(), frames.end());
    const double bottom = frames.back().bottom();
    std::vector<double> updates;
    for (auto _ : state) {
        FactReorder reorder;
        (void)reorder.pickUp(facts, slots, facts.front().id, 0);
        for (int step = 0; step < kFactDragBenchSteps; ++step) {
            const double t = double(step) / kFactDragBenchSteps;
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(reorder.move({(step * 37) % 400 + 0.5, t * bottom}, 0));
            updates.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["update_p95_ms"] = factDragBenchPercentile(updates, 0.95);
}
BENCHMARK(factReorderBench)->Name("factReorder/40facts");

#ifdef RIZI_FACT_DRAG_BENCH_VIEWS
QApplication& factDragBenchApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "rizi_fact_drag_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the process ends with it, after Qt's thread storage would have gone.
    static auto* application = new QApplication(argc, argv);
    return *application;
}

void factDragBenchSend(QWidget& receiver, QEvent::Type type, QPoint inWindow) {
    const QPoint at = receiver.mapFrom(receiver.window(), inWindow);
    const auto buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, receiver.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&receiver, &event);
}

void factDragWidgetBench(benchmark::State& state) {
    factDragBenchApplication();
    FakeClock clock;
    ManualExecutor main;
    clock.drive(main);
    model::setModelClock(&clock);
    ui_kit::AnimationClock animations(clock, main);
    auto store = std::make_shared<model::InMemoryDataStore>(model::appSchemaV1(), "Notebook-1");
    auto container = std::make_shared<model::ModelContainer>(model::appSchemaV1(), store);
    model::ModelContext context(container);
    auto client = std::make_shared<model::Folder>();
    client->setId(Uuid::random());
    client->setOwnerUserID(std::string("account-1"));
    context.insert(client);
    model::ClientFactReview review;
    review.facts = factDragBenchFacts();
    (void)client->setClientFactReview(review);

    QWidget window;
    window.resize(520, 700);
    auto* board = new ClientFactsView(client, animations, nullptr, &window);
    board->setGeometry(20, 20, 480, board->heightForWidth(480));
    window.show();
    QCoreApplication::processEvents();

    std::vector<double> frames;
    std::vector<double> handling;
    std::int64_t reorders = 0;
    board->setPlayInterfaceSound([&reorders](ui_kit::InterfaceSounds::Effect effect) {
        if (effect == ui_kit::InterfaceSounds::Effect::factReorder) ++reorders;
    });
    for (auto _ : state) {
        state.PauseTiming();
        board->refresh();
        window.repaint();
        auto* chip = board->chips().front();
        const QPoint from = chip->mapTo(&window, chip->rect().center());
        factDragBenchSend(*chip, QEvent::MouseButtonPress, from);
        factDragBenchSend(*chip, QEvent::MouseMove, from + QPoint(8, 8));
        QCoreApplication::processEvents();
        QWidget* cover = nullptr;
        for (auto* child : window.children()) {
            if (auto* overlay = dynamic_cast<FactDragOverlay*>(child)) cover = overlay->cover();
        }
        state.ResumeTiming();
        if (cover == nullptr) {
            state.SkipWithError("the chip was not picked up");
            break;
        }
        // Zigzag down the visible rows, across every chip of each.
        const QRect area = board->geometry();
        for (int step = 0; step < kFactDragBenchSteps; ++step) {
            const double t = double(step) / kFactDragBenchSteps;
            const QPoint at(area.left() + 20 + (step * 37) % (area.width() - 40), area.top() + 40 + int(t * 150));
            const auto start = std::chrono::steady_clock::now();
            factDragBenchSend(*cover, QEvent::MouseMove, at);
            const auto handled = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            const auto end = std::chrono::steady_clock::now();
            handling.push_back(std::chrono::duration<double, std::milli>(handled - start).count());
            frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        state.PauseTiming();
        // Released far outside the card: the order is discarded, nothing is saved.
        factDragBenchSend(*cover, QEvent::MouseButtonRelease, QPoint(window.width() - 2, window.height() - 2));
        QCoreApplication::processEvents();
        clock.advance(std::chrono::seconds(1));
        main.runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["frame_p50_ms"] = factDragBenchPercentile(frames, 0.50);
    state.counters["frame_p95_ms"] = factDragBenchPercentile(frames, 0.95);
    state.counters["frame_max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["handling_p50_ms"] = factDragBenchPercentile(handling, 0.50);
    state.counters["reorders_per_drag"] =
        state.iterations() > 0 ? static_cast<double>(reorders) / static_cast<double>(state.iterations()) : 0;
    state.counters["target_p95_ms"] = kFactDragBenchTargetP95Ms;
    model::setModelClock(nullptr);
}
BENCHMARK(factDragWidgetBench)->Name("factDragWidget/40facts")->Unit(benchmark::kMillisecond)->Iterations(10);
#endif

}  // namespace
