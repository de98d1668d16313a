/*
 * Tests the life of a coroutine Task: it is created idle, started by spawn on an executor,
 * suspended at each await and ended by a result, an exception or a cancellation. The tests drive
 * it by hand in a fixed rhythm: runUntilIdle carries the tasks to their next await, clock.advance
 * makes sleeps due, and another runUntilIdle resumes them. The TaskHandle from spawn then tells
 * how the task ended. Only the worker pool test involves a second thread.
 */
#include "base/task.hpp"
#include "base/task_handle.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.hpp"

namespace rizi {
namespace {

// The executor runs work only when told to and the clock moves only on advance, so every step
// happens at a known point on the test's own thread.
class TaskTest : public ::testing::Test {
protected:
    ManualExecutor main;
    FakeClock clock;
};

Task<int> addLater(Clock& clock, int a, int b) {
    co_await clock.sleep(seconds(1));
    co_return a + b;
}

// The log is held by reference across the awaits, so it must outlive the task.
Task<std::string> describeSum(Clock& clock, std::vector<std::string>& log) {
    log.push_back("start");
    const int sum = co_await addLater(clock, 2, 3);
    log.push_back("summed");
    co_return "sum=" + std::to_string(sum);
}

TEST_F(TaskTest, StartsOnlyWhenSpawnedAndResumesOnItsExecutor) {
    std::vector<std::string> log;
    auto task = describeSum(clock, log);
    EXPECT_TRUE(log.empty()) << "tasks are lazy";

    auto handle = spawn(main, std::move(task));
    EXPECT_TRUE(log.empty()) << "spawn posts the first step, never runs it inline";
    main.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));

    clock.advance(seconds(1));
    EXPECT_FALSE(handle.isDone()) << "the timer only posts; the executor resumes";
    main.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.value(), "sum=5");
    EXPECT_EQ(log, (std::vector<std::string>{"start", "summed"}));
}

// The loop has no exit of its own; only a cancellation seen at the sleep ends it.
Task<void> countSteps(Clock& clock, int& steps) {
    for (;;) {
        co_await clock.sleep(seconds(1));
        ++steps;
    }
}

TEST_F(TaskTest, CancelledTaskStopsAtItsNextAwait) {
    int steps = 0;
    auto handle = spawn(main, countSteps(clock, steps));
    main.runUntilIdle();
    clock.advance(seconds(1));
    main.runUntilIdle();
    EXPECT_EQ(steps, 1);

    // The task is already in its second sleep, so the cancellation has to end that wait without
    // the timer. Advancing 10 seconds afterwards shows that the abandoned sleep no longer leads to
    // a step.
    handle.cancel();  // while suspended in a sleep far from its deadline
    main.runUntilIdle();
    EXPECT_TRUE(handle.isDone());
    EXPECT_TRUE(handle.wasCancelled());
    clock.advance(seconds(10));
    main.runUntilIdle();
    EXPECT_EQ(steps, 1) << "no step after cancellation";
}

Task<void> busyThenAwait(Clock& clock, std::vector<std::string>& log, CancellationSource& cancelMidway) {
    log.push_back("before");
    cancelMidway.cancel();  // cancelled while running: the body goes on until it awaits
    log.push_back("still running");
    co_await clock.sleep(seconds(1));
    log.push_back("after");  // never
}

TEST_F(TaskTest, CancellationWhileRunningTakesEffectAtTheNextAwait) {
    std::vector<std::string> log;
    CancellationSource parent;
    // The task is linked to parent's token, so the body can cancel itself through the source it
    // was given.
    auto handle = spawn(main, busyThenAwait(clock, log, parent), parent.token());
    main.runUntilIdle();
    EXPECT_TRUE(handle.wasCancelled());
    EXPECT_EQ(log, (std::vector<std::string>{"before", "still running"}));
}

Task<int> failing() {
    co_await checkCancellation();
    throw std::runtime_error("disk full");
}

