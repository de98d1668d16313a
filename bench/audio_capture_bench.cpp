// What a session's audio costs the processor between the sound server and the recognizer: one
// minute of the computer's output (48 kHz stereo) and of a microphone (44.1 kHz mono), handed over
// in 10 ms fragments as the record streams do, converted to 16 kHz mono, mixed, cut into chunks
// and evened out for recognition. Reported as processor seconds per minute of audio and as the
// share of one core that keeps up with it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

#include "audio/inference_chunks.hpp"
#include "audio/pcm_format.hpp"
#include "audio/session_audio_pipeline.hpp"
#include "base/log.hpp"

namespace {

using rizi::audio::PcmFormat;
using rizi::audio::SessionAudioSource;

constexpr int kFragmentsPerMinute = 6'000;  // 10 ms each

struct SourceMinute {
    SessionAudioSource source;
    PcmFormat format;
    std::vector<float> interleaved;  // every channel carries the tone
};

SourceMinute minuteOf(SessionAudioSource source, PcmFormat format, double frequency) {
    const std::size_t frames = static_cast<std::size_t>(format.rate) * 60;
    std::vector<float> interleaved(frames * format.channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const auto value = static_cast<float>(
            0.3 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(frame) / format.rate));
        for (std::size_t channel = 0; channel < format.channels; ++channel) {
            interleaved[frame * format.channels + channel] = value;
        }
    }
    return SourceMinute{source, std::move(format), std::move(interleaved)};
}

std::span<const float> fragment(const SourceMinute& minute, int index) {
    const std::size_t samples = minute.format.rate / 100 * minute.format.channels;
    return std::span(minute.interleaved).subspan(static_cast<std::size_t>(index) * samples, samples);
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void sessionAudioMinute(benchmark::State& state) {
    static const SourceMinute computer =
        minuteOf(SessionAudioSource::system, PcmFormat{48'000, 2, {"front-left", "front-right"}}, 1'000);
    static const SourceMinute microphone =
        minuteOf(SessionAudioSource::microphone, PcmFormat{44'100, 1, {"mono"}}, 440);

    rizi::log::setMinimumLevel(rizi::log::Level::warning);  // a converter's set-up line each round
    double cpuSeconds = 0;
    std::size_t chunks = 0;
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        rizi::audio::AudioInferenceChunker chunker;
        rizi::audio::TranscriptionAudioEnhancer enhancer;
        const auto enhance = [&](std::span<const float> chunk) {
            const auto evened = enhancer.process(chunk);
            benchmark::DoNotOptimize(evened.data());
            ++chunks;
        };
        rizi::audio::SessionAudioPipeline pipeline([&](std::span<const float> samples) {
            for (const auto& chunk : chunker.append(samples)) enhance(chunk);
        });
        for (int index = 0; index < kFragmentsPerMinute; ++index) {
            const double time = 100.0 + index / 100.0;
            for (const SourceMinute* minute : {&microphone, &computer}) {
                if (!pipeline.acceptBuffer(minute->source, fragment(*minute, index), minute->format, time)) {
                    state.SkipWithError("a fragment was refused");
                    return;
                }
            }
        }
        pipeline.flushPipeline();
        if (const auto rest = chunker.flush()) enhance(*rest);
        cpuSeconds += threadCpuSeconds() - before;
    }
    const double perMinute = cpuSeconds / static_cast<double>(state.iterations());
    state.counters["cpu_s_per_audio_min"] = perMinute;
    state.counters["core_percent"] = 100 * perMinute / 60;
    state.counters["chunks_per_min"] = static_cast<double>(chunks) / static_cast<double>(state.iterations());
}
BENCHMARK(sessionAudioMinute)->Unit(benchmark::kMillisecond);

}  // namespace
