/*
 * Checks timer firing and cancelling on a hand-moved fake clock, and once on the real system
 * clock. Advancing the fake clock posts due jobs to an executor, and they run when the test pumps
 * that executor. After drive(main), advance runs them itself. Wall time and continuous time are
 * separate readings, and timers are measured against advances, not against wall clock jumps.
 */
#include "base/clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace rizi {
namespace {

TEST(FakeClockTest, TimerFiresExactlyWhenTheClockPassesItsDeadline) {
    ManualExecutor main;
    FakeClock clock;
    const auto start = clock.continuousNow();
    std::vector<double> firedAt;
    auto timer = Timer::oneShot(clock, seconds(2), main, [&] {
        firedAt.push_back(std::chrono::duration<double>(clock.continuousNow() - start).count());
    });

    // One nanosecond short of the deadline nothing is due. The next nanosecond lands exactly on 2
    // s, which already counts, so the recorded offset is 2.0.
    clock.advance(seconds(2) - std::chrono::nanoseconds(1));
    main.runUntilIdle();
    EXPECT_TRUE(firedAt.empty());
    clock.advance(std::chrono::nanoseconds(1));
    main.runUntilIdle();
    EXPECT_EQ(firedAt, (std::vector<double>{2.0}));
    clock.advance(seconds(10));
    main.runUntilIdle();
    EXPECT_EQ(firedAt.size(), 1u) << "a one-shot fires once";
}

TEST(FakeClockTest, RepeatingTimerFiresOnEveryBeatWithTheClockStandingThere) {
    ManualExecutor main;
    FakeClock clock;
    // Driving the executor lets each beat run while the clock stands on its deadline. If the jobs
    // waited for a later pump, they would read 3.5 instead of 1.0, 2.0 and 3.0.
    clock.drive(main);
    const Date start = clock.now();
    std::vector<double> wallOffsets;
    auto timer =
        Timer::repeating(clock, seconds(1), main, [&] { wallOffsets.push_back(clock.now().secondsSince(start)); });
    clock.advance(seconds(3.5));
    EXPECT_EQ(wallOffsets, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_DOUBLE_EQ(clock.now().secondsSince(start), 3.5);

    timer.cancel();
    clock.advance(seconds(5));
    main.runUntilIdle();
    EXPECT_EQ(wallOffsets.size(), 3u);
}

TEST(FakeClockTest, TimersFireInDeadlineOrderAndCancelledOnesNever) {
    ManualExecutor main;
    FakeClock clock;
    std::vector<int> order;
    // Scheduled latest first, so the expected order can only come from the deadlines and not from
    // insertion.
    clock.scheduleAfter(seconds(3), main, [&] { order.push_back(3); });
    const auto cancelled = clock.scheduleAfter(seconds(2), main, [&] { order.push_back(2); });
    clock.scheduleAfter(seconds(1), main, [&] { order.push_back(1); });
    EXPECT_TRUE(clock.cancel(cancelled));
    // The first cancel removed the pending job, so repeating it with the same handle finds nothing
    // and returns false.
    EXPECT_FALSE(clock.cancel(cancelled));
    clock.advance(seconds(5));
    main.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

// The clock hands a due job to its executor before the executor runs it; an owner that cancels
// its timer in between (a view closed in that moment) must not have the job run after it is gone.
TEST(FakeClockTest, ATimerCancelledAfterItsJobWasPostedNeverRunsIt) {
    for (const bool repeating : {false, true}) {
        ManualExecutor main;
        FakeClock clock;
        int fired = 0;
        auto timer = repeating ? Timer::repeating(clock, seconds(1), main, [&] { ++fired; })
                               : Timer::oneShot(clock, seconds(1), main, [&] { ++fired; });
        clock.advance(seconds(1));  // posted, not yet run
        timer.cancel();
        main.runUntilIdle();
        EXPECT_EQ(fired, 0) << (repeating ? "repeating" : "one-shot");

        auto replaced = Timer::oneShot(clock, seconds(1), main, [&] { ++fired; });
        clock.advance(seconds(1));
        replaced = Timer();  // moving another timer in cancels the posted job too
        main.runUntilIdle();
        EXPECT_EQ(fired, 0);
    }
}

TEST(FakeClockTest, WallClockCanJumpWithoutMovingContinuousTime) {
    FakeClock clock(Date::fromReferenceSeconds(1000));
    const auto continuous = clock.continuousNow();
    // Wall time goes back by 6000 s, from 1000 to -5000, while the continuous reading must stay
    // equal.
    clock.setWallClock(Date::fromReferenceSeconds(-5000));
    EXPECT_EQ(clock.now(), Date::fromReferenceSeconds(-5000));
    EXPECT_EQ(clock.continuousNow(), continuous);
}

TEST(SystemClockTest, ContinuousTimeMovesForwardAndTimersReachTheirExecutor) {
    ManualExecutor main;  // declared first: the clock's thread must stop before the executor goes
    SystemClock clock;
    const auto before = clock.continuousNow();
    EXPECT_GE(clock.continuousNow(), before);
    EXPECT_GT(clock.now().secondsSinceReferenceDate(), 790'000'000.0);  // after 2026

    std::atomic<int> fired{0};
    auto repeating = Timer::repeating(clock, std::chrono::milliseconds(1), main, [&] { ++fired; });
    clock.scheduleAfter(std::chrono::milliseconds(1), main, [&] { ++fired; });
    // The one-shot adds at most one firing, so reaching three proves that the repeating timer
    // fired at least twice.
    EXPECT_TRUE(main.runUntil([&] { return fired.load() >= 3; }));
    repeating.cancel();
}

}  // namespace
}  // namespace rizi
