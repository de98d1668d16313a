#pragma once

// A single-producer single-consumer ring of sample fragments, each with a small header. The
// producer is a thread that must never wait (the sound server's callback thread), the consumer
// a queue that drains it. Neither side takes a lock: each owns its own position and publishes
// it with a release store that the other side reads with an acquire load. A fragment that
// does not fit is refused whole and counted, so the consumer never sees part of one.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/clock.hpp"
#include "base/contracts.hpp"

namespace rizi {

struct SampleFragmentHeader {
    std::uint32_t frames = 0;
    // When the fragment reached the producer, on the continuous clock (CLOCK_BOOTTIME).
    ContinuousInstant arrival{};
    // How long before `arrival` the fragment's first frame was taken, as its source reported.
    Duration latency{};
    // The source had no data for these frames: none are stored, the consumer decides what fills them.
    bool hole = false;
};

class SpscSampleRing final {
public:
    // Room for `frameCapacity` frames of `channels` samples and for `fragmentCapacity` headers.
    SpscSampleRing(std::uint32_t channels, std::size_t frameCapacity, std::size_t fragmentCapacity)
        : channels_(channels),
          samples_(static_cast<std::size_t>(channels) * frameCapacity),
          headers_(fragmentCapacity) {
        RIZI_EXPECTS(channels > 0 && frameCapacity > 0 && fragmentCapacity > 0);
    }
    SpscSampleRing(const SpscSampleRing&) = delete;
    SpscSampleRing& operator=(const SpscSampleRing&) = delete;

    [[nodiscard]] std::uint32_t channels() const { return channels_; }

    // Producer. `samples` holds header.frames × channels interleaved samples, or nothing for a
    // hole. False, with the ring unchanged and one more overrun counted, when it does not fit.
    bool write(const SampleFragmentHeader& header, std::span<const float> samples) {
        const std::size_t count = header.hole ? 0 : static_cast<std::size_t>(header.frames) * channels_;
        RIZI_EXPECTS(samples.size() == count);
        const std::uint64_t fragmentWrite = fragmentWrite_.load(std::memory_order_relaxed);
        const std::uint64_t sampleWrite = sampleWrite_.load(std::memory_order_relaxed);
        const bool fits = fragmentWrite - fragmentRead_.load(std::memory_order_acquire) < headers_.size() &&
                          sampleWrite - sampleRead_.load(std::memory_order_acquire) + count <= samples_.size();
        if (!fits) {
            overruns_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        copyIn(sampleWrite, samples);
        headers_[fragmentWrite % headers_.size()] = header;
        sampleWrite_.store(sampleWrite + count, std::memory_order_relaxed);
        // Publishes the header and its samples together.
        fragmentWrite_.store(fragmentWrite + 1, std::memory_order_release);
        return true;
    }

    // Consumer. The oldest fragment's header, its samples into `samples` (resized; empty for a
    // hole); false when the ring is empty.
    bool read(SampleFragmentHeader& header, std::vector<float>& samples) {
        const std::uint64_t fragmentRead = fragmentRead_.load(std::memory_order_relaxed);
        if (fragmentRead == fragmentWrite_.load(std::memory_order_acquire)) return false;
        header = headers_[fragmentRead % headers_.size()];
        const std::size_t count = header.hole ? 0 : static_cast<std::size_t>(header.frames) * channels_;
        const std::uint64_t sampleRead = sampleRead_.load(std::memory_order_relaxed);
        samples.resize(count);
        copyOut(sampleRead, samples);
        sampleRead_.store(sampleRead + count, std::memory_order_release);
        fragmentRead_.store(fragmentRead + 1, std::memory_order_release);
        return true;
    }

    // Fragments refused because the ring was full; any thread.
    [[nodiscard]] std::uint64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }

private:
    void copyIn(std::uint64_t position, std::span<const float> from) {
        const std::size_t start = position % samples_.size();
        const std::size_t first = std::min(from.size(), samples_.size() - start);
        std::copy_n(from.begin(), first, samples_.begin() + static_cast<std::ptrdiff_t>(start));
        std::copy(from.begin() + static_cast<std::ptrdiff_t>(first), from.end(), samples_.begin());
    }
    void copyOut(std::uint64_t position, std::span<float> to) const {
        const std::size_t start = position % samples_.size();
        const std::size_t first = std::min(to.size(), samples_.size() - start);
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(start), first, to.begin());
        std::copy_n(samples_.begin(), to.size() - first, to.begin() + static_cast<std::ptrdiff_t>(first));
    }

    const std::uint32_t channels_;
    std::vector<float> samples_;
    std::vector<SampleFragmentHeader> headers_;
    // Positions count up for ever (a 64-bit count does not wrap in the life of a process); each
    // is written by one side only and kept on a cache line of its own.
    alignas(64) std::atomic<std::uint64_t> fragmentWrite_{0};
    std::atomic<std::uint64_t> sampleWrite_{0};
    alignas(64) std::atomic<std::uint64_t> fragmentRead_{0};
    std::atomic<std::uint64_t> sampleRead_{0};
    alignas(64) std::atomic<std::uint64_t> overruns_{0};
};

}  // namespace rizi
