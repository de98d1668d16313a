/*
 * Samples are appended to a stream that cuts them into chunks of 5'120, and a coroutine reads
 * those chunks back until the stream ends. Each test then checks what came out: chunk sizes,
 * positions, timestamps, and whether the end was normal or an error. Reading runs on a manual
 * executor, so nothing moves until the test runs it idle. That lets a test choose between a reader
 * that starts after the end, one that falls behind, and one that keeps up.
 */
#include "audio/inference_chunk_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/task_handle.hpp"

namespace rizi::audio {
namespace {

struct StreamRead {
    std::vector<AudioChunk> chunks;
    std::optional<CaptureError> error;
    bool endedNormally = false;
};

// Three results come out of next(): an error, an empty optional for the normal end, or a chunk.
// Both ends stop the loop, so at most one of error and endedNormally is set. The task writes
// through a reference, so the StreamRead must outlive it.
Task<void> readAll(ChunkStreamPtr stream, StreamRead& out) {
    for (;;) {
        auto next = co_await stream->next();
        if (!next) {
            out.error = next.error();
            co_return;
        }
        if (!next.value()) {
            out.endedNormally = true;
            co_return;
        }
        out.chunks.push_back(std::move(*next.value()));
    }
}

class InferenceChunkStreamTest : public ::testing::Test {
protected:
    // Call this once the stream has ended. On an open stream the executor goes idle with the
    // reader still waiting, and the result shows neither an error nor a normal end.
    StreamRead readToEnd() {
        StreamRead out;
        auto reader = spawn(main, readAll(stream.stream(), out));
        main.runUntilIdle();
        return out;
    }

