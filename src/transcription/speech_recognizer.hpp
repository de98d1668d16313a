#pragma once

// The recognizer interface the transcription service runs a session's audio through: prepare
// once, transcribe one recording's chunk stream, stop. Results carry times in seconds on the
// run's own gap-free timeline: the audio fed to the recognizer counted from its first sample,
// so that a chunk of n samples whose stream position is p covers p - n/16000 to p.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/inference_chunk_stream.hpp"
#include "audio/inference_chunks.hpp"
#include "base/result.hpp"
#include "base/task.hpp"

namespace rizi::transcription {

// One recognizer result. A volatile result (isFinal false) is replaced by later results over the
// same audio; a final one is not.
struct SessionSpeechResult {
    struct Word {
        std::string text;  // trimmed, never empty
        double start = 0;  // seconds on the run's timeline, finite, end after start
        double end = 0;
        friend bool operator==(const Word&, const Word&) = default;
    };
    std::string text;  // the whole result's text, untrimmed
    double start = 0;
    double end = 0;
    bool isFinal = false;
    std::vector<Word> words;
    friend bool operator==(const SessionSpeechResult&, const SessionSpeechResult&) = default;
};

// Why recognition could not prepare or run. The recognizer's own failures have fixed sentences;
// an engine failure and the end of the chunk stream with an error carry theirs.
class SpeechRecognitionError final {
public:
    enum class Kind { unavailable, unsupportedLocale, missingAssets, invalidFormat, notPrepared, engine, stream };

    static SpeechRecognitionError unavailable() { return {Kind::unavailable, {}}; }
    static SpeechRecognitionError unsupportedLocale() { return {Kind::unsupportedLocale, {}}; }
    static SpeechRecognitionError missingAssets() { return {Kind::missingAssets, {}}; }
    static SpeechRecognitionError invalidFormat() { return {Kind::invalidFormat, {}}; }
    static SpeechRecognitionError notPrepared() { return {Kind::notPrepared, {}}; }
    // `description` is the engine's own account of the failure.
    static SpeechRecognitionError engine(std::string description) { return {Kind::engine, std::move(description)}; }
    // The chunk stream ended with an error (its description) after its audio was recognised.
    static SpeechRecognitionError stream(std::string description) { return {Kind::stream, std::move(description)}; }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::string description() const;
    friend bool operator==(const SpeechRecognitionError&, const SpeechRecognitionError&) = default;

private:
    SpeechRecognitionError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

inline constexpr std::string_view kTranscriptionNotReadyText =
    "On-device transcription is not ready. Try starting the session again.";

class SessionSpeechRecognizing {
public:
    // Called with every chunk, in stream order, before it is recognised (the service keeps the
    // audio for speaker identification). Runs on the recognizer's own queue.
    using AudioHandler = std::function<void(const audio::AudioChunk&)>;
    // Called with each result, one at a time, in order, on the executor of the task that awaits
    // `transcribe`; the next result waits until it returns.
    using ResultHandler = std::function<void(SessionSpeechResult)>;

    virtual ~SessionSpeechRecognizing() = default;

    // Loads the model. Afterwards the recognizer is prepared until `stop`.
    [[nodiscard]] virtual Task<Result<void, SpeechRecognitionError>> prepare() = 0;
    // Recognises one recording: returns when the stream has ended and every result is delivered.
    // An error that ends the stream is reported after the audio before it was recognised.
    [[nodiscard]] virtual Task<Result<void, SpeechRecognitionError>> transcribe(audio::ChunkStreamPtr stream,
                                                                                AudioHandler onAudio,
                                                                                ResultHandler onResult) = 0;
    // Releases the model; the recognizer must be prepared again before further use.
    [[nodiscard]] virtual Task<void> stop() = 0;
    // Stored with a session as the engine that transcribed it.
    [[nodiscard]] virtual std::string engineRawValue() const = 0;
};

using RecognizerFactory = std::function<std::unique_ptr<SessionSpeechRecognizing>()>;

}  // namespace rizi::transcription
