/*
 * Plays a synthesized two-voice dialogue to the recognizer and holds its results against the turn
 * times written by the script that made the audio. The dialogue is built once and shared; a test
 * cuts its opening seconds into chunks, queues them, ends the stream and drives a manual executor
 * until the run is done. Callbacks gather results and a sample count in the fixture, where the
 * checks read them. A run needs prepare() first, and it ends only when its stream is finished or
 * it is cancelled.
 */
#include "transcription/pocketsphinx_recognizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "audio/capture_errors.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"
#include "ui_kit/wav_reader.hpp"

namespace rizi::transcription {
namespace {

using audio::AudioChunk;
using audio::ChunkStreamPtr;
using Outcome = Result<void, SpeechRecognitionError>;

// 5,120 samples at 16,000 per second make each full chunk 0.32 s long.
constexpr std::size_t kChunk = 5'120;
constexpr double kRate = 16'000.0;
// How far a word's time may lie outside its speaker's true turn.
constexpr double kTurnSlack = 0.3;

struct Turn {
    int speaker = 0;
    double start = 0;
    double end = 0;
};

// Dialogue 0 spoken by flite: the therapist's voice asks, the client's answers.
struct Dialogue {
    std::vector<float> samples;
    std::vector<Turn> turns;
};

const Dialogue& spokenDialogue() {
    // A function-local static runs the script once per process, so later calls reuse the audio and
    // pointers or spans into it stay valid. The lambda returns a value, which rules out ASSERT
    // macros; EXPECT records a failure and carries on.
    static const Dialogue dialogue = [] {
        const testing::TempDir folder;
        const auto prefix = (folder / "dialogue").string();
        const auto made = testing::runShell("python3 " + testing::shellQuoted(RIZI_MAKE_DIALOGUE) + " " +
                                            testing::shellQuoted(prefix) + " --dialogue 0");
        EXPECT_EQ(made.exitCode, 0);
        Dialogue spoken;
        auto clip = ui_kit::readWav(prefix + ".wav");
        EXPECT_TRUE(clip);
        if (clip) spoken.samples = std::move(clip->samples);
        std::ifstream turns(prefix + ".turns.json");
        for (const auto& turn : nlohmann::json::parse(turns)) {
            spoken.turns.push_back(
                {turn.at("speaker").get<int>(), turn.at("start").get<double>(), turn.at("end").get<double>()});
        }
        return spoken;
    }();
    return dialogue;
}

std::span<const float> firstSeconds(double seconds) {
    const auto& samples = spokenDialogue().samples;
    // A view into the shared dialogue, not a copy. Asking for more than exists gives the whole
    // recording; 2.0 s gives 32,000 samples.
    return std::span(samples).first(std::min(samples.size(), static_cast<std::size_t>(seconds * kRate)));
}

// The samples as a recording's chunks, all sent at once. Positions start far from 0 and jump
// between chunks: the recognizer's timeline must not follow them.
ChunkStreamPtr chunkStream(std::span<const float> samples) {
    // The division rounds down, so + 2 covers a short last chunk and leaves a slot over: 56,000
    // samples make 11 chunks in a stream of 12. With too few slots the sends below could not all
    // be enqueued, as nothing reads the stream yet. The stream is returned open; the caller
    // decides whether and how to finish it.
    auto stream = audio::ChunkStream::create(samples.size() / kChunk + 2);
    double position = 100;
    for (std::size_t first = 0; first < samples.size(); first += kChunk) {
        const auto piece = samples.subspan(first, std::min(kChunk, samples.size() - first));
        // The position marks the end of the piece, plus a 7 s jump: the first full chunk is sent
        // with 107.32, the second with 114.64.
        position += static_cast<double>(piece.size()) / kRate + 7;
        EXPECT_EQ(stream->send({.samples = {piece.begin(), piece.end()}, .filePosition = position}),
                  SendResult::enqueued);
    }
    return stream;
}

const Turn* turnAround(double start, double end) {
    for (const auto& turn : spokenDialogue().turns) {
        // The whole word must fit one turn widened on both sides: a turn from 1.0 to 3.0 accepts a
        // word from 0.75 to 3.2. The first turn that fits wins, and null means that none does.
        if (start >= turn.start - kTurnSlack && end <= turn.end + kTurnSlack) return &turn;
    }
    return nullptr;
}

class PocketsphinxRecognizerTest : public ::testing::Test {
protected:
    template <class T>
    T await(Task<T> task) {
        // The task advances while runUntil drives the executor, so the test blocks here until it
        // finishes or five minutes pass.
        auto handle = spawn(main, std::move(task));
        EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }, std::chrono::minutes(5)));
        if constexpr (!std::is_void_v<T>) return handle.value();
    }

    Outcome transcribe(ChunkStreamPtr stream) {
        auto onAudio = [this](const AudioChunk& chunk) { heardSamples += chunk.samples.size(); };
        // Results pile up across runs. A test that transcribes twice must clear them in between.
        auto onResult = [this](SessionSpeechResult result) { results.push_back(std::move(result)); };
        return await(recognizer.transcribe(std::move(stream), onAudio, onResult));
    }

    std::vector<SessionSpeechResult> finals() const {
        std::vector<SessionSpeechResult> found;
        std::ranges::copy_if(results, std::back_inserter(found), &SessionSpeechResult::isFinal);
        return found;
    }

    // Declared first, so it is destroyed after the recognizer.
    ManualExecutor main;
    PocketsphinxRecognizer recognizer;
    std::atomic<std::size_t> heardSamples = 0;
    std::vector<SessionSpeechResult> results;
};

