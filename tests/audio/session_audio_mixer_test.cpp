/*
 * Adds runs of constant samples to the mixer at chosen times and compares everything it gives out
 * with a short list of value and length pairs. Timeline gathers what each add releases, then the
 * drain, and runsOf folds the result into those pairs. The mixer keeps the newest 0.3 s, 4,800
 * samples, open for sources that come late, and the expected lengths follow from that window. The
 * last two tests skip Timeline and look at the cursor and at the rounding of times to positions.
 */
#include "audio/session_audio_mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace rizi::audio {
namespace {

// A stretch of one value, as many samples long.
using Stretch = std::pair<float, std::size_t>;

std::vector<float> constant(float value, std::size_t count) {
    return std::vector<float>(count, value);
}

// The output as runs of equal values, so a timeline reads as a few lines.
std::vector<Stretch> runsOf(const std::vector<float>& samples) {
    std::vector<Stretch> runs;
    for (const float sample : samples) {
        // Compares exactly, which suits sums such as 0.25 + 0.5 that a float holds without
        // rounding. NaN never equals itself, so NaN samples would show up as runs of one.
        if (!runs.empty() && runs.back().first == sample) {
            ++runs.back().second;
        } else {
            runs.emplace_back(sample, 1);
        }
    }
    return runs;
}

// Everything the mixer gives out for these adds, its drain included.
class Timeline {
public:
    void add(float value, std::size_t count, double startTime) {
        const auto samples = constant(value, count);
        // An add can release older samples that have left the window. They must be kept in order
        // ahead of the drain, or the start of the timeline would be missing.
        append(mixer.add(samples, startTime));
    }
    std::vector<Stretch> drained() {
        append(mixer.drain());
        return runsOf(out);
    }
    SessionAudioMixer mixer;

private:
    void append(const std::vector<float>& more) { out.insert(out.end(), more.begin(), more.end()); }
    std::vector<float> out;
};

TEST(SessionAudioMixer, TwoSourcesOverTheSameTimeAreSummedIntoOneRun) {
    Timeline timeline;
    timeline.add(0.25F, 3'200, 10.0);  // 0.2 s of the microphone
    timeline.add(0.5F, 3'200, 10.0);   // and of the computer's output, over the same 0.2 s
    EXPECT_EQ(timeline.drained(), (std::vector<Stretch>{{0.75F, 3'200}}));
}

TEST(SessionAudioMixer, ALateSourceLosesOnlyWhatHasAlreadyLeftTheWindow) {
    Timeline timeline;
    timeline.add(0.25F, 16'000, 0.0);  // 1 s: all but the last 0.3 s leaves the window
    timeline.add(0.25F, 8'000, 0.5);   // 0.5 s that began 0.2 s before the window
    // The first add releases 11,200 samples. The second covers positions 8,000 to 16,000, so its
    // first 3,200 are too late and the other 4,800 are summed to 0.5.
    EXPECT_EQ(timeline.drained(), (std::vector<Stretch>{{0.25F, 11'200}, {0.5F, 4'800}}));
}

TEST(SessionAudioMixer, AnEarlierStartMovesTheWindowBackOnlyWithinItsLatencyAndBeforeAnythingLeft) {
    {
        SCOPED_TRACE("4800 samples before the window: mixed in full");
        Timeline timeline;
        timeline.add(0.25F, 1'600, 1.0);
        timeline.add(0.5F, 6'400, (16'000 - 4'800) / kSessionSampleRate);
        // The second run starts at position 11,200, exactly 4,800 before the first, and its last
        // 1,600 samples overlap it.
        EXPECT_EQ(timeline.drained(), (std::vector<Stretch>{{0.5F, 4'800}, {0.75F, 1'600}}));
    }
    {
        SCOPED_TRACE("5000 samples before the window: those 5000 are lost");
        Timeline timeline;
        timeline.add(0.25F, 1'600, 1.0);
        timeline.add(0.5F, 6'400, (16'000 - 5'000) / kSessionSampleRate);
        // Here the window stays at 16,000. Of the 6,400 samples 1,400 remain to be mixed, which
        // leaves the last 200 of the first source alone.
        EXPECT_EQ(timeline.drained(), (std::vector<Stretch>{{0.75F, 1'400}, {0.25F, 200}}));
    }
    {
        SCOPED_TRACE("once something has left, the window stays");
        Timeline timeline;
        timeline.add(0.25F, 6'400, 1.0);  // 1,600 samples leave
        // Covers positions 15,200 to 16,200, while the window already starts at 17,600. It begins
        // only 800 samples before the first source, so it is the earlier release that rules it
        // out, not the distance.
        timeline.add(0.5F, 1'000, 1.0 - 0.05);
        EXPECT_EQ(timeline.drained(), (std::vector<Stretch>{{0.25F, 6'400}}));
    }
}

TEST(SessionAudioMixer, AShortJumpLeavesSilenceInPlaceAndALongOneAQuarterSecond) {
    {
        SCOPED_TRACE("0.5 s jump");
        Timeline timeline;
        timeline.add(0.25F, 8'000, 0.0);
        timeline.add(0.25F, 8'000, 1.0);
        // The second run starts at position 16,000 and the first ended at 8,000, so all 8,000
        // samples between them come out as zeros.
        EXPECT_EQ(timeline.drained(), (std::vector<Stretch>{{0.25F, 8'000}, {0.0F, 8'000}, {0.25F, 8'000}}));
    }
    {
        SCOPED_TRACE("1.5 s jump");
        Timeline timeline;
        timeline.add(0.25F, 8'000, 0.0);
        timeline.add(0.25F, 8'000, 2.0);
        // The gap from 8,000 to 32,000 is 24,000 samples long, but only 4,000 zeros stand for it.
        EXPECT_EQ(timeline.drained(), (std::vector<Stretch>{{0.25F, 8'000}, {0.0F, 4'000}, {0.25F, 8'000}}));
    }
}

TEST(SessionAudioMixer, LoudSumsAreClampedAndASampleThatIsNotANumberIsSilence) {
    Timeline timeline;
    timeline.add(0.9F, 100, 0.0);
    // Only half as long as the run it overlaps, so 50 samples sum to 1.8 and are clamped to 1, and
    // the next 50 stay at 0.9. The negative pair does the same from position 100.
    timeline.add(0.9F, 50, 0.0);
    timeline.add(-0.9F, 100, 100 / kSessionSampleRate);
    timeline.add(-0.9F, 50, 100 / kSessionSampleRate);
    timeline.add(std::numeric_limits<float>::quiet_NaN(), 10, 200 / kSessionSampleRate);
    EXPECT_EQ(timeline.drained(), (std::vector<Stretch>{{1.0F, 50}, {0.9F, 50}, {-1.0F, 50}, {-0.9F, 50}, {0.0F, 10}}));
}

TEST(SessionAudioMixer, NothingChangesForEmptyRunsOrTimesThatAreNotFinite) {
    SessionAudioMixer mixer;
    EXPECT_TRUE(mixer.drain().empty());
    EXPECT_FALSE(mixer.cursor().has_value());
    const auto samples = constant(0.5F, 10);
    EXPECT_TRUE(mixer.add(samples, std::numeric_limits<double>::infinity()).empty());
    EXPECT_TRUE(mixer.add(samples, std::nan("")).empty());
    EXPECT_TRUE(mixer.add({}, 1.0).empty());
    // The refused adds must not have set a position, or the next valid one would be placed against
    // it.
    EXPECT_FALSE(mixer.cursor().has_value());
    EXPECT_TRUE(mixer.add(samples, 1.0).empty());
    // The cursor is where the waiting samples start, not where they end, which would be 16,010.
    // Ten samples fit in the window, so the add released none.
    EXPECT_EQ(mixer.cursor(), 16'000);
    EXPECT_EQ(mixer.drain(), samples);
    // Draining clears the position as well, so the mixer is back in the state it had before the
    // first add.
    EXPECT_FALSE(mixer.cursor().has_value());
}

TEST(SessionAudioMixer, TimelinePositionsRoundHalvesAwayFromZero) {
    EXPECT_EQ(timelinePosition(1.0), 16'000);
    EXPECT_EQ(timelinePosition(0.5 / kSessionSampleRate), 1);
    // Tells this rounding from adding a half and rounding down, which would give 0 here.
    EXPECT_EQ(timelinePosition(-0.5 / kSessionSampleRate), -1);
    EXPECT_EQ(timelinePosition(0.4 / kSessionSampleRate), 0);
}

}  // namespace
}  // namespace rizi::audio
