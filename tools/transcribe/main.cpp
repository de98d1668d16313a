// rizi-transcribe: runs a WAV file through the program's own recognizer, as a recording's chunk
// stream reaches it, and prints what the recognizer reports.
//
//   rizi-transcribe FILE.wav [--model DIR] [--finals-text]
//
// FILE.wav holds 16 kHz mono audio (16-bit integer or 32-bit float). Every result is one line:
//   volatile START-END TEXT
//   final START-END TEXT | WORD START-END; WORD START-END; ...
// with times in seconds of audio from the file's start; then the transcript the results merge
// into, one line each, with the identifier a line keeps while later results revise it:
//   line ID START TEXT
// With --finals-text only the final results' texts are printed, one per line (for scoring
// against a reference). Any failure is its sentence on standard error and status 1.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "audio/inference_chunk_stream.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "common/tool_main.hpp"
#include "common/wav_chunks.hpp"
#include "transcription/live_transcript.hpp"
#include "transcription/pocketsphinx_recognizer.hpp"

namespace {

using namespace rizi;

constexpr const char* kUsage = "usage: rizi-transcribe FILE.wav [--model DIR] [--finals-text]\n";

struct Options {
    std::filesystem::path file;
    std::filesystem::path model = transcription::kDefaultSpeechModelDirectory;
    bool finalsText = false;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--model" && i + 1 < argc) {
            options.model = argv[++i];
        } else if (argument == "--finals-text") {
            options.finalsText = true;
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
    std::cerr << "rizi-transcribe: " << message << "\n";
    return 1;
}

// Every line the tool prints about a result comes from here.
void printResult(const transcription::SessionSpeechResult& result, const Options& options) {
    if (options.finalsText) {
        if (result.isFinal && !result.text.empty()) std::cout << result.text << "\n";
        return;
    }
    std::cout << (result.isFinal ? "final " : "volatile ") << tools::secondsText(result.start) << "-"
              << tools::secondsText(result.end) << " " << result.text;
    for (std::size_t index = 0; index < result.words.size(); ++index) {
        const auto& word = result.words[index];
        std::cout << (index == 0 ? " | " : "; ") << word.text << " " << tools::secondsText(word.start) << "-"
                  << tools::secondsText(word.end);
    }
    std::cout << "\n";
}

void printLines(const transcription::LiveTranscript& transcript) {
    for (const auto& line : transcript.items()) {
        std::cout << "line " << line.id.toString() << " " << tools::secondsText(line.timestamp) << " " << line.text
                  << "\n";
    }
}

struct Outcome {
    std::optional<std::string> failure;
    transcription::LiveTranscript transcript;
};

Task<void> transcribe(transcription::SessionSpeechRecognizing& recognizer, audio::ChunkStreamPtr stream,
                      const Options& options, Outcome& outcome) {
    if (auto prepared = co_await recognizer.prepare(); !prepared) {
        outcome.failure = prepared.error().description();
        co_return;
    }
    const Date started = SystemClock().now();
    const transcription::LiveTranscript::WallClock wallClock = [started](double seconds) {
        return started.addingSeconds(seconds);
    };
    auto print = [&options, &outcome, &wallClock](transcription::SessionSpeechResult result) {
        printResult(result, options);
        (void)outcome.transcript.applyResult(result, wallClock);
    };
    auto ran = co_await recognizer.transcribe(std::move(stream), {}, print);
    if (!ran) outcome.failure = ran.error().description();
    co_await recognizer.stop();
}

int run(const Options& options) {
    SystemClock clock;
    auto chunks = tools::wavChunks(options.file, clock);
    if (!chunks) return failWith(chunks.error());
    // The whole file goes into the stream at once: the channel holds every chunk, so none is dropped.
    auto stream = audio::ChunkStream::create(chunks->size() + 1);
    for (auto& chunk : *chunks) {
        if (stream->send(std::move(chunk)) != SendResult::enqueued) return failWith("the chunk stream refused a chunk");
    }
    stream->finish();

    ManualExecutor main;
    transcription::PocketsphinxRecognizer recognizer(options.model);
    Outcome outcome;
    auto task = spawn(main, transcribe(recognizer, stream, options, outcome));
    const auto bound = std::chrono::hours(24);
    if (!main.runUntil([&] { return task.isDone(); }, bound)) return failWith("the recognizer did not finish");
    if (auto failure = task.failure()) std::rethrow_exception(failure);
    if (outcome.failure) return failWith(*outcome.failure);
    if (!options.finalsText) printLines(outcome.transcript);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return rizi::tools::runToolWithOptions(argc, argv, "rizi-transcribe", kUsage, parse,
                                           [](const auto& options) { return run(options); });
}
