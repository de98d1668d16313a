#pragma once

// Plays tone bursts into several sinks of the test bed so that they start together: one
// connection, one corked playback stream per sink holding its whole train, and both uncorked
// inside one hold of the main loop's lock, so the server starts them in the same breath. The
// capture tests use it to play a 1 kHz train into the room (heard by the microphone) and a
// 3 kHz train into the computer's output, and to measure how the two line up once captured.

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/stream.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "audio/pulse_main_loop.hpp"

namespace rizi::audio::testing {

// One sink's train: `count` bursts of `frequency` Hz, each `burst` seconds long, one every
// `period` seconds, after `lead` seconds of silence and followed by `tail` seconds of it.
struct ToneTrain {
    std::string sink;
    std::uint32_t rate = 48'000;
    std::uint8_t channels = 2;
    double frequency = 1'000;
    float amplitude = 0.5F;
    int count = 1;
    double burst = 0.02;
    double period = 0.25;
    double lead = 0.1;
    double tail = 0.3;

    // Interleaved frames; each burst fades in and out over 1 ms, so its edges do not splash
    // into the other train's band.
    [[nodiscard]] std::vector<float> frames() const {
        const auto at = [this](double seconds) { return static_cast<std::size_t>(std::llround(seconds * rate)); };
        const std::size_t total = at(lead + period * (count - 1) + burst + tail);
        const std::size_t fade = at(0.001);
        std::vector<float> interleaved(total * channels, 0.0F);
        for (int index = 0; index < count; ++index) {
            const std::size_t first = at(lead + period * index);
            const std::size_t length = at(burst);
            for (std::size_t frame = 0; frame < length; ++frame) {
                const std::size_t edge = std::min(frame, length - 1 - frame);
                const double gain =
                    edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(edge) / fade);
                const auto value = static_cast<float>(
                    amplitude * gain * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(frame) / rate));
                for (std::uint8_t channel = 0; channel < channels; ++channel) {
                    interleaved[(first + frame) * channels + channel] = value;
                }
            }
        }
        return interleaved;
    }
};

// When the server started each train, from its own timing of the stream: the time of the
// stream's first frame, in seconds on one clock that only differences between starts are
// meaningful on. "Together" is what the client asks; under load the server's thread may start
// one sink's train tens of milliseconds after the other's, and a gap between two plays is what
// the server made of it, not the wall time between the calls, which holds the players' set-up.
// Each start is the least of a few readings (a late reply only makes a reading later).
// The streams are read in turns, so a loaded server's slow replies for one train do not use up
// the other's playing time: a train that ended before it was read could not be timed.
inline bool trainStarts(audio::PulseMainLoop& loop, const std::vector<pa_stream*>& streams,
                        std::vector<double>& starts) {
    constexpr int kReadings = 5;
    // Until the sink first takes from the stream, which a loaded server may put off a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto signal = [](pa_stream*, int, void* userdata) { static_cast<audio::PulseMainLoop*>(userdata)->signal(); };
    starts.assign(streams.size(), 0.0);
    std::vector<int> readings(streams.size(), 0);
    const auto allRead = [&] {
        return std::all_of(readings.begin(), readings.end(), [](int count) { return count >= kReadings; });
    };
    while (!allRead() && std::chrono::steady_clock::now() < deadline) {
        for (std::size_t index = 0; index < streams.size(); ++index) {
            if (readings[index] >= kReadings) continue;
            pa_stream* stream = streams[index];
            pa_operation* update = pa_stream_update_timing_info(stream, signal, &loop);
            if (update == nullptr) return false;
            while (pa_operation_get_state(update) == PA_OPERATION_RUNNING) loop.waitLocked();
            pa_operation_unref(update);
            const pa_timing_info* timing = pa_stream_get_timing_info(stream);
            if (timing == nullptr || !timing->playing || timing->read_index <= 0) continue;
            const double played = static_cast<double>(pa_bytes_to_usec(static_cast<std::uint64_t>(timing->read_index),
                                                                       pa_stream_get_sample_spec(stream))) /
                                      1e6 -
                                  static_cast<double>(timing->sink_usec) / 1e6;
            const double at = static_cast<double>(timing->timestamp.tv_sec) +
                              static_cast<double>(timing->timestamp.tv_usec) / 1e6 - played;
            starts[index] = readings[index] == 0 ? at : std::min(starts[index], at);
            ++readings[index];
        }
    }
    return allRead();
}

