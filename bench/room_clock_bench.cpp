// What the clients room costs while nothing moves, on the real clock and the Qt event loop on an
// offscreen screen. `wallClockRepaints`: the 158-point wall clock shown for ROOM_CLOCK_SECONDS (10
// by default); `repaints` should equal the seconds (one a second, `target_repaints`), and
// `cpu_share_of_core` is the process's processor time over the wall time. `clientRoomIdle/listRoom`:
// the whole room behind the clients screen at 1480 × 980 points (lamp, rug, clear-sky window,
// clock) for ROOM_IDLE_SECONDS (10 by default): only the clock wakes, once a second;
// `clientRoomIdle/recordOpen`: the detail room in view, so nothing at all should wake. The aim is a
// share near zero (under 0.01), printed beside the figures, never checked.
#include <benchmark/benchmark.h>

#ifdef RIZI_ROOM_CLOCK_BENCH_VIEWS
#include <memory>

#include "app/views/qt_main_executor.hpp"
#include "base/clock.hpp"
#include "qt_idle_measure.hpp"
#include "room/client_room_choices.hpp"
#include "room/views/client_navigation_background.hpp"
#include "room/views/wall_clock.hpp"
#include "room/window_frame_style.hpp"
#include "store/user_defaults.hpp"
#include "ui_kit/animation.hpp"

namespace {

struct RoomBenchClock {
    QApplication& application = rizi::bench::offscreenApplication();
    rizi::SystemClock clock;
    rizi::app::QtMainExecutor main;
    rizi::ui_kit::AnimationClock animations{clock, main};
};

void wallClockRepaints(benchmark::State& state) {
    RoomBenchClock bench;
    rizi::room::WallClock wallClock(bench.clock, bench.main);
    wallClock.resize(158, 158);
    wallClock.show();
    rizi::bench::settle();
    const double seconds = rizi::bench::configuredSeconds("ROOM_CLOCK_SECONDS", 10);
    for (auto _ : state) {
        const int before = wallClock.paintCount();
        state.counters["cpu_share_of_core"] = rizi::bench::idleShareOfCore(seconds);
        state.counters["repaints"] = wallClock.paintCount() - before;
    }
    state.counters["target_repaints"] = seconds;
}

void clientRoomIdle(benchmark::State& state, bool recordOpen) {
    RoomBenchClock bench;
    rizi::store::InMemoryUserDefaults defaults;
    rizi::room::ClientRoomChoices choices(defaults);
    rizi::room::WindowFrameStyleChoice frames(defaults);
    rizi::room::ClientNavigationBackground room(bench.animations);
    room.resize(1480, 980);
    room.setTravel(1480);
    room.setRoomChoices(&choices);
    room.setWindowFrames(&frames);
    room.setShowsRecord(recordOpen, false);
    room.show();
    rizi::bench::settle();
    const double seconds = rizi::bench::configuredSeconds("ROOM_IDLE_SECONDS", 10);
    for (auto _ : state) {
        const int before = room.wallClock()->paintCount();
        state.counters["cpu_share_of_core"] = rizi::bench::idleShareOfCore(seconds);
        state.counters["clock_repaints"] = room.wallClock()->paintCount() - before;
    }
    state.counters["target_share"] = 0.01;
}

}  // namespace

BENCHMARK(wallClockRepaints)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(clientRoomIdle, listRoom, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(clientRoomIdle, recordOpen, true)->Iterations(1)->Unit(benchmark::kSecond);
#endif
