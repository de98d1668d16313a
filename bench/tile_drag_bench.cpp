// Dragging a tile across a session's board: the time of each pointer update (live frame, proposal
// in whole cells, re-packing of the others, landing place) over a scripted 200-step drag of the
// clinical note around a 3 × 2 board of 960 × 600 points holding the default layout and two
// custom cards, and the drop that stores the layout. Every pointer update of every iteration is
// timed on its own; the counters give its p50, p95 and maximum in milliseconds (`update_p50_ms`,
// `update_p95_ms`, `update_max_ms`), the landing places the drag passed (`landings_per_drag`) and
// the drop's median (`drop_p50_ms`, stored in the in-memory preferences). The aim is a p95 under
// 8 ms (`target_p95_ms`), half a frame at 60 Hz; it is printed beside the figures, never checked.
// With the views built, the same drag on the drawn board (`tileDragWidget/200steps`): each update
// is a mouse move sent to the board with the button held, then the redraw it asked for (the event
// loop paints what changed into the offscreen window and flushes it), timed together with the
// same counters; `handling_p50_ms` and `handling_p95_ms` time the event alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/tile_drag.hpp"

#ifdef RIZI_TILE_DRAG_BENCH_VIEWS
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>

#include "tile_board/views/session_tile_board.hpp"
#include "tile_board/views/tile_drag_layer.hpp"
#include "ui_kit/animation.hpp"
#endif

