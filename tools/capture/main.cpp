// rizi-capture: records what transcription would get, through the program's own recording
// service, to a WAV file a person can listen to.
//
//   rizi-capture --list-inputs             the computer's inputs: "ID<tab>NAME" per line
//   rizi-capture --seconds N --out FILE    N seconds of the default microphone and the computer's
//                                          audio, as the chunk stream carries them (16 kHz mono,
//                                          evened out for recognition), to FILE as 16-bit PCM WAV
//
// Progress goes to standard error; any failure is its sentence on standard error and status 1.
// The file is written whole (mode 0600) or not at all. The program's own log lines show with
// RIZI_LOG_LEVEL=info.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_capture_service.hpp"
#include "audio/audio_input_discovery.hpp"
#include "audio/pulse_connection.hpp"
#include "base/background.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/task_handle.hpp"
#include "common/tool_main.hpp"

namespace {

using namespace rizi;

constexpr const char* kUsage = "usage: rizi-capture --list-inputs | --seconds N --out FILE\n";
constexpr double kMostSeconds = 24 * 3600.0;
constexpr std::uint32_t kWavRate = 16'000;

struct Options {
    bool listInputs = false;
    double seconds = 0;
    std::filesystem::path out;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    if (argc == 2 && std::string(argv[1]) == "--list-inputs") {
        options.listInputs = true;
        return options;
    }
    if (argc != 5) return std::nullopt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--seconds") {
            char* end = nullptr;
            options.seconds = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(options.seconds > 0) || options.seconds > kMostSeconds) {
                return std::nullopt;
            }
        } else if (flag == "--out") {
            options.out = value;
        } else {
            return std::nullopt;
        }
    }
    if (options.seconds == 0 || options.out.empty()) return std::nullopt;
    return options;
}

int failWith(const std::string& message) {
    std::cerr << "rizi-capture: " << message << "\n";
    return 1;
}

void appendLittleEndian(std::string& bytes, std::uint32_t value, int width) {
    for (int byte = 0; byte < width; ++byte) bytes.push_back(static_cast<char>((value >> (8 * byte)) & 0xFF));
}

// A canonical 44-byte header, then the samples as signed 16-bit little-endian PCM, one channel.
std::string wavFile(const std::vector<float>& samples) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string bytes;
    bytes.reserve(44 + dataBytes);
    bytes += "RIFF";
    appendLittleEndian(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    appendLittleEndian(bytes, 16, 4);            // the format chunk's size
    appendLittleEndian(bytes, 1, 2);             // PCM
    appendLittleEndian(bytes, 1, 2);             // one channel
    appendLittleEndian(bytes, kWavRate, 4);      // frames per second
    appendLittleEndian(bytes, kWavRate * 2, 4);  // bytes per second
    appendLittleEndian(bytes, 2, 2);             // bytes per frame
    appendLittleEndian(bytes, 16, 2);            // bits per sample
    bytes += "data";
    appendLittleEndian(bytes, dataBytes, 4);
    for (const float sample : samples) {
        const float clamped = std::clamp(std::isfinite(sample) ? sample : 0.0F, -1.0F, 1.0F);
        const auto value = static_cast<std::int16_t>(std::lround(clamped * 32767.0F));
        appendLittleEndian(bytes, static_cast<std::uint16_t>(value), 2);
    }
    return bytes;
}

int listInputs() {
    if (!audio::isSoundServerReachable()) return failWith(audio::description(audio::CaptureAccessIssue::microphone));
    SystemClock clock;
    const audio::AudioInputDiscovery discovery(clock, backgroundExecutor());
    for (const auto& input : discovery.enumerateInputs()) std::cout << input.id << "\t" << input.name << "\n";
    return 0;
}

struct Recording {
    std::vector<float> samples;
    std::optional<std::string> failure;
};

// Reads the stream until it holds `seconds` of audio, then stops the recording and waits for it.
Task<void> record(audio::AudioCaptureService& service, double seconds, Recording& recording) {
    if (!co_await service.requestMicrophonePermissionIfNeeded()) {
        recording.failure = audio::description(audio::CaptureAccessIssue::microphone);
        co_return;
    }
    auto started = co_await service.startRecording();
    if (!started) {
        recording.failure = started.error().description();
        co_return;
    }
    const auto wanted = static_cast<std::size_t>(std::llround(seconds * kWavRate));
    std::cerr << "rizi-capture: recording " << seconds << " s from the default microphone and the computer's audio\n";
    auto stream = std::move(started).value();
    long shownSecond = 0;
    while (recording.samples.size() < wanted) {
        auto next = co_await stream->next();
        if (!next) {
            recording.failure = next.error().description();
            break;
        }
        if (!next->has_value()) {
            recording.failure = "the recording ended early";
            break;
        }
        const auto& chunk = **next;
        recording.samples.insert(recording.samples.end(), chunk.samples.begin(), chunk.samples.end());
        if (const auto second = static_cast<long>(chunk.filePosition); second > shownSecond) {
            shownSecond = second;
            std::cerr << "rizi-capture: " << second << " s\n";
        }
    }
    co_await service.finishRecording();
    if (recording.samples.size() > wanted) recording.samples.resize(wanted);
}

int capture(const Options& options) {
    // The service's own lines only when asked for.
    if (std::getenv("RIZI_LOG_LEVEL") == nullptr) log::setMinimumLevel(log::Level::warning);
    SystemClock clock;
    ManualExecutor main;
    audio::AppAudioSessionCoordinator coordinator;
    Recording recording;
    {
        audio::AudioCaptureService service({
            .clock = &clock,
            .main = &main,
            .worker = &backgroundExecutor(),
            .coordinator = &coordinator,
        });
        auto task = spawn(main, record(service, options.seconds, recording));
        // The start may take up to its own 12 s deadline; the rest is the recording itself.
        const auto bound = std::chrono::seconds(static_cast<long>(options.seconds) + 60);
        if (!main.runUntil([&] { return task.isDone(); }, bound)) return failWith("the recording did not end");
        if (auto failure = task.failure()) std::rethrow_exception(failure);
    }
    if (recording.failure) return failWith(*recording.failure);
    auto written = files::atomicReplace(options.out, wavFile(recording.samples));
    if (!written) return failWith(written.error().description());
    std::cerr << "rizi-capture: wrote " << options.out.string() << " ("
              << static_cast<double>(recording.samples.size()) / kWavRate << " s)\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return rizi::tools::runToolWithOptions(argc, argv, "rizi-capture", kUsage, parse, [](const auto& options) {
        return options.listInputs ? listInputs() : capture(options);
    });
}
