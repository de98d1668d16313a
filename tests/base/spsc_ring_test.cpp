#include "base/spsc_ring.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace rizi {
namespace {

SampleFragmentHeader fragmentHeader(std::uint32_t frames, int tag, bool hole = false) {
    return SampleFragmentHeader{frames, ContinuousInstant(std::chrono::milliseconds(tag)),
                                std::chrono::microseconds(tag), hole};
}

// Interleaved stereo frames whose samples name the fragment and their place in it.
std::vector<float> stereoFrames(std::uint32_t frames, int tag) {
    std::vector<float> samples;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        samples.push_back(static_cast<float>(tag * 100 + static_cast<int>(frame)));
        samples.push_back(-static_cast<float>(tag * 100 + static_cast<int>(frame)));
    }
    return samples;
}

void expectFragment(SpscSampleRing& ring, std::uint32_t frames, int tag) {
    SampleFragmentHeader header;
    std::vector<float> samples;
    ASSERT_TRUE(ring.read(header, samples)) << "fragment " << tag;
    EXPECT_EQ(header.frames, frames);
    EXPECT_EQ(header.arrival, ContinuousInstant(std::chrono::milliseconds(tag)));
    EXPECT_EQ(header.latency, std::chrono::microseconds(tag));
    EXPECT_FALSE(header.hole);
    EXPECT_EQ(samples, stereoFrames(frames, tag));
}

TEST(SpscSampleRing, AFragmentAcrossTheEndComesBackWholeAndAHoleTakesNoRoom) {
    SpscSampleRing ring(2, 10, 4);
    ASSERT_TRUE(ring.write(fragmentHeader(4, 1), stereoFrames(4, 1)));
    ASSERT_TRUE(ring.write(fragmentHeader(4, 2), stereoFrames(4, 2)));
    expectFragment(ring, 4, 1);
    // Starts at frame 8 of 10: two frames at the end, two at the start.
    ASSERT_TRUE(ring.write(fragmentHeader(4, 3), stereoFrames(4, 3)));
    // More frames than the ring holds, but none are stored.
    ASSERT_TRUE(ring.write(fragmentHeader(500, 4, true), {}));
    expectFragment(ring, 4, 2);
    expectFragment(ring, 4, 3);

    SampleFragmentHeader header;
    std::vector<float> samples(3, 1.0f);
    ASSERT_TRUE(ring.read(header, samples));
    EXPECT_TRUE(header.hole);
    EXPECT_EQ(header.frames, 500u);
    EXPECT_TRUE(samples.empty());
    EXPECT_FALSE(ring.read(header, samples));
    EXPECT_EQ(ring.overruns(), 0u);
}

TEST(SpscSampleRing, AFragmentThatDoesNotFitIsRefusedWholeAndCounted) {
    struct Case {
        const char* what;
        std::uint32_t frames;  // of the refused fragment, after 4 + 4 frames in two of three slots
        std::size_t fragmentSlots;
    };
    for (const Case& row : {Case{"one frame too many", 3, 3}, Case{"no header slot left", 1, 2}}) {
        SCOPED_TRACE(row.what);
        SpscSampleRing ring(2, 10, row.fragmentSlots);
        ASSERT_TRUE(ring.write(fragmentHeader(4, 1), stereoFrames(4, 1)));
        ASSERT_TRUE(ring.write(fragmentHeader(4, 2), stereoFrames(4, 2)));
        EXPECT_FALSE(ring.write(fragmentHeader(row.frames, 3), stereoFrames(row.frames, 3)));
        EXPECT_FALSE(ring.write(fragmentHeader(row.frames, 3), stereoFrames(row.frames, 3)));
        EXPECT_EQ(ring.overruns(), 2u);

        // Nothing of the refused fragment got in; once read from, the ring takes it.
        expectFragment(ring, 4, 1);
        ASSERT_TRUE(ring.write(fragmentHeader(row.frames, 3), stereoFrames(row.frames, 3)));
        expectFragment(ring, 4, 2);
        expectFragment(ring, row.frames, 3);
        EXPECT_EQ(ring.overruns(), 2u);
    }
}

// Both sides at full speed on their own threads, with a ring small enough to wrap thousands of
// times and to refuse often: every fragment arrives once, in order, intact (the ThreadSanitizer
// run checks the two sides' memory order).
TEST(SpscSampleRing, AProducerAndAConsumerOnTwoThreadsPassEveryFragmentInOrder) {
    constexpr int kFragments = 20'000;
    SpscSampleRing ring(2, 16, 5);
    std::uint64_t refused = 0;
    std::thread producer([&ring, &refused] {
        for (int tag = 0; tag < kFragments; ++tag) {
            const auto frames = static_cast<std::uint32_t>(1 + tag % 7);
            const std::vector<float> samples = stereoFrames(frames, tag);
            while (!ring.write(fragmentHeader(frames, tag), samples)) {
                ++refused;
                std::this_thread::yield();
            }
        }
    });

    int received = 0;
    int faults = 0;
    SampleFragmentHeader header;
    std::vector<float> samples;
    while (received < kFragments) {
        if (!ring.read(header, samples)) {
            std::this_thread::yield();
            continue;
        }
        const auto frames = static_cast<std::uint32_t>(1 + received % 7);
        const bool intact = header.frames == frames &&
                            header.arrival == ContinuousInstant(std::chrono::milliseconds(received)) &&
                            samples == stereoFrames(frames, received);
        if (!intact && ++faults <= 3) ADD_FAILURE() << "fragment " << received << " arrived damaged";
        ++received;
    }
    producer.join();
    EXPECT_EQ(faults, 0);
    EXPECT_FALSE(ring.read(header, samples));
    EXPECT_EQ(ring.overruns(), refused);
}

}  // namespace
}  // namespace rizi
