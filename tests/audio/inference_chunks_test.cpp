#include "audio/inference_chunks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace rizi::audio {
namespace {

TEST(AudioInferenceChunker, PiecesOfAThousandMakeTheFirstChunkAtTheSixthAndKeepTheRest) {
    AudioInferenceChunker chunker;
    std::vector<float> all(6'000);
    std::iota(all.begin(), all.end(), 0.0F);
    for (std::size_t block = 0; block < 6; ++block) {
        const auto chunks = chunker.append(std::span<const float>(all).subspan(block * 1'000, 1'000));
        if (block < 5) {
            EXPECT_TRUE(chunks.empty()) << "block " << block;
            continue;
        }
        ASSERT_EQ(chunks.size(), 1U);
        EXPECT_EQ(chunks[0], std::vector<float>(all.begin(), all.begin() + 5'120));
    }
    const auto rest = chunker.flush();
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(*rest, std::vector<float>(all.begin() + 5'120, all.end()));
    EXPECT_FALSE(chunker.flush().has_value());
}

TEST(AudioInferenceChunker, OneLongRunGivesEveryWholeChunkInOrder) {
    AudioInferenceChunker chunker;
    std::vector<float> all(2 * 5'120 + 7);
    std::iota(all.begin(), all.end(), 0.0F);
    const auto chunks = chunker.append(all);
    ASSERT_EQ(chunks.size(), 2U);
    EXPECT_EQ(chunks[1].front(), 5'120.0F);
    EXPECT_EQ(chunker.flush()->size(), 7U);
}

std::vector<float> tone(float amplitude, std::size_t count = 5'120) {
    std::vector<float> samples(count);
    for (std::size_t index = 0; index < count; ++index) {
        samples[index] =
            amplitude * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(index) / 16'000));
    }
    return samples;
}

float rms(const std::vector<float>& samples) {
    double squares = 0;
    for (const float sample : samples) squares += static_cast<double>(sample) * sample;
    return static_cast<float>(std::sqrt(squares / static_cast<double>(samples.size())));
}

TEST(TranscriptionAudioEnhancer, SilenceStaysSilentAndBringsTheGainBackToOne) {
    TranscriptionAudioEnhancer enhancer;
    (void)enhancer.process(tone(0.0089F));  // quiet speech lifts the gain first
    ASSERT_GT(enhancer.currentGain(), 1.0F);
    EXPECT_EQ(enhancer.process(std::vector<float>(5'120, 0.0F)), std::vector<float>(5'120, 0.0F));
    EXPECT_EQ(enhancer.currentGain(), 1.0F);
    EXPECT_TRUE(enhancer.process({}).empty());
    EXPECT_EQ(enhancer.currentGain(), 1.0F);
}

TEST(TranscriptionAudioEnhancer, AQuietChunkRisesToSixTimesOverItsFirstTenthOfASecond) {
    TranscriptionAudioEnhancer enhancer;
    // RMS 0.0063 (peak about 0.0089): 0.063 / RMS is 10, held to 6.
    const auto quiet = tone(0.0063F * std::sqrt(2.0F));
    ASSERT_NEAR(rms(quiet), 0.0063F, 1e-5F);
    const auto out = enhancer.process(quiet);
    EXPECT_FLOAT_EQ(enhancer.currentGain(), 6.0F);
    const auto gainAt = [&](std::size_t index) { return out[index] / quiet[index]; };
    EXPECT_NEAR(gainAt(1), 1.0F + 2 * 5.0F / 1'600, 1e-3F);
    EXPECT_NEAR(gainAt(802), 1.0F + 803 * 5.0F / 1'600, 1e-3F);  // sample k has gain S + (k + 1) × step
    for (std::size_t index = 1'600; index < out.size(); index += 97) {
        if (std::fabs(quiet[index]) > 1e-4F) {
            EXPECT_NEAR(gainAt(index), 6.0F, 1e-3F) << index;
        }
    }
}

// The room's noise between turns keeps the gain at 1 in every pause rather than being lifted six
// times, so the pauses stay pauses for the recognizer; speech is still lifted, quiet speech well
// above the room as far as ever. A quiet room (-57 dBFS) is known from the start; a loud one
// (-37 dBFS, 20 dB under the speech) once something louder has been heard.
TEST(TranscriptionAudioEnhancer, TheRoomsOwnNoiseInAPauseIsNotLifted) {
    for (const float roomRms : {0.0014F, 0.015F}) {
        TranscriptionAudioEnhancer enhancer;
        const auto room = tone(roomRms * std::sqrt(2.0F));
        const auto speech = tone(10 * roomRms * std::sqrt(2.0F));
        const bool quietRoom = roomRms < 0.002F;
        (void)enhancer.process(room);
        EXPECT_NEAR(enhancer.currentGain(), quietRoom ? 1.0F : 0.063F / roomRms, 1e-3F) << roomRms;
        for (int turn = 0; turn < 3; ++turn) {
            (void)enhancer.process(speech);
            EXPECT_NEAR(enhancer.currentGain(), std::clamp(0.063F / (10 * roomRms), 1.0F, 6.0F), 1e-3F) << roomRms;
            EXPECT_EQ(enhancer.process(room), room) << roomRms << " turn " << turn;
            EXPECT_EQ(enhancer.currentGain(), 1.0F) << roomRms;
        }
        (void)enhancer.process(tone(4 * roomRms * std::sqrt(2.0F)));
        EXPECT_NEAR(enhancer.currentGain(), std::clamp(0.063F / (4 * roomRms), 1.0F, 6.0F), 1e-3F) << roomRms;
    }
}

// Inside a lifted chunk, the room between two words keeps gain 1 (a lifted stretch of room noise
// at a turn's edge is heard as a stray word), and the gain comes back up without a jump.
TEST(TranscriptionAudioEnhancer, TheRoomBetweenWordsInsideALiftedChunkIsNotLifted) {
    TranscriptionAudioEnhancer enhancer;
    const float roomRms = 0.0014F;
    (void)enhancer.process(tone(roomRms * std::sqrt(2.0F)));  // a quiet room, known from the start
    auto chunk = tone(0.0063F * std::sqrt(2.0F));             // quiet speech, lifted six times
    const auto room = tone(roomRms * std::sqrt(2.0F));
    std::copy(room.begin() + 2'400, room.begin() + 3'600, chunk.begin() + 2'400);
    const auto out = enhancer.process(chunk);
    EXPECT_FLOAT_EQ(enhancer.currentGain(), 6.0F);
    std::vector<float> gains(chunk.size(), 0.0F);
    for (std::size_t index = 0; index < chunk.size(); ++index) {
        if (std::fabs(chunk[index]) > 1e-4F) gains[index] = out[index] / chunk[index];
    }
    for (std::size_t index = 2'400; index < 3'520; ++index) {  // the room's whole 10 ms frames
        if (gains[index] != 0) {
            ASSERT_NEAR(gains[index], 1.0F, 1e-5F) << index;
        }
    }
    for (std::size_t index = 3'680 + 80; index < chunk.size(); ++index) {
        if (gains[index] != 0) {
            ASSERT_NEAR(gains[index], 6.0F, 1e-3F) << index;
        }
    }
    float previous = 1.0F;
    for (std::size_t index = 0; index < chunk.size(); ++index) {
        if (gains[index] == 0) continue;
        EXPECT_LE(gains[index] - previous, 5.0F / 80 * 3 + 1e-3F) << index;  // no step up, even across a zero
        previous = gains[index];
    }
}

TEST(TranscriptionAudioEnhancer, ALoudSampleTakesTheGainDownFromTheFirstSampleAndNothingPassesTheCeiling) {
    TranscriptionAudioEnhancer enhancer;
    (void)enhancer.process(tone(0.0089F));  // the gain is up at 6
    auto loud = tone(0.5F);
    loud[2'000] = 1.5F;
    const auto out = enhancer.process(loud);
    EXPECT_LE(enhancer.currentGain(), 0.98F / 1.5F + 1e-6F);
    for (std::size_t index = 0; index < out.size(); ++index) {
        ASSERT_LE(std::fabs(out[index]), 0.98F) << index;
        if (std::fabs(loud[index]) > 1e-3F) {
            ASSERT_LE(out[index] / loud[index], 0.98F / 1.5F + 1e-5F) << index;
        }
    }
}

}  // namespace
}  // namespace rizi::audio
