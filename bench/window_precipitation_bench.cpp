// One picture of the room window's falling rain or snow: every particle and, for rain, the drops
// on the glass, painted on the glass of a window in the clients' room (344 × 219 points) at 2
// pixels a point, as each frame of a raining window paints it. The heaviest rain (130 streaks
// and 28 drops) and snow (130 flakes, each its own gradient) beside the lightest drizzle.
// `picture_ms` is one picture's painting (the clearing of the image left out) and
// `frame_budget_share` its share of a 60 Hz frame; they are printed, never checked.
// Without the views built there is nothing to paint and the program measures nothing.
#include <benchmark/benchmark.h>

#ifdef RIZI_WINDOW_PRECIPITATION_BENCH_VIEWS
#include <algorithm>
#include <chrono>

#include <QImage>
#include <QPainter>

#include "room/views/window_precipitation.hpp"

namespace {

using rizi::room::WindowConditions;

void windowPrecipitationBench(benchmark::State& state, WindowConditions::Precipitation precipitation,
                              double intensity) {
    const QSizeF glass(344, 219);
    QImage image((glass * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    WindowConditions conditions;
    conditions.precipitation = precipitation;
    conditions.intensity = intensity;
    double seconds = 3600;
    std::chrono::duration<double> painting{0};
    for (auto _ : state) {
        image.fill(Qt::transparent);
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&image);
        rizi::room::paintWindowPrecipitation(painter, glass, conditions, seconds);
        painter.end();
        painting += std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(image.constBits());
        seconds += 1.0 / 60;
    }
    const double perPicture =
        painting.count() / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["picture_ms"] = perPicture * 1000;
    state.counters["frame_budget_share"] = perPicture * 60;
}

}  // namespace

BENCHMARK_CAPTURE(windowPrecipitationBench, heavyRain, WindowConditions::Precipitation::rain, 1.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(windowPrecipitationBench, drizzle, WindowConditions::Precipitation::rain, 0.25)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(windowPrecipitationBench, heavySnow, WindowConditions::Precipitation::snow, 1.0)
    ->Unit(benchmark::kMicrosecond);
#endif
