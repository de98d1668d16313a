// What the room's weather window costs: the program's processor time while a 400 × 300 point
// window stands on an offscreen screen, on the real clock and the Qt event loop, with a clear sky
// (`weatherWindowIdle/clearSky`: nothing moves, so it should ask for no frames), with heavy rain
// (`heavyRain`: up to 60 pictures a second) and with heavy rain in a hidden window (`hidden`: the
// rain stands still). Each case runs WEATHER_IDLE_SECONDS (60 by default) and reports
// `cpu_share_of_core` (process time over wall time; the aim is under 0.01 with a clear sky and
// about 0 hidden, printed beside the figures, never checked). `weatherWindowFrame/heavyRain`: one
// whole frame of the raining window (glass layers, rain, frame) rendered into an image at 2
// pixels a point, `frame_ms`.
#include <benchmark/benchmark.h>

#ifdef RIZI_WEATHER_WINDOW_BENCH_VIEWS
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <memory>

#include "app/views/qt_main_executor.hpp"
#include "base/clock.hpp"
#include "qt_idle_measure.hpp"
#include "room/views/weather_window.hpp"
#include "ui_kit/animation.hpp"

namespace {

using rizi::room::WindowConditions;

// A wooden frame of our own for the window.
void paintWeatherBenchFrame(QPainter& painter) {
    QPainterPath frame;
    frame.addRect(0, 0, 400, 300);
    frame.addRect(16, 16, 368, 268);
    painter.fillPath(frame, QColor(150, 100, 60));
}

WindowConditions weatherBenchConditions(WindowConditions::Precipitation precipitation) {
    WindowConditions conditions;
    conditions.precipitation = precipitation;
    conditions.intensity = precipitation == WindowConditions::Precipitation::none ? 0 : 1;
    conditions.cloud = 0.4;
    return conditions;
}

// A 400 × 300 point window with its frame and tree, on the real clock and the Qt event loop.
struct WeatherBenchWindow {
    explicit WeatherBenchWindow(WindowConditions::Precipitation precipitation) {
        window.resize(400, 300);
        window.setApplicationActive(true);
        window.setArtwork(
            {rizi::room::RoomPicture({400, 300}, paintWeatherBenchFrame), rizi::room::roomPicture("RoomWindowTree")});
        window.setConditions(weatherBenchConditions(precipitation));
    }
    QApplication& application = rizi::bench::offscreenApplication();
    rizi::SystemClock clock;
    rizi::app::QtMainExecutor main;
    rizi::ui_kit::AnimationClock animations{clock, main};
    rizi::room::WeatherWindow window{animations};
};

void weatherWindowIdle(benchmark::State& state, WindowConditions::Precipitation precipitation, bool shown) {
    WeatherBenchWindow bench(precipitation);
    auto& window = bench.window;
    window.show();
    // Settled: shown, measured and painted once; the still layers are painted once.
    rizi::bench::settle();
    if (!shown) window.hide();
    const double seconds = rizi::bench::configuredSeconds("WEATHER_IDLE_SECONDS", 60);
    for (auto _ : state) state.counters["cpu_share_of_core"] = rizi::bench::idleShareOfCore(seconds);
    state.counters["target_share"] = precipitation == WindowConditions::Precipitation::none ? 0.01 : 0;
}

void weatherWindowFrame(benchmark::State& state) {
    WeatherBenchWindow bench(WindowConditions::Precipitation::rain);
    auto& window = bench.window;
    QImage image(QSize(800, 600), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    std::chrono::duration<double> rendering{0};
    for (auto _ : state) {
        image.fill(Qt::transparent);
        const auto start = std::chrono::steady_clock::now();
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        rendering += std::chrono::steady_clock::now() - start;
    }
    state.counters["frame_ms"] =
        rendering.count() * 1000 / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

}  // namespace

BENCHMARK_CAPTURE(weatherWindowIdle, clearSky, WindowConditions::Precipitation::none, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(weatherWindowIdle, heavyRain, WindowConditions::Precipitation::rain, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(weatherWindowIdle, hidden, WindowConditions::Precipitation::rain, false)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(weatherWindowFrame)->Unit(benchmark::kMicrosecond);
#endif
