/*
 * Checks that parallelFor covers each index exactly once when three threads call it together, and
 * that a call still finishes when the pool has no thread to spare. One atomic counter per index
 * shows gaps and repeats alike, and the second test holds the pool with a ParallelRun whose chunks
 * spin on a flag.
 */
#include "base/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace rizi {
namespace {

TEST(ParallelTest, EveryIndexRunsOnceEvenWithSeveralCallersAtATime) {
    constexpr std::size_t kCount = 20000;
    std::vector<std::vector<std::atomic<int>>> counts(3);
    // Atomics can't be copied, so each vector is built at full size and then moved in whole.
    for (auto& each : counts) each = std::vector<std::atomic<int>>(kCount);
    std::vector<std::thread> callers;
    for (auto& each : counts) {
        callers.emplace_back([&each] {
            parallelFor(kCount, 7, [&](std::size_t begin, std::size_t end) {
                for (auto index = begin; index < end; ++index) ++each[index];
            });
        });
    }
    for (auto& caller : callers) caller.join();
    for (const auto& each : counts) {
        for (const auto& count : each) ASSERT_EQ(count.load(), 1);
    }
    parallelFor(0, 1, [](std::size_t, std::size_t) { FAIL() << "nothing to do"; });
}

TEST(ParallelTest, ACallCompletesWhileEveryPoolThreadIsBusy) {
    // The first run's chunks block until released, holding every pool thread; the second call
    // must still finish, on its caller alone.
    std::atomic<bool> release{false};
    std::atomic<std::size_t> blocked{0};
    const std::size_t threads = availableProcessors();
    // With 8 processors this makes 32 chunks of one index, more than the 8 that the loop below
    // waits to see blocked.
    ParallelRun holding(threads * 4, 1, [&](std::size_t, std::size_t) {
        ++blocked;
        while (!release) std::this_thread::yield();
    });
    std::thread waiter([&] { holding.wait(); });
    while (blocked < threads) std::this_thread::yield();

    std::atomic<std::size_t> done{0};
    parallelFor(100, 10, [&](std::size_t begin, std::size_t end) { done += end - begin; });
    EXPECT_EQ(done.load(), 100u);
    // Must come before the join, since the waiter can't return while its chunks still spin.
    release = true;
    waiter.join();
}

}  // namespace
}  // namespace rizi
