#pragma once

// One recording's chunk stream, seen from the producing side: samples go in as the capture
// delivers them, whole chunks come out stamped (position at their end, time made) and evened
// out for recognition, into a channel that transcription reads.
//
// The channel keeps the oldest 188 unread chunks (60.16 s of audio). A chunk refused because
// that many wait ends the stream with `transcriptionOverloaded`: the reader still gets the 188
// first, and `onDropped` runs once on the main executor. The stream ends exactly once: normally
// (the recording stopped) or with the capture's error, each after the remainder as a last,
// shorter chunk; with overload or a failed start, without one. Anything sent after the end is
// dropped without work.
//
// A new recording makes a new stream, so every recording starts with nothing pending, gain 1
// and position 0. Everything but `abort` and `stream` belongs to one serial queue (the
// recording's processing queue), whose order puts the remainder after every whole chunk.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "audio/capture_errors.hpp"
#include "audio/inference_chunks.hpp"
#include "base/channel.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"

namespace rizi::audio {

using ChunkStream = Channel<AudioChunk, CaptureError>;
using ChunkStreamPtr = std::shared_ptr<ChunkStream>;

class InferenceChunkStream final {
public:
    static constexpr std::size_t kCapacity = 188;
    static constexpr double kSampleRate = 16'000.0;

    // `onDropped` is posted to `mainExecutor` when the full stream refuses a chunk; whatever it
    // touches must still be there then. A `capacity` other than 188 exists for tests, which
    // reach the overload in seconds with it.
    InferenceChunkStream(Clock& clock, Executor& mainExecutor, std::function<void()> onDropped,
                         std::size_t capacity = kCapacity);
    InferenceChunkStream(const InferenceChunkStream&) = delete;
    InferenceChunkStream& operator=(const InferenceChunkStream&) = delete;

    // The reading end, handed to transcription.
    [[nodiscard]] const ChunkStreamPtr& stream() const { return channel_; }

    // Cuts the samples (16 kHz mono) into chunks and yields every whole one.
    void append(std::span<const float> samples);
    // The remainder as a last chunk, then the normal end.
    void finish();
    // The remainder as a last chunk, then `error` (the capture failed while recording).
    void finish(CaptureError error);
    // Ends with `error` at once, nothing more yielded (the capture failed to start). Any thread.
    void abort(CaptureError error);

    // Samples yielded so far; the next chunk's position counts from here.
    [[nodiscard]] std::int64_t totalFramesSentToStream() const { return totalFramesSentToStream_; }

private:
    void yieldChunk(std::vector<float> samples);
    void yieldRemainder();

    Clock& clock_;
    Executor& mainExecutor_;
    std::function<void()> onDropped_;
    ChunkStreamPtr channel_;
    AudioInferenceChunker chunker_;
    TranscriptionAudioEnhancer enhancer_;
    std::int64_t totalFramesSentToStream_ = 0;
};

}  // namespace rizi::audio
