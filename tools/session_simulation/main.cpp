// rizi-session-simulation: a recorded session without a microphone. A WAV file is fed, at a
// chosen speed, as the recording's chunk stream through the program's own transcription service
// (its recognizer, its live transcript and its speaker separation), and what the workspace would
// hear of it is printed:
//
//   rizi-session-simulation FILE.wav [--speed X] [--stop-during-speakers] [--models DIR]
//
//   status KIND [MESSAGE]                the service's status whenever it changes
//   revision from=N lines=M              each throttled publication of the live transcript, then
//     ID START final|volatile TEXT       the lines it changed
//   speakers STATE [MESSAGE]             the session's speaker identification once finished
//   SPEAKER @START: TEXT                 the finished transcript with its speakers
//
// FILE.wav holds 16 kHz mono audio; --speed (default 8) is how many times faster than real time
// it is fed. --stop-during-speakers stops the service while the final speaker pass runs, as an
// account change would. --models names the speaker separation's model folder (default: the
// program's own). Any failure is its sentence on standard error and status 1.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "audio/inference_chunk_stream.hpp"
#include "base/background.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/log.hpp"
#include "base/task_handle.hpp"
#include "common/tool_main.hpp"
#include "common/wav_chunks.hpp"
#include "model/model_clock.hpp"
#include "model/transcription_session.hpp"
#include "transcription/local_transcription_service.hpp"
#include "transcription/pocketsphinx_recognizer.hpp"
#include "transcription/speaker_revision.hpp"

namespace {

using namespace rizi;
using transcription::LocalTranscriptionStatus;

constexpr const char* kUsage =
    "usage: rizi-session-simulation FILE.wav [--speed X] [--stop-during-speakers] [--models DIR]\n";

struct Options {
    std::filesystem::path file;
    double speed = 8;
    bool stopDuringSpeakers = false;
    std::optional<std::filesystem::path> models;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--speed" && i + 1 < argc) {
            char* end = nullptr;
            options.speed = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(options.speed > 0) || options.speed > 1000) return std::nullopt;
        } else if (argument == "--stop-during-speakers") {
            options.stopDuringSpeakers = true;
        } else if (argument == "--models" && i + 1 < argc) {
            options.models = argv[++i];
        } else if (!argument.starts_with("--") && options.file.empty()) {
            options.file = argument;
        } else {
            return std::nullopt;
        }
    }
    if (options.file.empty()) return std::nullopt;
    return options;
}

int failWith(const std::string& message) {
    std::cerr << "rizi-session-simulation: " << message << "\n";
    return 1;
}

std::string_view kindName(LocalTranscriptionStatus::Kind kind) {
    switch (kind) {
        case LocalTranscriptionStatus::Kind::failed:
            return "failed";
        case LocalTranscriptionStatus::Kind::preparing:
            return "preparing";
        case LocalTranscriptionStatus::Kind::ready:
            return "ready";
        case LocalTranscriptionStatus::Kind::processingBacklog:
            return "processingBacklog";
        case LocalTranscriptionStatus::Kind::postSessionTranscription:
            return "postSessionTranscription";
    }
    return "unknown";
}

struct Simulation {
    const Options& options;
    Clock& clock;
    transcription::LocalTranscriptionService& service;
    std::shared_ptr<model::TranscriptionSession> session;
    std::vector<audio::AudioChunk> chunks;
    std::optional<std::string> failure;
};

// The recording: the file's chunks, each sent when its audio would have been captured. A file is
// fed faster than it was spoken, so when recognition falls behind the feed waits for it rather
// than lose audio that a live recording at real speed would have kept.
Task<void> feed(Simulation& simulation, audio::ChunkStreamPtr stream) {
    const auto pace =
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(0.32 / simulation.options.speed));
    for (auto& chunk : simulation.chunks) {
        co_await simulation.clock.sleep(pace);
        while (stream->bufferedCount() >= audio::InferenceChunkStream::kCapacity && !stream->isFinished()) {
            co_await simulation.clock.sleep(pace);
        }
        chunk.timestamp = simulation.clock.now();
        if (stream->send(std::move(chunk)) != SendResult::enqueued) break;
    }
    stream->finish();
}