Task<int> catchesChildFailure() {
    try {
        // The await has to stand inside the try, because the child's exception is rethrown here,
        // in the awaiting coroutine.
        co_return co_await failing();
    } catch (const std::runtime_error& error) {
        co_return std::string(error.what()) == "disk full" ? 42 : -1;
    }
}

TEST_F(TaskTest, ChildFailuresPropagateToTheAwaitingTask) {
    auto caught = spawn(main, catchesChildFailure());
    auto uncaught = spawn(main, failing());
    main.runUntilIdle();
    EXPECT_EQ(caught.value(), 42);
    ASSERT_TRUE(uncaught.isDone());
    EXPECT_FALSE(uncaught.wasCancelled());
    // Nobody awaits this task, so its exception stays in the handle until asked for and doesn't
    // escape from runUntilIdle.
    EXPECT_THROW(std::rethrow_exception(uncaught.failure()), std::runtime_error);
}

Task<int> expensiveOnce(Clock& clock, int& runs) {
    ++runs;
    co_await clock.sleep(seconds(5));
    co_return 7;
}

// Taking the handle by value gives the coroutine its own copy to wait on. Cancelling this task
// ends its wait, not the work behind the handle.
Task<int> waitFor(TaskHandle<int> shared) {
    co_return co_await shared.wait();
}

TEST_F(TaskTest, SharedTaskRunsOnceForTwoWaitersAndSurvivesAWaitersCancellation) {
    int runs = 0;
    auto shared = spawn(main, expensiveOnce(clock, runs));
    auto first = spawn(main, waitFor(shared));
    auto second = spawn(main, waitFor(shared));
    main.runUntilIdle();

    first.cancel();
    main.runUntilIdle();
    EXPECT_TRUE(first.wasCancelled()) << "the cancelled waiter stops waiting at once";
    EXPECT_FALSE(shared.isDone()) << "but the shared work goes on";

    // The shared sleep began in the first runUntilIdle, so its 5 seconds are up here and the
    // remaining waiter gets 7 from the single run.
    clock.advance(seconds(5));
    main.runUntilIdle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(shared.value(), 7);
    EXPECT_EQ(second.value(), 7);

    auto late = spawn(main, waitFor(shared));  // a waiter after completion gets the value at once
    main.runUntilIdle();
    EXPECT_EQ(late.value(), 7);
}

TEST_F(TaskTest, CancellingTheSharedWorkEndsEveryWaiter) {
    int runs = 0;
    auto shared = spawn(main, expensiveOnce(clock, runs));
    auto waiter = spawn(main, waitFor(shared));
    main.runUntilIdle();
    // The opposite direction to the test above: here the work itself is cancelled, and its waiter
    // ends as cancelled instead of hanging.
    shared.cancel();
    main.runUntilIdle();
    EXPECT_TRUE(shared.wasCancelled());
    EXPECT_TRUE(waiter.wasCancelled());
}

Task<std::thread::id> offloaded(Executor& pool, std::thread::id& workerThread) {
    // The lambda runs on a pool thread and its result is handed back; the next line runs after the
    // coroutine has resumed on its own executor.
    workerThread = co_await runOn(pool, [] { return std::this_thread::get_id(); });
    co_return std::this_thread::get_id();
}

TEST_F(TaskTest, RunOnDoesBlockingWorkElsewhereAndComesBackHome) {
    WorkerPool pool(2);
    std::thread::id workerThread;
    auto handle = spawn(main, offloaded(pool, workerThread));
    // The pool thread finishes at an unknown moment, when main may have nothing queued, so this
    // keeps going until the task is done.
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(handle.value(), std::this_thread::get_id());
    EXPECT_NE(workerThread, std::this_thread::get_id());
}

TEST_F(TaskTest, ParentCancellationReachesLinkedTasks) {
    int steps = 0;
    CancellationSource account;
    auto a = spawn(main, countSteps(clock, steps), account.token());
    auto b = spawn(main, countSteps(clock, steps), account.token());
    main.runUntilIdle();
    account.cancel();
    main.runUntilIdle();
    EXPECT_TRUE(a.wasCancelled());
    EXPECT_TRUE(b.wasCancelled());
}

}  // namespace
}  // namespace rizi