TEST_F(PocketsphinxRecognizerTest, ReportsEachUtteranceVolatileThenFinalWithWordsInsideTheTrueTurns) {
    ASSERT_TRUE(await(recognizer.prepare()));
    const auto audio = firstSeconds(18.0);  // four turns, the last one cut short
    auto stream = chunkStream(audio);
    stream->finish();
    ASSERT_TRUE(transcribe(stream));

    EXPECT_EQ(heardSamples, audio.size());
    const auto spoken = finals();
    ASSERT_GE(spoken.size(), 2U);
    std::string allText;
    double previousEnd = 0;
    for (const auto& result : results) {
        if (!result.isFinal) {
            // Audio fed so far: whole chunks on a timeline that ignores the chunks' positions.
            const double chunks = result.end * kRate / kChunk;
            EXPECT_NEAR(chunks, std::round(chunks), 1e-9);
            EXPECT_LT(result.start, result.end);
            continue;
        }
        ASSERT_FALSE(result.words.empty()) << result.text;
        EXPECT_EQ(result.start, result.words.front().start);
        EXPECT_EQ(result.end, result.words.back().end);
        // Finals may leave gaps between them but must not overlap or go back in time.
        EXPECT_GE(result.start, previousEnd);
        previousEnd = result.end;
        std::string joined;
        for (const auto& word : result.words) {
            joined += (joined.empty() ? "" : " ") + word.text;
            // PocketSphinx writes fillers as <sil> or [NOISE] and alternate pronunciations as
            // word(2); none of that markup may reach the text.
            EXPECT_EQ(word.text.find_first_of("()<>[]"), std::string::npos) << word.text;
            EXPECT_LT(word.start, word.end);
            EXPECT_NE(turnAround(word.start, word.end), nullptr)
                << word.text << " at " << word.start << "-" << word.end << " lies in no speaker's turn";
        }
        EXPECT_EQ(result.text, joined);
        // The trailing space lets a phrase match even when a pause splits it over two final
        // results.
        allText += result.text + " ";
    }
    // Each final result follows volatile ones over the same utterance.
    for (std::size_t index = 0; index < results.size(); ++index) {
        if (results[index].isFinal) {
            // This fails for a final that comes first and for two finals in a row.
            EXPECT_TRUE(index > 0 && !results[index - 1].isFinal);
        }
    }
    EXPECT_NE(allText.find("sleeping since we last met"), std::string::npos) << allText;
    EXPECT_NE(allText.find("three in the morning"), std::string::npos) << allText;
}

