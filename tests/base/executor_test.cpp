/*
 * Checks a manually stepped executor, a serial queue and a thread pool. The manual one runs work
 * inside the test's own calls, so results can be inspected between steps. With the other two, the
 * test reads shared results only after a sync call or the pool's destructor has waited for the
 * jobs.
 */
#include "base/executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace rizi {
namespace {

TEST(ManualExecutorTest, RunsPostedWorkInOrderIncludingWorkPostedMeanwhile) {
    ManualExecutor executor;
    std::vector<std::string> ran;
    executor.post([&] {
        ran.push_back("a");
        // Posted while "a" runs, this lands behind the waiting "b", so one runUntilIdle call
        // reports three tasks.
        executor.post([&] { ran.push_back("c"); });
    });
    executor.post([&] { ran.push_back("b"); });

    EXPECT_TRUE(ran.empty()) << "nothing runs until the test asks";
    EXPECT_EQ(executor.pendingCount(), 2u);
    EXPECT_EQ(executor.runUntilIdle(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(executor.runOne());
}

TEST(ManualExecutorTest, KnowsWhenItIsRunningWork) {
    ManualExecutor executor;
    bool inside = false;
    executor.post([&] { inside = executor.runsOnCurrentThread(); });
    EXPECT_FALSE(executor.runsOnCurrentThread());
    executor.runUntilIdle();
    EXPECT_TRUE(inside);
}

TEST(SerialQueueTest, RunsInPostingOrderAndSyncReturnsTheResult) {
    SerialQueue queue("com.example.test-queue");
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) queue.async([&seen, i] { seen.push_back(i); });
    // This job queues behind the hundred others, so it sees their results without a lock.
    const auto size = queue.sync([&] { return seen.size(); });
    EXPECT_EQ(size, 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(queue.sync([&] { return queue.runsOnCurrentThread(); }));
    EXPECT_FALSE(queue.runsOnCurrentThread());
}

TEST(SerialQueueDeathTest, RefusesReentrantSync) {
    EXPECT_DEATH(
        {
            SerialQueue queue("com.example.reentrant");
            queue.sync([&] { queue.sync([] {}); });
        },
        "condition=\"!runsOnCurrentThread\\(\\)\"");
}

TEST(WorkerPoolTest, RunsEveryJobOnItsThreadsAndDrainsOnDestruction) {
    std::atomic<int> count{0};
    std::atomic<int> onPool{0};
    {
        // The counters are declared outside this scope because jobs still use them while the
        // destructor drains the queue.
        WorkerPool pool(3);
        for (int i = 0; i < 200; ++i) {
            pool.post([&] {
                if (currentExecutor() != nullptr) ++onPool;
                ++count;
            });
        }
    }
    EXPECT_EQ(count.load(), 200);
    EXPECT_EQ(onPool.load(), 200);
}

}  // namespace
}  // namespace rizi
