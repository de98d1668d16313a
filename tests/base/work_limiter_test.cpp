/*
 * Drives WorkLimiter with coroutine tasks on a hand-run executor, so each step of queueing,
 * admission and cancellation can be inspected between runs. Tasks acquire a permit and either hold
 * it through a fake one-second sleep or store it in an optional owned by the test. Nothing moves
 * until runUntilIdle is called, and sleeping tasks also need the clock advanced first.
 */
#include "base/work_limiter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/task_handle.hpp"

namespace rizi {
namespace {

struct Observed {
    int running = 0;
    int mostAtOnce = 0;
    std::vector<std::string> admitted;
};

// The permit is a local of the coroutine, so the slot stays taken across the sleep and is released
// when the frame unwinds. The name is taken by value because the coroutine outlives the call that
// made it.
Task<void> limitedWork(WorkLimiter& limiter, Clock& clock, Observed& seen, std::string name) {
    auto permit = co_await limiter.acquire();
    seen.admitted.push_back(name);
    ++seen.running;
    seen.mostAtOnce = std::max(seen.mostAtOnce, seen.running);
    co_await clock.sleep(seconds(1));
    --seen.running;
}

TEST(WorkLimiterTest, NeverAdmitsMoreThanItsSlotsAndAdmitsInOrder) {
    ManualExecutor main;
    FakeClock clock;
    WorkLimiter limiter(2);
    Observed seen;
    std::vector<TaskHandle<>> tasks;
    for (const char* name : {"a", "b", "c", "d", "e"})
        tasks.push_back(spawn(main, limitedWork(limiter, clock, seen, name)));
    main.runUntilIdle();
    EXPECT_EQ(limiter.activeCount(), 2u);
    EXPECT_EQ(limiter.waitingCount(), 3u);

    // Two slots and five one-second tasks take three rounds: a and b finish in the first, c and d
    // in the second, e in the third.
    for (int second = 0; second < 3; ++second) {
        clock.advance(seconds(1));
        main.runUntilIdle();
    }
    EXPECT_EQ(seen.mostAtOnce, 2);
    EXPECT_EQ(seen.admitted, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(limiter.activeCount(), 0u);
}

TEST(WorkLimiterTest, CancelledWaiterLeavesTheQueue) {
    ManualExecutor main;
    FakeClock clock;
    WorkLimiter limiter(1);
    Observed seen;
    auto first = spawn(main, limitedWork(limiter, clock, seen, "first"));
    auto second = spawn(main, limitedWork(limiter, clock, seen, "second"));
    auto third = spawn(main, limitedWork(limiter, clock, seen, "third"));
    main.runUntilIdle();
    ASSERT_EQ(limiter.waitingCount(), 2u);

    // The second task is still queued here, so cancelling it must shorten the queue without
    // touching the slot the first task holds.
    second.cancel();
    main.runUntilIdle();
    EXPECT_TRUE(second.wasCancelled());
    EXPECT_EQ(limiter.waitingCount(), 1u);

    // The first advance ends the first task and admits the third. Only after that run has the
    // third begun its own sleep, so a second advance is needed to finish it.
    clock.advance(seconds(1));
    main.runUntilIdle();
    clock.advance(seconds(1));
    main.runUntilIdle();
    EXPECT_EQ(seen.admitted, (std::vector<std::string>{"first", "third"}));
    EXPECT_TRUE(third.isDone());
    EXPECT_EQ(limiter.activeCount(), 0u);
}

TEST(WorkLimiterTest, CancellingAnAdmittedTaskGivesItsSlotBack) {
    ManualExecutor main;
    FakeClock clock;
    WorkLimiter limiter(1);
    Observed seen;
    auto holder = spawn(main, limitedWork(limiter, clock, seen, "holder"));
    auto next = spawn(main, limitedWork(limiter, clock, seen, "next"));
    main.runUntilIdle();
    // The clock is never advanced in this test, so cancellation alone can free the slot for the
    // next task.
    holder.cancel();
    main.runUntilIdle();
    EXPECT_EQ(seen.admitted, (std::vector<std::string>{"holder", "next"}));
    EXPECT_EQ(limiter.activeCount(), 1u);

    next.cancel();  // owners let their stored tasks unwind before they go
    main.runUntilIdle();
    EXPECT_EQ(limiter.activeCount(), 0u);
}

// Moves the permit out to the caller's optional, so the slot stays taken after the task is done
// and is released when the test resets that optional.
Task<void> heldWork(WorkLimiter& limiter, std::optional<WorkLimiter::Permit>& held) {
    held.emplace(co_await limiter.acquire());
}

TEST(WorkLimiterTest, AFreedSlotPassesStraightToTheOldestWaiter) {
    ManualExecutor main;
    WorkLimiter limiter(2);
    std::optional<WorkLimiter::Permit> first;
    std::optional<WorkLimiter::Permit> second;
    std::optional<WorkLimiter::Permit> third;
    auto a = spawn(main, heldWork(limiter, first));
    auto b = spawn(main, heldWork(limiter, second));
    auto c = spawn(main, heldWork(limiter, third));
    main.runUntilIdle();
    ASSERT_EQ(limiter.waitingCount(), 1u);

    first.reset();
    // Handed over, not yet resumed: the slot never stood free for a newcomer to take.
    EXPECT_EQ(limiter.activeCount(), 2u);
    EXPECT_EQ(limiter.waitingCount(), 0u);
    main.runUntilIdle();
    EXPECT_TRUE(third.has_value());
    EXPECT_EQ(limiter.activeCount(), 2u);
    second.reset();
    third.reset();
    EXPECT_EQ(limiter.activeCount(), 0u);
}

TEST(WorkLimiterTest, AWaiterCancelledAfterItWasAdmittedGivesItsSlotBack) {
    ManualExecutor main;
    WorkLimiter limiter(1);
    std::optional<WorkLimiter::Permit> holder;
    std::optional<WorkLimiter::Permit> admitted;
    auto first = spawn(main, heldWork(limiter, holder));
    auto second = spawn(main, heldWork(limiter, admitted));
    main.runUntilIdle();
    holder.reset();  // admits the waiter; its resumption is posted, not run
    // The cancel must come before the next run: the slot already belongs to the second task, but
    // its coroutine has not yet received the permit and must give it up while unwinding.
    second.cancel();
    main.runUntilIdle();
    EXPECT_TRUE(second.wasCancelled());
    EXPECT_FALSE(admitted.has_value());
    EXPECT_EQ(limiter.activeCount(), 0u);
}

TEST(WorkLimiterTest, ATaskCancelledBeforeItAsksTakesNoSlot) {
    ManualExecutor main;
    WorkLimiter limiter(2);
    std::optional<WorkLimiter::Permit> never;
    auto handle = spawn(main, heldWork(limiter, never));
    // The executor has not run since spawn, so the task is cancelled before it reaches acquire.
    handle.cancel();
    main.runUntilIdle();
    EXPECT_TRUE(handle.wasCancelled());
    EXPECT_FALSE(never.has_value());
    EXPECT_EQ(limiter.activeCount(), 0u);
}

}  // namespace
}  // namespace rizi