namespace {

using namespace rizi;
using namespace rizi::tile_board;

constexpr GridSize kTileDragBenchCanvas{960, 600};
constexpr int kTileDragBenchSteps = 200;
constexpr double kTileDragBenchTargetP95Ms = 8;

// Out along the top row, down, and back along the bottom row: every column and both rows.
std::vector<GridPoint> tileDragBenchPath() {
    const GridPoint corners[] = {{100, 100}, {840, 100}, {840, 480}, {100, 480}};
    std::vector<GridPoint> path;
    for (int step = 1; step <= kTileDragBenchSteps; ++step) {
        const double along = 3.0 * step / kTileDragBenchSteps;
        const int leg = std::min(2, static_cast<int>(along));
        const double t = along - leg;
        const auto& from = corners[leg];
        const auto& to = corners[leg + 1];
        path.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    return path;
}

double tileDragBenchPercentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void tileDragBench(benchmark::State& state) {
    auto session = std::make_shared<model::TranscriptionSession>();
    session->setId(Uuid::random());
    session->setOwnerUserID(std::string("account-1"));
    session->setIsActive(false);
    session->setTranscriptionProcessingStateRawValue("completed");
    model::InMemoryPreferencesStore preferences;
    FakeClock clock;
    ManualExecutor main;
    TileBoardState board({session, nullptr, std::nullopt, false}, preferences, clock);

    // The default layout with two custom cards in the bottom row.
    auto layout = model::SessionTileLayout::defaultLayout().detachingTranscript();
    layout = *layout.addingTile("0F0E0D0C-0B0A-4908-8706-050403020100", 3);
    layout = *layout.addingTile("1F1E1D1C-1B1A-4918-8716-151413121110", 4);
    const auto path = tileDragBenchPath();

    std::vector<double> updates;
    std::vector<double> drops;
    std::int64_t landings = 0;
    updates.reserve(static_cast<std::size_t>(kTileDragBenchSteps) * 64);
    for (auto _ : state) {
        state.PauseTiming();
        (void)board.storeLayout(layout);
        TileDragController drag(board, main, clock);
        (void)drag.pointerPressed({100, 100}, kTileDragBenchCanvas);
        state.ResumeTiming();
        for (const auto& point : path) {
            const auto start = std::chrono::steady_clock::now();
            auto answer = drag.pointerDragged(point, kTileDragBenchCanvas);
            const auto end = std::chrono::steady_clock::now();
            if (answer.animation) ++landings;
            updates.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        const auto start = std::chrono::steady_clock::now();
        auto dropped = drag.pointerReleased(path.back(), kTileDragBenchCanvas);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(dropped);
        drops.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    state.counters["update_p50_ms"] = tileDragBenchPercentile(updates, 0.50);
    state.counters["update_p95_ms"] = tileDragBenchPercentile(updates, 0.95);
    state.counters["update_max_ms"] = updates.empty() ? 0 : *std::max_element(updates.begin(), updates.end());
    state.counters["drop_p50_ms"] = tileDragBenchPercentile(drops, 0.50);
    state.counters["landings_per_drag"] =
        state.iterations() > 0 ? static_cast<double>(landings) / static_cast<double>(state.iterations()) : 0;
    state.counters["target_p95_ms"] = kTileDragBenchTargetP95Ms;
}
BENCHMARK(tileDragBench)->Name("tileDrag/200steps")->Unit(benchmark::kMillisecond);

#ifdef RIZI_TILE_DRAG_BENCH_VIEWS
QApplication& tileDragBenchApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "rizi_tile_drag_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the process ends with it, after Qt's thread storage would have gone.
    static auto* application = new QApplication(argc, argv);
    return *application;
}

void tileDragBenchSend(QWidget& board, QEvent::Type type, GridPoint point) {
    // Grid coordinates lie one gutter in from the board's edges.
    const QPointF at(point.x + SessionTileBoardGeometry::kGutter, point.y + SessionTileBoardGeometry::kGutter);
    const auto buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, board.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&board, &event);
}

void tileDragWidgetBench(benchmark::State& state) {
    tileDragBenchApplication();
    auto session = std::make_shared<model::TranscriptionSession>();
    session->setId(Uuid::random());
    session->setOwnerUserID(std::string("account-1"));
    session->setIsActive(false);
    session->setTranscriptionProcessingStateRawValue("completed");
    model::InMemoryPreferencesStore preferences;
    FakeClock clock;
    ManualExecutor main;
    clock.drive(main);
    ui_kit::AnimationClock animations(clock, main);
    auto layout = model::SessionTileLayout::defaultLayout().detachingTranscript();
    layout = *layout.addingTile("0F0E0D0C-0B0A-4908-8706-050403020100", 3);
    layout = *layout.addingTile("1F1E1D1C-1B1A-4918-8716-151413121110", 4);
    SessionTileBoard board({session, nullptr, std::nullopt, false}, preferences, animations, {});
    // A 960 × 600 grid: the board adds a gutter on each side (the transcript's pill is not shown).
    board.resize(static_cast<int>(kTileDragBenchCanvas.width + 24), static_cast<int>(kTileDragBenchCanvas.height + 24));
    board.show();
    const auto path = tileDragBenchPath();

    std::vector<double> updates;
    std::vector<double> drops;
    std::vector<double> handling;  // the event alone, without the drawing
    std::int64_t dragging = 0;
    updates.reserve(static_cast<std::size_t>(kTileDragBenchSteps) * 16);
    for (auto _ : state) {
        state.PauseTiming();
        (void)board.state().storeLayout(layout);
        board.refresh();
        board.repaint();
        tileDragBenchSend(board, QEvent::MouseButtonPress, {100, 100});
        state.ResumeTiming();
        for (const auto& point : path) {
            const auto start = std::chrono::steady_clock::now();
            tileDragBenchSend(board, QEvent::MouseMove, point);
            const auto handled = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            const auto end = std::chrono::steady_clock::now();
            handling.push_back(std::chrono::duration<double, std::milli>(handled - start).count());
            if (board.dragLayer().controller().editing()) ++dragging;
            updates.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        const auto start = std::chrono::steady_clock::now();
        tileDragBenchSend(board, QEvent::MouseButtonRelease, path.back());
        QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        drops.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        state.PauseTiming();
        clock.advance(std::chrono::seconds(2));  // the landing and drop motions settle
        main.runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["update_p50_ms"] = tileDragBenchPercentile(updates, 0.50);
    state.counters["update_p95_ms"] = tileDragBenchPercentile(updates, 0.95);
    state.counters["update_max_ms"] = updates.empty() ? 0 : *std::max_element(updates.begin(), updates.end());
    state.counters["drop_p50_ms"] = tileDragBenchPercentile(drops, 0.50);
    state.counters["handling_p50_ms"] = tileDragBenchPercentile(handling, 0.50);
    state.counters["handling_p95_ms"] = tileDragBenchPercentile(handling, 0.95);
    // The updates that found a drag running (all but the first few points of each drag).
    state.counters["dragging_per_drag"] =
        state.iterations() > 0 ? static_cast<double>(dragging) / static_cast<double>(state.iterations()) : 0;
    state.counters["target_p95_ms"] = kTileDragBenchTargetP95Ms;
}
BENCHMARK(tileDragWidgetBench)->Name("tileDragWidget/200steps")->Unit(benchmark::kMillisecond)->Iterations(10);
#endif

}  // namespace