Task<void> simulate(Simulation& simulation) {
    auto& service = simulation.service;
    if (auto prepared = co_await service.prepareModel(); !prepared) {
        simulation.failure = prepared.error().description();
        co_return;
    }
    auto stream = audio::ChunkStream::create(audio::InferenceChunkStream::kCapacity);
    if (!service.startTranscription(stream, simulation.session, simulation.clock.now())) {
        simulation.failure = simulation.session->transcriptionErrorMessage().value_or("no run opened");
        co_return;
    }
    co_await feed(simulation, stream);

    const auto context = co_await currentTaskContext();
    auto finishing = spawn(*context.executor, service.finishTranscription());
    if (simulation.options.stopDuringSpeakers) {
        // The pass marks the session "processing" and then waits on its separation: that is when to
        // stop, so every step of the main executor is looked at.
        while (!finishing.isDone() && simulation.session->diarizationStateRawValue() != "processing") {
            co_await yieldNow();
        }
        service.stopTranscription();
    }
    co_await untilEnded(finishing);
}

int run(const Options& options) {
    if (std::getenv("RIZI_LOG_LEVEL") == nullptr) log::setMinimumLevel(log::Level::warning);
    SystemClock clock;
    model::setModelClock(&clock);
    ManualExecutor main;
    auto chunks = tools::wavChunks(options.file, clock);
    if (!chunks) return failWith(chunks.error());

    transcription::TessaphonDiarizer diarizer(options.models ? options.models
                                                             : transcription::bundledDiarizationModels());
    transcription::LocalTranscriptionService service({
        .clock = &clock,
        .main = &main,
        .worker = &backgroundExecutor(),
        .diarizer = &diarizer,
        .recognizerFactory = [] { return std::make_unique<transcription::PocketsphinxRecognizer>(); },
    });
    auto session = std::make_shared<model::TranscriptionSession>();
    session->setId(Uuid::random());

    std::optional<LocalTranscriptionStatus> shown;
    auto statusLines = service.changed.connect([&] {
        if (shown && *shown == service.status()) return;
        shown = service.status();
        std::cout << "status " << kindName(shown->kind) << (shown->message.empty() ? "" : " " + shown->message) << "\n";
    });
    // Each revision, as the service has written it into the session from the first changed line.
    auto revisions = service.revised.connect([&](const std::vector<model::TranscriptItem>& items, std::int64_t from) {
        std::cout << "revision from=" << from << " lines=" << items.size() << "\n";
        for (auto index = static_cast<std::size_t>(from); index < items.size(); ++index) {
            const auto& line = items[index];
            std::cout << "  " << line.id.toString() << " " << tools::secondsText(line.timestamp) << " "
                      << (line.isPartial ? "volatile " : "final ") << line.text << "\n";
        }
    });

    Simulation simulation{options, clock, service, session, std::move(*chunks), std::nullopt};
    auto task = spawn(main, simulate(simulation));
    if (!main.runUntil([&] { return task.isDone(); }, std::chrono::hours(24)))
        return failWith("the session did not end");
    if (auto failure = task.failure()) std::rethrow_exception(failure);
    model::setModelClock(nullptr);
    if (simulation.failure) return failWith(*simulation.failure);

    session->applyTranscriptItems(service.transcripts());
    const auto& message = session->diarizationErrorMessage();
    std::cout << "speakers " << session->diarizationStateRawValue()
              << (message && !message->empty() ? " " + *message : "") << "\n";
    for (const auto& line : transcription::speakerAttributedTranscriptItems(*session)) {
        std::cout << line.speaker << " @" << tools::secondsText(line.timestamp) << ": " << line.text << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return rizi::tools::runToolWithOptions(argc, argv, "rizi-session-simulation", kUsage, parse,
                                           [](const auto& options) { return run(options); });
}