TEST_F(PocketsphinxRecognizerTest, AStreamThatFailsStillDeliversTheAudioBeforeTheFailure) {
    ASSERT_TRUE(await(recognizer.prepare()));
    auto stream = chunkStream(firstSeconds(3.5));  // the first question
    const audio::CaptureError failure = audio::AudioDomainError::captureStoppedReceivingSamples();
    // The error is queued behind the chunks, so the recognizer meets it after the audio.
    stream->finish(failure);

    const auto outcome = transcribe(stream);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), SpeechRecognitionError::stream(failure.description()));
    // The run ends in an error, yet the utterance still open at that moment must have been closed
    // and reported as final.
    ASSERT_FALSE(finals().empty());
    EXPECT_NE(finals().back().text.find("sleeping"), std::string::npos) << finals().back().text;
}

TEST_F(PocketsphinxRecognizerTest, AStreamWithoutChunksEndsWithoutResults) {
    ASSERT_TRUE(await(recognizer.prepare()));
    auto stream = audio::ChunkStream::create(1);
    stream->finish();
    EXPECT_TRUE(transcribe(stream));
    EXPECT_TRUE(results.empty());
}

TEST_F(PocketsphinxRecognizerTest, ACancelledRunStopsAndTheNextRunStartsItsTimelineAtZero) {
    ASSERT_TRUE(await(recognizer.prepare()));
    const auto opening = firstSeconds(2.0);  // mid-question: the decoder is inside an utterance
    auto stream = chunkStream(opening);
    auto onResult = [this](SessionSpeechResult result) { results.push_back(std::move(result)); };
    // Spawned directly because transcribe() would wait for the end, and this stream is never
    // finished. The empty braces pass no audio callback.
    auto running = spawn(main, recognizer.transcribe(stream, {}, onResult));
    // Both conditions matter: all the chunks have been taken, and a result shows that decoding has
    // begun.
    ASSERT_TRUE(main.runUntil([&] { return stream->bufferedCount() == 0 && !results.empty(); }));
    running.cancel();
    ASSERT_TRUE(main.runUntil([&] { return running.isDone(); }));
    EXPECT_TRUE(running.wasCancelled());

    results.clear();
    auto again = chunkStream(firstSeconds(3.5));
    again->finish();
    ASSERT_TRUE(transcribe(again));
    const auto found = finals();
    ASSERT_FALSE(found.empty());
    const auto& firstWord = found.front().words.front();
    // A timeline carried over from the cancelled run would put this word up to 2 s late, far
    // outside the 0.3 s slack.
    EXPECT_NEAR(firstWord.start, spokenDialogue().turns.front().start, kTurnSlack);
}

TEST_F(PocketsphinxRecognizerTest, RefusesWorkItCannotDo) {
    auto endedStream = [] {
        auto stream = audio::ChunkStream::create(1);
        stream->finish();
        return stream;
    };
    // The stream has already ended, so a run that was wrongly accepted would finish instead of
    // waiting for audio.
    EXPECT_EQ(transcribe(endedStream()).error(), SpeechRecognitionError::notPrepared());

    ASSERT_TRUE(await(recognizer.prepare()));
    auto empty = audio::ChunkStream::create(2);
    ASSERT_EQ(empty->send({.samples = {}, .filePosition = 0}), SendResult::enqueued);
    empty->finish();
    EXPECT_EQ(transcribe(empty).error(), SpeechRecognitionError::invalidFormat());
    EXPECT_EQ(heardSamples, 0U);

    // Stopping undoes prepare(), so the same recognizer refuses work again.
    await(recognizer.stop());
    EXPECT_EQ(transcribe(endedStream()).error(), SpeechRecognitionError::notPrepared());

    const testing::TempDir folder;
    // Construction accepts a missing folder; the error comes from prepare().
    PocketsphinxRecognizer withoutModel(folder / "missing");
    EXPECT_EQ(await(withoutModel.prepare()).error(), SpeechRecognitionError::missingAssets());
}

TEST(SpeechRecognitionErrorTest, DescribesEachFailure) {
    EXPECT_EQ(SpeechRecognitionError::notPrepared().description(), kTranscriptionNotReadyText);
    // Stream and engine errors pass their text on unchanged, while the unprepared state has a
    // fixed text.
    EXPECT_EQ(SpeechRecognitionError::stream("The capture stopped.").description(), "The capture stopped.");
    EXPECT_EQ(SpeechRecognitionError::engine("The decoder failed.").description(), "The decoder failed.");
}

}  // namespace
}  // namespace rizi::transcription
