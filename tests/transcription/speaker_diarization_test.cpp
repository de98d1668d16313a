/*
 * Checks speaker diarization from the incoming audio to the stored turn. Chunks collect in a
 * session buffer, are laid out as one run of samples and go to the diarizer, whose library answers
 * with JSON that is checked and turned into sorted turns. Each stage is tested alone with small
 * inputs, and one test sends two synthetic voices through the real models. A chunk's file position
 * is the time of its end, and the buffer and layout tests derive every start from it.
 */
#include "transcription/speaker_diarization.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "base/task_handle.hpp"
#include "support/temp_dir.hpp"

namespace rizi::transcription {
namespace {

constexpr std::size_t kSpeakerChunkSamples = 5'120;
constexpr double kSpeakerRate = 16'000;

// A vowel-like voice: a pulse train at `pitch` through three formant resonators whose
// frequencies grow with `tract` (a shorter vocal tract sounds higher).
struct SyntheticVoice {
    // Pulses per second: 110 gives one about every 145 samples.
    double pitch;
    // Multiplies each formant frequency, so 1.2 moves a 730 Hz formant to 876 Hz.
    double tract;
};

// `syllables` vowels of 0.2 s each, appended to `audio`.
void speakSyllables(std::vector<float>& audio, const SyntheticVoice& voice, int syllables, int firstVowel) {
    static constexpr double kVowelFormants[5][3] = {
        {730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480}, {570, 840, 2410}};
    constexpr int kSyllableSamples = 3'200;
    double phase = 0;
    for (int syllable = 0; syllable < syllables; ++syllable) {
        // Steps of 3 through 5 rows visit every vowel before one repeats: from 0 the order is 0,
        // 3, 1, 4, 2. firstVowel must not be negative, or the index could be too.
        const auto& formants = kVowelFormants[(firstVowel + syllable * 3) % 5];
        // The resonators start each syllable at rest, while the pulse phase runs on. The envelope
        // is near zero at both ends of a syllable, so the reset makes no click.
        double history[3][2] = {};
        for (int i = 0; i < kSyllableSamples; ++i) {
            const double time = (syllable * kSyllableSamples + i) / kSpeakerRate;
            // The phase is the fraction of a pulse period gone by. The sine sways the pitch by 5
            // percent three times a second, so 110 Hz moves between 104.5 and 115.5.
            phase += voice.pitch * (1 + 0.05 * std::sin(2 * std::numbers::pi * 3 * time)) / kSpeakerRate;
            const double pulse = phase >= 1 ? 1.0 : 0.0;
            // Subtracting 1 keeps the remainder. Resetting to 0 would stretch each period to whole
            // samples and lower the pitch.
            if (phase >= 1) phase -= 1;
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                // The radius sets the bandwidth, 80, 120 and 160 Hz for the three resonators. It
                // stays below 1, so each pulse rings and dies away instead of growing.
                const double radius = std::exp(-std::numbers::pi * (80 + 40 * k) / kSpeakerRate);
                const double angle = 2 * std::numbers::pi * formants[k] * voice.tract / kSpeakerRate;
                const double value =
                    pulse + 2 * radius * std::cos(angle) * history[k][0] - radius * radius * history[k][1];
                // The older output must be saved before the newer one is overwritten, since the
                // filter needs the last two.
                history[k][1] = history[k][0];
                history[k][0] = value;
                sum += value * (k == 0 ? 1.0 : 0.5);
            }
            // Half a sine wave: silent at the first sample, loudest in the middle, almost silent
            // at the last.
            const double envelope = std::sin(std::numbers::pi * i / kSyllableSamples);
            audio.push_back(static_cast<float>(0.02 * sum * envelope));
        }
    }
}

void appendSilence(std::vector<float>& audio, double seconds) {
    audio.resize(audio.size() + static_cast<std::size_t>(seconds * kSpeakerRate), 0.0F);
}

template <class T>
T runDiarization(Task<T> task) {
    ManualExecutor main;
    auto handle = spawn(main, std::move(task));
    EXPECT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    // A task that returns an error Result still has a value; this fails only when the task itself
    // gave none, as after a cancel.
    EXPECT_TRUE(handle.hasValue());
    return handle.value();
}

// With the default count, a position of 0.32 describes a chunk that starts at 0.
audio::AudioChunk speakerChunk(double filePosition, std::size_t count = kSpeakerChunkSamples, float value = 0.5F,
                               Date timestamp = {}) {
    return audio::AudioChunk{std::vector<float>(count, value), filePosition, timestamp};
}

// The chunks as the buffer hands them to the layout.
std::vector<SharedAudioChunk> sharedChunks(std::initializer_list<audio::AudioChunk> chunks) {
    std::vector<SharedAudioChunk> shared;
    for (const auto& chunk : chunks) shared.push_back(std::make_shared<const audio::AudioChunk>(chunk));
    return shared;
}

// --- The stored turn ---------------------------------------------------------------------

TEST(DiarizationTurnTest, IsStoredWithItsThreeKeysAndNeedsThemAll) {
    // Encoding is compared as exact text, so the key order matters here. Decoding below takes the
    // keys in another order and a whole number for a time.
    EXPECT_EQ(json::encodeText(DiarizationTurn{1.5, 2.25, 1}).value(), R"({"start":1.5,"end":2.25,"speaker":1})");
    EXPECT_EQ(json::decodeText<DiarizationTurn>(R"({"speaker":0,"end":3,"start":0.5})").value(),
              (DiarizationTurn{0.5, 3, 0}));
    EXPECT_FALSE(json::decodeText<DiarizationTurn>(R"({"start":0.5,"end":3})"));
}

// --- The library's answer --------------------------------------------------------------

TEST(DiarizationOutputTest, TurnsAreCheckedCutAtTheEndAndSortedKeepingTheLibrarysOrderForEqualStarts) {
    // One second of audio; members the diarizer does not read are ignored.
    const auto turns = TessaphonDiarizer::turnsFromOutput(
        R"({"version":3,"turns":[
            {"speaker":1,"time":{"start":0.5,"end":0.75},"confidence":0.9},
            {"speaker":0,"time":{"start":0.25,"end":0.5}},
            {"speaker":2,"time":{"start":0.5,"end":4}},
            {"speaker":0,"time":{"start":0,"end":0.25}}]})",
        16'000);
    ASSERT_TRUE(turns) << turns.error().description();
    // The turn running to 4 is cut to 1, since 16,000 samples last one second. Two turns start at
    // 0.5, and speaker 1 stays ahead of speaker 2 because the library listed it first.
    EXPECT_EQ(turns.value(), (std::vector<DiarizationTurn>{{0, 0.25, 0}, {0.25, 0.5, 0}, {0.5, 0.75, 1}, {0.5, 1, 2}}));

    const auto none = TessaphonDiarizer::turnsFromOutput(R"({"turns":[]})", 16'000);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(DiarizationOutputTest, OneTurnThatBreaksARuleFailsTheWholeAnswer) {
    // A valid turn precedes each broken one, so an answer that merely dropped the bad turn would
    // not pass. An end past the audio is absent from the list because it is cut, not refused.
    const std::string good = R"({"speaker":0,"time":{"start":0,"end":0.5}},)";
    for (const std::string broken : {
             R"({"speaker":-1,"time":{"start":0.1,"end":0.2}})",  // negative speaker
             R"({"speaker":0,"time":{"start":0.3,"end":0.3}})",   // starts where it ends
             R"({"speaker":0,"time":{"start":0.4,"end":0.3}})",   // ends before it starts
             R"({"speaker":0,"time":{"start":-0.1,"end":0.3}})",  // before the audio
             R"({"speaker":0,"time":{"start":1,"end":1.5}})",     // starts at the end of the audio
             R"({"speaker":0,"time":{"start":2,"end":3}})",       // starts after it
         }) {
        const auto turns = TessaphonDiarizer::turnsFromOutput(R"({"turns":[)" + good + broken + "]}", 16'000);
        ASSERT_FALSE(turns) << broken;
        EXPECT_EQ(turns.error().kind(), LocalDiarizationError::Kind::invalidOutput) << broken;
        EXPECT_EQ(turns.error().description(), "Speaker identification returned invalid timestamps.");
    }
}

TEST(DiarizationOutputTest, AnAnswerThatIsNoTurnsDocumentIsADecodingErrorThatSaysWhere) {
    for (const auto& [document, where] : std::vector<std::pair<std::string, std::string>>{
             {R"({"segments":[]})", "$.turns"},
             {R"({"turns":[{"speaker":0}]})", "$.turns[0].time"},
             {R"({"turns":[{"speaker":0.5,"time":{"start":0,"end":1}}]})", "$.turns[0].speaker"},
             {R"({"turns":[{"speaker":0,"time":{"start":"0","end":1}}]})", "$.turns[0].time.start"},
             {R"({"turns":[{"speaker":0,"time":{"start":0}}]})", "$.turns[0].time.end"},
             {R"({"turns":[)", "$"},
         }) {
        const auto turns = TessaphonDiarizer::turnsFromOutput(document, 16'000);
        ASSERT_FALSE(turns) << document;
        EXPECT_EQ(turns.error().kind(), LocalDiarizationError::Kind::decoding) << document;
        // Searching backwards from position 0 can match only at the beginning, so this asks
        // whether the description starts with the path. The truncated last document cannot be
        // parsed at all, and its path is the root.
        EXPECT_EQ(turns.error().description().rfind(where, 0), 0u) << turns.error().description();
    }
}

// --- The diarizer ------------------------------------------------------------------------

TEST(TessaphonDiarizerTest, NoSamplesGiveNoTurnsWithoutCallingTheLibraryEvenWithoutModels) {
    TessaphonDiarizer withoutModels(std::nullopt);
    // The check for empty audio has to come before the check for models, or this call would fail
    // like the next one.
    const auto empty = runDiarization(withoutModels.diarize({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    const auto some = runDiarization(withoutModels.diarize(std::vector<float>(1'600, 0.1F)));
    ASSERT_FALSE(some);
    EXPECT_EQ(some.error().kind(), LocalDiarizationError::Kind::missingModels);
    EXPECT_EQ(some.error().description(), "The bundled speaker identification models are unavailable.");
}

TEST(TessaphonDiarizerTest, ABrokenModelFolderIsTheLibrarysFailureWithItsStatus) {
    testing::TempDir folder;  // no thresholds file in it
    // The folder exists, so the diarizer gets past its missingModels check and the failure comes
    // from the library. The status is kept on the error, while the description leaves it out.
    TessaphonDiarizer diarizer(folder.path());
    const auto turns = runDiarization(diarizer.diarize(std::vector<float>(16'000, 0.1F)));
    ASSERT_FALSE(turns);
    EXPECT_EQ(turns.error().kind(), LocalDiarizationError::Kind::nativeFailure);
    EXPECT_NE(turns.error().status(), 0);
    EXPECT_EQ(turns.error().description(),
              "Speaker identification could not finish. Speaker identities remain unknown.");
}

TEST(TessaphonDiarizerTest, ACancelledDiarizationStopsBeforeTheLibrary) {
    TessaphonDiarizer diarizer(std::nullopt);  // a call would fail with missingModels instead
    ManualExecutor main;
    auto handle = spawn(main, diarizer.diarize(std::vector<float>(16'000, 0.1F)));
    // Cancelled before the executor is driven for the first time.
    handle.cancel();
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    EXPECT_TRUE(handle.wasCancelled());
}

TEST(TessaphonDiarizerTest, TwoVoicesTakingTurnsAreTwoSpeakersInTheOrderTheySpoke) {
    const auto models = bundledDiarizationModels();
    ASSERT_TRUE(models) << "the build tree mirrors the installed model folder";
    // A low voice and a high one, three turns each, 2 s of speech and 0.5 s of silence apiece.
    const SyntheticVoice low{110, 1.0};
    const SyntheticVoice high{210, 1.2};
    std::vector<float> audio;
    std::vector<double> starts;
    appendSilence(audio, 0.5);
    for (int turn = 0; turn < 6; ++turn) {
        // Ten syllables of 0.2 s and the pause make a turn every 2.5 s, so the starts are 0.5,
        // 3.0, 5.5 and so on up to 13.0.
        starts.push_back(static_cast<double>(audio.size()) / kSpeakerRate);
        // Even turns use the low voice and odd ones the high voice. The turn number also shifts
        // the first vowel, so a speaker is not recognized by a repeated vowel sequence alone.
        speakSyllables(audio, turn % 2 == 0 ? low : high, 10, turn);
        appendSilence(audio, 0.5);
    }

    TessaphonDiarizer diarizer(models);
    const auto turns = runDiarization(diarizer.diarize(audio));
    ASSERT_TRUE(turns) << turns.error().description();
    // Must stop the test on a mismatch, because the loop indexes the turns by the expected count.
    ASSERT_EQ(turns->size(), starts.size());
    // A turn opens a little before its first loud frame, where a recognizer puts the first word.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Speakers are numbered in the order they are first heard: the low voice is 0, the high
        // one 1.
        EXPECT_EQ((*turns)[i].speaker, static_cast<std::int64_t>(i % 2)) << "turn " << i;
        EXPECT_NEAR((*turns)[i].start, starts[i], 0.25) << "turn " << i;
        EXPECT_NEAR((*turns)[i].end, starts[i] + 2, 0.25) << "turn " << i;
    }
}

// --- The run's audio -----------------------------------------------------------------

TEST(SessionSpeakerAudioTest, ChunksThatAbutOrLeaveAGapAreKeptWithTheirBacklog) {
    FakeClock clock;
    SessionSpeakerAudio buffer(clock);
    // append() returns how long ago the chunk was captured, here a quarter of a second by the fake
    // clock.
    EXPECT_DOUBLE_EQ(buffer.append(speakerChunk(0.32, kSpeakerChunkSamples, 0.5F, clock.now().addingSeconds(-0.25))),
                     0.25);
    // Captured "later" than now (clocks disagree): no negative backlog.
    EXPECT_DOUBLE_EQ(buffer.append(speakerChunk(0.64, kSpeakerChunkSamples, 0.5F, clock.now().addingSeconds(1))), 0);
    buffer.append(speakerChunk(1.28, kSpeakerChunkSamples, 0.5F, clock.now()));  // one chunk lost before it

    const auto progress = buffer.progress();
    // The end of the last chunk, not the sum of the audio held: three chunks hold only 0.96 s, and
    // the gap from 0.64 to 0.96 counts too.
    EXPECT_DOUBLE_EQ(progress.audioEnd, 1.28);
    EXPECT_EQ(progress.retainedChunks, 3);
    const auto snapshot = buffer.snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->chunks.size(), 3u);
    EXPECT_DOUBLE_EQ(snapshot->audioEnd, 1.28);
}

TEST(SessionSpeakerAudioTest, AChunkThatOverlapsFailsTheBufferReleasingItsAudioForTheRestOfTheRun) {
    FakeClock clock;
    SessionSpeakerAudio buffer(clock);
    buffer.append(speakerChunk(0.32));
    buffer.append(speakerChunk(0.64));
    buffer.append(speakerChunk(0.9));  // starts 0.06 s before the end of the previous chunk
    // This chunk starts at 0.96 and would fit after 0.64, but a failed buffer takes nothing more.
    buffer.append(speakerChunk(1.28));

    EXPECT_EQ(buffer.progress().retainedChunks, 0);
    // The end stays at the last chunk accepted before the overlap.
    EXPECT_DOUBLE_EQ(buffer.progress().audioEnd, 0.64);
    const auto snapshot = buffer.snapshot();
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error().kind(), LocalDiarizationError::Kind::invalidAudio);
    EXPECT_EQ(snapshot.error().description(), "The session audio could not be aligned for speaker identification.");
}

TEST(SessionSpeakerAudioTest, AFirstChunkIsKeptOnlyWhenItsPositionLeavesRoomForItsSamples) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        double filePosition;
        std::size_t count;
        bool kept;
    };
    for (const auto& [filePosition, count, kept] : std::vector<Case>{
             {0.32, kSpeakerChunkSamples, true},
             {0.3199, kSpeakerChunkSamples, false},  // 5118.4 samples: it would start before sample 0
             {1.0 / 256, 63, true},                  // 62.5 samples, rounded away from zero
             {1.0 / 256, 64, false},
             {std::nan(""), kSpeakerChunkSamples, false},
             {kInfinity, kSpeakerChunkSamples, false},
             {0x1p60, kSpeakerChunkSamples, false},  // beyond 2^63 samples
         }) {
        // A fresh buffer for each case, because one refused chunk would fail all later ones and
        // the case is about a first chunk.
        FakeClock clock;
        SessionSpeakerAudio buffer(clock);
        buffer.append(speakerChunk(filePosition, count));
        EXPECT_EQ(buffer.snapshot().hasValue(), kept) << filePosition << " with " << count << " samples";
        // The layout must reach the same verdict as the buffer, so that a chunk accepted by one is
        // not refused by the other.
        EXPECT_EQ(speakerSamples(sharedChunks({speakerChunk(filePosition, count)})).hasValue(), kept) << filePosition;
    }
}

TEST(SpeakerSamplesTest, ChunksAreLaidOutFromTheStartOfTheStreamWithSilenceInTheirGaps) {
    // The first chunk kept starts 100 samples in; 50 samples never arrived between the others.
    const auto samples =
        speakerSamples(sharedChunks({speakerChunk(300.0 / 16'000, 200, 1.0F), speakerChunk(550.0 / 16'000, 200, 2.0F),
                                     speakerChunk(750.0 / 16'000, 200, 3.0F)}));
    ASSERT_TRUE(samples);
    std::vector<float> expected(100, 0.0F);
    expected.insert(expected.end(), 200, 1.0F);
    expected.insert(expected.end(), 50, 0.0F);
    expected.insert(expected.end(), 200, 2.0F);
    expected.insert(expected.end(), 200, 3.0F);
    EXPECT_EQ(samples.value(), expected);

    // The second chunk ends at sample 8,000 and so starts at 2,880, inside the first, which ends
    // at 5,120.
    const auto overlapping = speakerSamples(sharedChunks({speakerChunk(0.32), speakerChunk(0.5)}));
    ASSERT_FALSE(overlapping);
    EXPECT_EQ(overlapping.error().kind(), LocalDiarizationError::Kind::invalidAudio);
    // No chunks is a success with no samples, not an alignment error.
    EXPECT_TRUE(speakerSamples({}).value().empty());
}

}  // namespace
}  // namespace rizi::transcription
