/*
 * Moves samples from the capture to the reader: the chunker cuts them, and `yieldChunk` counts,
 * enhances, stamps and sends each piece. The channel's finished flag is the shared sign that the
 * recording is over, checked before work is done. Both `finish` calls flush the chunker first,
 * while `abort` goes straight to the channel.
 */
#include "audio/inference_chunk_stream.hpp"

#include <limits>
#include <utility>

#include "base/contracts.hpp"
#include "base/log.hpp"

namespace rizi::audio {
namespace {

constexpr std::string_view kChunkStreamLogCategory = "AudioCapture";
// The first chunks of a recording are logged, to show that audio flows.
constexpr std::int64_t kLoggedChunkSamples = 3 * static_cast<std::int64_t>(AudioInferenceChunker::kChunkSampleCount);

}  // namespace

InferenceChunkStream::InferenceChunkStream(Clock& clock, Executor& mainExecutor, std::function<void()> onDropped,
                                           std::size_t capacity)
    : clock_(clock),
      mainExecutor_(mainExecutor),
      onDropped_(std::move(onDropped)),
      channel_(ChunkStream::create(capacity)) {}

void InferenceChunkStream::append(std::span<const float> samples) {
    if (samples.empty() || channel_->isFinished()) return;
    for (auto& chunk : chunker_.append(samples)) yieldChunk(std::move(chunk));
}

void InferenceChunkStream::finish() {
    yieldRemainder();
    channel_->finish();
}

void InferenceChunkStream::finish(CaptureError error) {
    yieldRemainder();
    // The remainder may itself have been refused, in which case the channel has already ended with
    // the overload.
    channel_->finish(std::move(error));
}

void InferenceChunkStream::abort(CaptureError error) {
    channel_->finish(std::move(error));
}

void InferenceChunkStream::yieldRemainder() {
    if (auto rest = chunker_.flush()) yieldChunk(std::move(*rest));
}

void InferenceChunkStream::yieldChunk(std::vector<float> samples) {
    // After the end nobody reads: later chunks are discarded, uncounted and unenhanced.
    if (channel_->isFinished()) return;
    const auto count = static_cast<std::int64_t>(samples.size());
    // Subtracting from the maximum tests for overflow without causing it.
    RIZI_EXPECTS(totalFramesSentToStream_ <= std::numeric_limits<std::int64_t>::max() - count);
    // Added before the position is computed, so the stamp marks the chunk's end: 16,000 samples in
    // all give 1.0 s. A refused chunk is counted too.
    totalFramesSentToStream_ += count;
    AudioChunk chunk{
        .samples = enhancer_.process(samples),
        .filePosition = static_cast<double>(totalFramesSentToStream_) / kSampleRate,
        .timestamp = clock_.now(),
    };
    if (totalFramesSentToStream_ <= kLoggedChunkSamples) {
        log::info(kChunkStreamLogCategory, "🔊 Yielding audio chunk",
                  {log::field("samples", count), log::field("position", chunk.filePosition)});
    }
    if (channel_->send(std::move(chunk)) != SendResult::dropped) return;
    // Finishing here makes the remaining chunks of the same `append` return early, so they post no
    // second callback.
    channel_->finish(AudioCaptureError::transcriptionOverloaded());
    // The task holds its own copy of the callback and does not need this object to exist when it
    // runs.
    mainExecutor_.post([onDropped = onDropped_] {
        if (onDropped) onDropped();
    });
}

}  // namespace rizi::audio
