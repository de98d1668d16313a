#pragma once

// Who spoke when: the run's audio kept in order for speaker identification, laid out as one
// sample array from the start of the chunk stream, and the diarizer that hands that array to the
// speaker separation library and checks the turns it answers with.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/inference_chunks.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "transcription/diarization_turn.hpp"

namespace rizi::transcription {

class LocalDiarizationError final {
public:
    enum class Kind { nativeFailure, missingModels, invalidAudio, invalidOutput, decoding };

    static LocalDiarizationError nativeFailure(std::int32_t status) { return {Kind::nativeFailure, status, {}}; }
    static LocalDiarizationError missingModels() { return {Kind::missingModels, 0, {}}; }
    static LocalDiarizationError invalidAudio() { return {Kind::invalidAudio, 0, {}}; }
    static LocalDiarizationError invalidOutput() { return {Kind::invalidOutput, 0, {}}; }
    // The library's answer was not a turns document; `description` says where.
    static LocalDiarizationError decoding(std::string description) {
        return {Kind::decoding, 0, std::move(description)};
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::int32_t status() const { return status_; }  // nativeFailure only
    [[nodiscard]] std::string description() const;
    friend bool operator==(const LocalDiarizationError&, const LocalDiarizationError&) = default;

private:
    LocalDiarizationError(Kind kind, std::int32_t status, std::string detail)
        : kind_(kind), status_(status), detail_(std::move(detail)) {}
    Kind kind_;
    std::int32_t status_;
    std::string detail_;
};

class SpeakerDiarizing {
public:
    virtual ~SpeakerDiarizing() = default;
    // The turns of 16 kHz mono samples (sample 0 = the start of the chunk stream), sorted by
    // start. No samples: no turns. Cancellation is checked before and after the library call.
    [[nodiscard]] virtual Task<Result<std::vector<DiarizationTurn>, LocalDiarizationError>> diarize(
        std::vector<float> samples) = 0;
};

// Calls the speaker separation library with the model folder, one call at a time on its own
// queue (the call blocks that queue until the library answers).
class TessaphonDiarizer final : public SpeakerDiarizing {
public:
    // `modelDirectory` absent: every diarization with samples fails with `missingModels`.
    explicit TessaphonDiarizer(std::optional<std::filesystem::path> modelDirectory);
    ~TessaphonDiarizer() override;
    [[nodiscard]] Task<Result<std::vector<DiarizationTurn>, LocalDiarizationError>> diarize(
        std::vector<float> samples) override;

    // The turns of the library's answer for `sampleCount` samples: checked, cut at the end of the
    // audio, sorted by start (equal starts keep the library's order).
    [[nodiscard]] static Result<std::vector<DiarizationTurn>, LocalDiarizationError> turnsFromOutput(
        std::string_view document, std::int64_t sampleCount);

private:
    std::optional<std::filesystem::path> modelDirectory_;
    std::unique_ptr<SerialQueue> queue_;
};

// The program's own model folder: "Models/tessaphon" among its installed resources, found from
// the executable's folder; absent when it is not there.
[[nodiscard]] std::optional<std::filesystem::path> bundledDiarizationModels();

// Progress of the run's audio: the position (seconds) of the last accepted chunk, how late the
// newest chunk arrived (seconds from its capture to its arrival) and how many chunks are kept.
struct SpeakerAudioProgress {
    double audioEnd = 0;
    double backlog = 0;
    std::int64_t retainedChunks = 0;
};

// Chunks are shared, never copied, between the buffer, its snapshots and the layout: a session's
// hour of audio is 230 MB.
using SharedAudioChunk = std::shared_ptr<const audio::AudioChunk>;

// Every chunk of one transcription run, kept in memory in order. A chunk that starts before the
// end of the previous one fails the buffer for the rest of the run: its audio is released and
// every snapshot reports `invalidAudio`. Safe to use from any thread.
class SessionSpeakerAudio final {
public:
    explicit SessionSpeakerAudio(Clock& clock) : clock_(clock) {}
    // Records one chunk; the backlog in seconds.
    double append(const audio::AudioChunk& chunk);
    [[nodiscard]] SpeakerAudioProgress progress() const;
    struct Snapshot {
        std::vector<SharedAudioChunk> chunks;
        double audioEnd = 0;
    };
    [[nodiscard]] Result<Snapshot, LocalDiarizationError> snapshot() const;

private:
    Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<SharedAudioChunk> chunks_;
    double end_ = 0;
    double backlog_ = 0;
    std::optional<LocalDiarizationError> failure_;
};

// The chunks laid out as one array of samples from the start of the chunk stream, gaps filled
// with silence; `invalidAudio` when a chunk overlaps earlier audio.
[[nodiscard]] Result<std::vector<float>, LocalDiarizationError> speakerSamples(
    std::span<const SharedAudioChunk> chunks);

}  // namespace rizi::transcription
