#pragma once

// Time comes only from an injected Clock: the wall clock (dates kept in records), a
// continuous clock that keeps counting through system suspend (CLOCK_BOOTTIME: an unlock
// lasts seven days of uptime even if the computer slept), and timers on the continuous clock
// whose work is posted to an executor. Tests use FakeClock and step time by hand.

#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/cancellation.hpp"
#include "base/date.hpp"
#include "base/executor.hpp"
#include "base/job.hpp"

namespace rizi {

// std::chrono clock over CLOCK_BOOTTIME.
struct ContinuousClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};
using ContinuousInstant = ContinuousClock::time_point;
using Duration = std::chrono::nanoseconds;

// Seconds as the product states them (1.0 s, 30.0 s, 604,800 s) to a Duration.
constexpr Duration seconds(double value) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
}

using TimerId = std::uint64_t;

class SleepAwaiter;

class Clock {
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual Date now() const = 0;
    [[nodiscard]] virtual ContinuousInstant continuousNow() const = 0;

    // Posts `job` to `executor` once the continuous clock reaches `deadline`.
    virtual TimerId schedule(ContinuousInstant deadline, Executor& executor, Job job) = 0;
    // Posts a copy of `job` every `interval`, first after one interval. When the clock jumped
    // over several intervals (suspend), it fires once and keeps its cadence.
    virtual TimerId scheduleRepeating(Duration interval, Executor& executor, std::function<void()> job) = 0;
    // True when the timer was still waiting and now never fires; false when it already fired
    // (a one-shot), was posted, or was cancelled before.
    virtual bool cancel(TimerId id) = 0;

    TimerId scheduleAfter(Duration delay, Executor& executor, Job job) {
        return schedule(continuousNow() + delay, executor, std::move(job));
    }
    // co_await clock.sleep(d): resumes on the task's executor after `d`; a cancelled task
    // wakes at once and stops.
    [[nodiscard]] SleepAwaiter sleep(Duration delay);
};

class SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, Duration delay) : clock_(&clock), delay_(delay) {}
    bool await_ready() const noexcept { return delay_ <= Duration::zero(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) {
        Executor* executor = handle.promise().executor();
        RIZI_EXPECTS(executor != nullptr);
        auto* clock = clock_;
        timer_ = clock->scheduleAfter(delay_, *executor, [handle] { handle.resume(); });
        const TimerId timer = timer_;
        registration_ = handle.promise().token().onCancel([clock, timer, executor, handle] {
            if (clock->cancel(timer)) executor->post([handle] { handle.resume(); });
        });
    }
    void await_resume() { registration_.reset(); }

private:
    Clock* clock_;
    Duration delay_;
    TimerId timer_ = 0;
    CancellationRegistration registration_;
};

inline SleepAwaiter Clock::sleep(Duration delay) {
    return SleepAwaiter(*this, delay);
}

// A timer that is cancelled when this object goes away (the usual owner-held timer). Once
// cancelled its job never starts, even when the clock had already posted it to the executor:
// the owner may be gone by the time the executor gets to it.
class Timer final {
public:
    Timer() = default;
    static Timer oneShot(Clock& clock, Duration delay, Executor& executor, Job job);
    static Timer repeating(Clock& clock, Duration interval, Executor& executor, std::function<void()> job);
    ~Timer() { cancel(); }
    Timer(Timer&& other) noexcept
        : clock_(std::exchange(other.clock_, nullptr)),
          id_(std::exchange(other.id_, 0)),
          live_(std::move(other.live_)) {}
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void cancel();
    [[nodiscard]] bool isArmed() const { return clock_ != nullptr; }

private:
    Timer(Clock* clock, TimerId id, std::shared_ptr<std::atomic<bool>> live)
        : clock_(clock), id_(id), live_(std::move(live)) {}
    Clock* clock_ = nullptr;
    TimerId id_ = 0;
    std::shared_ptr<std::atomic<bool>> live_;
};

namespace detail {
// The waiting timers of a clock, ordered by deadline (then by creation).
class TimerQueue {
public:
    struct Due {
        Executor* executor;
        Job job;
    };

    TimerId add(ContinuousInstant deadline, Duration interval, Executor& executor, Job job,
                std::shared_ptr<std::function<void()>> repeating);
    bool cancel(TimerId id);
    // Removes and returns the earliest timer due at or before `now`, re-arming a repeating one
    // one interval later or, with `skipMissed`, at its first beat after `now`.
    std::optional<Due> popDue(ContinuousInstant now, bool skipMissed, ContinuousInstant* firedAt = nullptr);
    [[nodiscard]] std::optional<ContinuousInstant> earliestDeadline() const;

private:
    struct Entry {
        ContinuousInstant deadline;
        Duration interval;
        Executor* executor;
        Job job;
        std::shared_ptr<std::function<void()>> repeating;
    };
    mutable std::mutex mutex_;
    TimerId nextId_ = 1;
    std::map<std::pair<ContinuousInstant, TimerId>, Entry> byDeadline_;
    std::map<TimerId, ContinuousInstant> deadlines_;
};
}  // namespace detail

// The real clocks, with one timer thread waiting on a CLOCK_BOOTTIME timerfd so timers that
// came due during suspend fire right after wake.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    [[nodiscard]] Date now() const override;
    [[nodiscard]] ContinuousInstant continuousNow() const override;
    TimerId schedule(ContinuousInstant deadline, Executor& executor, Job job) override;
    TimerId scheduleRepeating(Duration interval, Executor& executor, std::function<void()> job) override;
    bool cancel(TimerId id) override;

private:
    void wakeTimerThread();
    void runTimerThread();

    detail::TimerQueue timers_;
    int timerFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A clock that moves only when told. Advancing fires every timer whose deadline it passes, in
// deadline order, with the clock standing at that deadline; the timers' work is posted to
// their executors. With an executor to drive, that executor runs until idle after each timer,
// so timer work and whatever it resumes see the clock at the timer's deadline.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Date start = Date::fromReferenceSeconds(800'000'000.0));

    [[nodiscard]] Date now() const override;
    [[nodiscard]] ContinuousInstant continuousNow() const override;
    TimerId schedule(ContinuousInstant deadline, Executor& executor, Job job) override;
    TimerId scheduleRepeating(Duration interval, Executor& executor, std::function<void()> job) override;
    bool cancel(TimerId id) override;

    // Moves both clocks forward by `delta`, firing due timers on the way.
    void advance(Duration delta);
    // Sets the wall clock alone (the user changed the date), continuous time stays.
    void setWallClock(Date date);
    // Runs `executor` until idle after every timer that fires while advancing.
    void drive(ManualExecutor& executor) { driven_ = &executor; }

private:
    ManualExecutor* driven_ = nullptr;
    mutable std::mutex mutex_;
    Date wall_;
    ContinuousInstant continuous_{std::chrono::hours(1)};
    detail::TimerQueue timers_;
};

}  // namespace rizi
