#include "base/large_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace rizi {
namespace {

bool onLargePageBoundary(const void* data) {
    return reinterpret_cast<std::uintptr_t>(data) % kLargePageBytes == 0;
}

// Growth crosses from the heap into mappings of their own and back; every size keeps its
// contents, a mapped buffer starts on a large-page boundary, and sizes just over a boundary are
// given back whole (a wrong size would leave part mapped or unmap a neighbour).
TEST(LargePageAllocator, ContentsSurviveGrowthAcrossTheThresholdAndBack) {
    std::vector<std::uint64_t, LargePageAllocator<std::uint64_t>> values;
    const std::size_t most = 3 * kLargePageBytes / sizeof(std::uint64_t) + 1;
    for (std::uint64_t value = 0; value < most; ++value) {
        values.push_back(value * 2654435761U);
        if (values.capacity() * sizeof(std::uint64_t) >= kLeastLargeAllocation) {
            ASSERT_TRUE(onLargePageBoundary(values.data())) << "at " << values.size();
        }
    }
    for (std::uint64_t value = 0; value < most; ++value) ASSERT_EQ(values[value], value * 2654435761U);

    values.resize(100);
    values.shrink_to_fit();
    for (std::uint64_t value = 0; value < 100; ++value) ASSERT_EQ(values[value], value * 2654435761U);

    std::vector<std::vector<char, LargePageAllocator<char>>> neighbours;
    for (const std::size_t size :
         {kLeastLargeAllocation, kLargePageBytes, kLargePageBytes + 1, 5 * kLargePageBytes - 1}) {
        neighbours.emplace_back(size, static_cast<char>(size % 251));
        EXPECT_TRUE(onLargePageBoundary(neighbours.back().data()));
    }
    neighbours.erase(neighbours.begin() + 1);
    for (const auto& buffer : neighbours) {
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), static_cast<char>(buffer.size() % 251)),
                  static_cast<std::ptrdiff_t>(buffer.size()));
    }
}

// Threads carving lists from one arena at once get pieces of their own: each list, grown past
// what the arena holds, still reads back exactly what its thread wrote.
TEST(BulkArena, ConcurrentListsNeverOverlapAndOverflowToTheHeap) {
    constexpr std::size_t kThreads = 8;
    constexpr std::size_t kReserved = 40'000;
    BulkArena arena(kThreads * kReserved * sizeof(std::uint32_t));
    std::vector<std::pmr::vector<std::uint32_t>> lists;
    for (std::size_t thread = 0; thread < kThreads; ++thread) lists.emplace_back(&arena);

    std::vector<std::thread> threads;
    for (std::size_t thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&lists, thread] {
            auto& list = lists[thread];
            list.reserve(kReserved);
            // Half the threads outgrow their share, so later requests no longer fit.
            const std::size_t count = thread % 2 == 0 ? kReserved : 3 * kReserved;
            for (std::size_t index = 0; index < count; ++index) {
                list.push_back(static_cast<std::uint32_t>(thread << 24U | index));
            }
        });
    }
    for (auto& each : threads) each.join();

    for (std::size_t thread = 0; thread < kThreads; ++thread) {
        const auto& list = lists[thread];
        ASSERT_EQ(list.size(), thread % 2 == 0 ? kReserved : 3 * kReserved);
        for (std::size_t index = 0; index < list.size(); ++index) {
            ASSERT_EQ(list[index], static_cast<std::uint32_t>(thread << 24U | index)) << thread << " " << index;
        }
    }
}

}  // namespace
}  // namespace rizi