    FakeClock clock;
    ManualExecutor main;
    int dropped = 0;
    // Declared last because it is built from the clock and the executor and its callback touches
    // the drop count: members are constructed in order and destroyed in reverse.
    InferenceChunkStream stream{clock, main, [this] { ++dropped; }};
};

enum class Ending { normal, captureError, failedStart };

TEST_F(InferenceChunkStreamTest, EachEndingYieldsItsRemainderOrNotAndEndsOnce) {
    struct Case {
        const char* name;
        std::vector<std::size_t> appends;
        Ending ending;
        std::vector<std::size_t> sizes;
        // Seconds of audio at 16 kHz, counted to the chunk's last sample: 5'120 / 16'000 = 0.32,
        // and a remainder of 880 brings 6'000 / 16'000 = 0.375.
        std::vector<double> positions;  // at each chunk's end
    };
    const std::vector<Case> cases = {
        {"a short recording is one short chunk", {3'000}, Ending::normal, {3'000}, {0.1875}},
        {"whole chunks leave no remainder", {10'240}, Ending::normal, {5'120, 5'120}, {0.32, 0.64}},
        {"appends of a thousand samples",
         {1'000, 1'000, 1'000, 1'000, 1'000, 1'000},
         Ending::normal,
         {5'120, 880},
         {0.32, 0.375}},
        {"a capture error comes after the remainder", {6'000}, Ending::captureError, {5'120, 880}, {0.32, 0.375}},
        {"a failed start yields nothing more", {3'000}, Ending::failedStart, {}, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ManualExecutor caseMain;
        InferenceChunkStream caseStream(clock, caseMain, [] {});
        for (const std::size_t length : testCase.appends) caseStream.append(std::vector<float>(length, 0.1F));
        // Built for a normal ending too, where it goes unused. The two failing endings differ in
        // kind, so the comparison below also shows that the error arrives unaltered.
        const CaptureError failure = testCase.ending == Ending::captureError
                                         ? CaptureError(AudioDomainError::microphoneDisconnected())
                                         : CaptureError(CaptureAccessIssue::microphone);
        switch (testCase.ending) {
            case Ending::normal:
                caseStream.finish();
                break;
            case Ending::captureError:
                caseStream.finish(failure);
                break;
            case Ending::failedStart:
                caseStream.abort(failure);
                break;
        }
        // It carries an error that no case expects, so a second end that did take effect would
        // show up in the result.
        caseStream.finish(AudioDomainError::audioOutputChanged());  // a second end changes nothing

        StreamRead out;
        // The reader starts only after the end, so whatever it receives had been waiting in the
        // stream.
        auto reader = spawn(caseMain, readAll(caseStream.stream(), out));
        caseMain.runUntilIdle();
        std::vector<std::size_t> sizes;
        std::vector<double> positions;
        for (const auto& chunk : out.chunks) {
            sizes.push_back(chunk.samples.size());
            positions.push_back(chunk.filePosition);
        }
        EXPECT_EQ(sizes, testCase.sizes);
        ASSERT_EQ(positions.size(), testCase.positions.size());
        for (std::size_t index = 0; index < positions.size(); ++index) {
            EXPECT_DOUBLE_EQ(positions[index], testCase.positions[index]);
        }
        EXPECT_EQ(out.endedNormally, testCase.ending == Ending::normal);
        if (testCase.ending == Ending::normal) {
            EXPECT_FALSE(out.error.has_value());
        } else {
            EXPECT_EQ(out.error, failure);
        }
    }
}

TEST_F(InferenceChunkStreamTest, ChunksAreStampedWhenMadeAndEvenedOutWhilePositionsCountOnlyAudio) {
    // Taken before the clock moves. The second chunk is made 90 seconds later and nothing advances
    // the clock after that, so clock.now() still equals its stamp below.
    const Date first = clock.now();
    stream.append(std::vector<float>(5'120, 1.5F));
    clock.advance(seconds(90));  // a pause: no samples arrive
    stream.append(std::vector<float>(5'120, 1.5F));
    stream.finish();

    const auto out = readToEnd();
    ASSERT_EQ(out.chunks.size(), 2U);
    EXPECT_EQ(out.chunks[0].timestamp, first);
    EXPECT_EQ(out.chunks[1].timestamp, clock.now());
    // 10'240 samples are 0.64 s of audio; the 90 seconds without samples add nothing.
    EXPECT_DOUBLE_EQ(out.chunks[1].filePosition, 0.64);
    for (const auto& chunk : out.chunks) {
        // The input of 1.5 is above full scale, so a chunk passed through unchanged would fail
        // here.
        EXPECT_LE(*std::max_element(chunk.samples.begin(), chunk.samples.end()), 0.98F);
    }
}

TEST_F(InferenceChunkStreamTest, AReaderThatFallsBehindGetsWhatWaitedThenTheOverloadAndOneDrop) {
    const std::vector<float> chunk(5'120, 0.1F);
    // Each append fills exactly one chunk and nobody reads, so 188 chunks wait and the 189th is
    // one too many. It ends the stream by itself, before any call to finish.
    for (int index = 0; index < 189; ++index) stream.append(chunk);
    EXPECT_TRUE(stream.stream()->isFinished());
    for (int index = 0; index < 50; ++index) stream.append(chunk);  // the capture goes on for a while
    stream.finish();
    // Neither finish replaces the overload as the error the reader gets.
    stream.finish(AudioDomainError::microphoneDisconnected());

    const auto out = readToEnd();
    ASSERT_EQ(out.chunks.size(), InferenceChunkStream::kCapacity);
    // The last chunk kept is the 188th, ending at 60.16 s; the one that overflowed is not
    // delivered.
    EXPECT_DOUBLE_EQ(out.chunks.back().filePosition, 188 * 0.32);
    ASSERT_TRUE(out.error.has_value());
    EXPECT_TRUE(out.error->is(AudioCaptureError::Kind::transcriptionOverloaded));
    EXPECT_EQ(dropped, 1);
}

TEST_F(InferenceChunkStreamTest, AReaderThatKeepsUpNeverOverloads) {
    StreamRead out;
    auto reader = spawn(main, readAll(stream.stream(), out));
    const std::vector<float> chunk(5'120, 0.1F);
    for (int index = 0; index < 400; ++index) {
        stream.append(chunk);
        // Running the reader after each append empties the queue before the next chunk. That is
        // why 400 chunks, more than twice the capacity, pass without a drop.
        main.runUntilIdle();
    }
    stream.finish();
    main.runUntilIdle();
    EXPECT_EQ(out.chunks.size(), 400U);
    EXPECT_TRUE(out.endedNormally);
    EXPECT_EQ(dropped, 0);
}

}  // namespace
}  // namespace rizi::audio