// Plays every train to its end; the server's words when something failed, else empty. Blocks.
// With `starts`, it holds each train's start as the server timed it (trainStarts).
inline std::string playTogether(const std::vector<ToneTrain>& trains, std::vector<double>* starts = nullptr) {
    using audio::MainloopLock;
    audio::PulseMainLoop loop("rizi-test-player");
    if (!loop.isRunning()) return "the player's main loop did not start";
    audio::PulseContext context(loop, {});
    MainloopLock lock(loop);
    auto connected = context.connectLocked();
    if (!connected) return connected.error().reason;

    const auto waitFor = [&loop](pa_operation* operation) {
        if (operation == nullptr) return false;
        // Also woken when the operation is cancelled because the connection broke.
        pa_operation_set_state_callback(
            operation, [](pa_operation*, void* userdata) { static_cast<audio::PulseMainLoop*>(userdata)->signal(); },
            &loop);
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) loop.waitLocked();
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        return done;
    };
    const auto signal = [](pa_stream*, int, void* userdata) { static_cast<audio::PulseMainLoop*>(userdata)->signal(); };
    std::vector<pa_stream*> streams;
    std::string failure;
    for (const ToneTrain& train : trains) {
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, train.rate, train.channels};
        pa_stream* stream = pa_stream_new(*connected, "Rizi Divirur test tones", &sampleFormat, nullptr);
        if (stream == nullptr) {
            failure = "could not make a playback stream";
            break;
        }
        streams.push_back(stream);
        pa_stream_set_state_callback(
            stream, [](pa_stream*, void* userdata) { static_cast<audio::PulseMainLoop*>(userdata)->signal(); }, &loop);
        const std::vector<float> samples = train.frames();
        const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
        // The whole train waits in the server before it starts, so nothing the client does
        // later can hold one train back; asking for 5 ms of latency makes each sink mix in
        // steps that small, so neither train waits for the other's sink to come round.
        const auto serverChooses = static_cast<std::uint32_t>(-1);
        const auto low = static_cast<std::uint32_t>(pa_usec_to_bytes(5'000, &sampleFormat));
        const pa_buffer_attr attributes{bytes, low, serverChooses, serverChooses, serverChooses};
        if (pa_stream_connect_playback(
                stream, train.sink.c_str(), &attributes,
                static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY), nullptr,
                nullptr) < 0) {
            failure = "could not connect to " + train.sink;
            break;
        }
        while (pa_stream_get_state(stream) == PA_STREAM_CREATING) loop.waitLocked();
        if (pa_stream_get_state(stream) != PA_STREAM_READY ||
            pa_stream_write(stream, samples.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            failure = "could not write the train for " + train.sink;
            break;
        }
    }
    if (failure.empty()) {
        // Sent back to back under this one lock: the server uncorks them in one go.
        std::vector<pa_operation*> uncorked;
        for (pa_stream* stream : streams) uncorked.push_back(pa_stream_cork(stream, 0, signal, &loop));
        for (pa_operation* operation : uncorked) {
            if (!waitFor(operation)) failure = "could not start a train";
        }
        if (starts != nullptr && failure.empty() && !trainStarts(loop, streams, *starts))
            failure = "a train's start was not timed";
        for (pa_stream* stream : streams) {
            if (!waitFor(pa_stream_drain(stream, signal, &loop))) failure = "a train did not play to its end";
        }
    }
    for (pa_stream* stream : streams) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    context.dropLocked();
    return failure;
}

}  // namespace rizi::audio::testing
