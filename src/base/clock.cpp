/*
 * Runs timers on a real clock or on one stepped by hand, both built on TimerQueue, which orders
 * the waiting timers and hands out the due ones. Neither clock calls a job directly: it pops the
 * job and posts it to the executor given with the timer. SystemClock does so from its own thread,
 * which sleeps in poll() until the earliest deadline or a wake-up. FakeClock does so inside
 * advance(), moving its time from deadline to deadline. Timer adds a shared flag that a posted job
 * checks before it starts.
 */
#include "base/clock.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace rizi {

ContinuousClock::time_point ContinuousClock::now() noexcept {
    timespec reading{};
    clock_gettime(CLOCK_BOOTTIME, &reading);
    return time_point(std::chrono::seconds(reading.tv_sec) + std::chrono::nanoseconds(reading.tv_nsec));
}

// Timer

Timer Timer::oneShot(Clock& clock, Duration delay, Executor& executor, Job job) {
    // Shared with the job, which may outlive the Timer: the clock cannot withdraw what it has
    // already posted, so the job looks here before it starts.
    auto live = std::make_shared<std::atomic<bool>>(true);
    const TimerId id = clock.scheduleAfter(delay, executor, [live, job = std::move(job)]() mutable {
        if (live->load()) job();
    });
    return Timer(&clock, id, std::move(live));
}

Timer Timer::repeating(Clock& clock, Duration interval, Executor& executor, std::function<void()> job) {
    auto live = std::make_shared<std::atomic<bool>>(true);
    const TimerId id = clock.scheduleRepeating(interval, executor, [live, job = std::move(job)] {
        if (live->load()) job();
    });
    return Timer(&clock, id, std::move(live));
}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        cancel();
        clock_ = std::exchange(other.clock_, nullptr);
        id_ = std::exchange(other.id_, 0);
        live_ = std::move(other.live_);
    }
    return *this;
}

void Timer::cancel() {
    // The flag covers a job already posted, the clock's cancel() one still waiting. After a
    // one-shot has fired, the clock finds no such id and nothing happens.
    if (live_) live_->store(false);
    live_.reset();
    if (clock_ != nullptr) clock_->cancel(id_);
    clock_ = nullptr;
    id_ = 0;
}

// TimerQueue

namespace detail {

TimerId TimerQueue::add(ContinuousInstant deadline, Duration interval, Executor& executor, Job job,
                        std::shared_ptr<std::function<void()>> repeating) {
    std::lock_guard lock(mutex_);
    const TimerId id = nextId_++;
    // The id in the key keeps timers with equal deadlines apart. deadlines_ leads from an id back
    // to that key for cancel(), so both maps must change together.
    byDeadline_.emplace(std::make_pair(deadline, id),
                        Entry{deadline, interval, &executor, std::move(job), std::move(repeating)});
    deadlines_.emplace(id, deadline);
    return id;
}

bool TimerQueue::cancel(TimerId id) {
    Job dropped;  // destroyed outside the lock: its captures may do anything
    {
        std::lock_guard lock(mutex_);
        auto found = deadlines_.find(id);
        if (found == deadlines_.end()) return false;
        auto entry = byDeadline_.find({found->second, id});
        dropped = std::move(entry->second.job);
        byDeadline_.erase(entry);
        deadlines_.erase(found);
    }
    return true;
}

std::optional<TimerQueue::Due> TimerQueue::popDue(ContinuousInstant now, bool skipMissed, ContinuousInstant* firedAt) {
    std::lock_guard lock(mutex_);
    if (byDeadline_.empty()) return std::nullopt;
    auto first = byDeadline_.begin();
    if (first->first.first > now) return std::nullopt;
    const TimerId id = first->first.second;
    Entry entry = std::move(first->second);
    byDeadline_.erase(first);
    deadlines_.erase(id);
    if (firedAt != nullptr) *firedAt = entry.deadline;

    if (entry.repeating) {
        // Keep the cadence; skip the beats that were missed while the clock jumped.
        auto next = entry.deadline + entry.interval;
        if (skipMissed && next <= now) {
            // Deadline 10 s, interval 5 s, now 23 s: missed is 13 / 5 = 2, so next is 10 + 5 * 3 =
            // 25 s, the first beat after now.
            const auto missed = (now - entry.deadline) / entry.interval;
            next = entry.deadline + entry.interval * (missed + 1);
        }
        auto repeating = entry.repeating;
        // Re-armed under the same id, so the caller's TimerId still cancels it after any number of
        // beats.
        byDeadline_.emplace(std::make_pair(next, id),
                            Entry{next, entry.interval, entry.executor, Job(), entry.repeating});
        deadlines_.emplace(id, next);
        return Due{entry.executor, Job([repeating] { (*repeating)(); })};
    }
    return Due{entry.executor, std::move(entry.job)};
}

std::optional<ContinuousInstant> TimerQueue::earliestDeadline() const {
    std::lock_guard lock(mutex_);
    if (byDeadline_.empty()) return std::nullopt;
    return byDeadline_.begin()->first.first;
}

}  // namespace detail

// SystemClock

SystemClock::SystemClock() {
    timerFd_ = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    RIZI_ASSERT(timerFd_ >= 0 && wakeFd_ >= 0);
    thread_ = std::thread([this] { runTimerThread(); });
}

SystemClock::~SystemClock() {
    // Set before the wake-up, or the thread could see the old value and go back into poll() for
    // good. The descriptors close only after the join, when the thread no longer uses them.
    stopping_ = true;
    wakeTimerThread();
    thread_.join();
    ::close(timerFd_);
    ::close(wakeFd_);
}

Date SystemClock::now() const {
    return Date::fromSystemTime(std::chrono::system_clock::now());
}

ContinuousInstant SystemClock::continuousNow() const {
    return ContinuousClock::now();
}

TimerId SystemClock::schedule(ContinuousInstant deadline, Executor& executor, Job job) {
    const TimerId id = timers_.add(deadline, Duration::zero(), executor, std::move(job), nullptr);
    // The thread may be asleep until a later deadline than this one and must set its alarm anew.
    wakeTimerThread();
    return id;
}

TimerId SystemClock::scheduleRepeating(Duration interval, Executor& executor, std::function<void()> job) {
    // popDue() divides by the interval to count missed beats.
    RIZI_EXPECTS(interval > Duration::zero());
    const TimerId id = timers_.add(continuousNow() + interval, interval, executor, Job(),
                                   std::make_shared<std::function<void()>>(std::move(job)));
    wakeTimerThread();
    return id;
}

bool SystemClock::cancel(TimerId id) {
    // Needs no wake-up: at worst the thread wakes for the removed deadline, finds nothing due and
    // sleeps again.
    return timers_.cancel(id);
}

void SystemClock::wakeTimerThread() {
    const std::uint64_t one = 1;
    // A full counter still wakes the thread; nothing to do on EAGAIN.
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void SystemClock::runTimerThread() {
    pthread_setname_np(pthread_self(), "rizi-timers");
    while (!stopping_) {
        while (auto due = timers_.popDue(continuousNow(), true)) due->executor->post(std::move(due->job));

        itimerspec alarm{};
        if (auto deadline = timers_.earliestDeadline()) {
            const auto since = deadline->time_since_epoch();
            const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(since);
            alarm.it_value.tv_sec = wholeSeconds.count();
            alarm.it_value.tv_nsec = static_cast<long>((since - wholeSeconds).count());
            // To timerfd an all-zero alarm means disarm, which is right when no timer waits, but a
            // deadline of exactly zero must still fire.
            if (alarm.it_value.tv_sec == 0 && alarm.it_value.tv_nsec == 0) alarm.it_value.tv_nsec = 1;
        }
        timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &alarm, nullptr);

        // A timer added after the alarm was computed has raised wakeFd_, whose counter stays set
        // until read, so this poll() returns at once.
        pollfd fds[2] = {{timerFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        std::uint64_t drained = 0;
        if (fds[0].revents & POLLIN) [[maybe_unused]]
            auto r = ::read(timerFd_, &drained, sizeof drained);
        if (fds[1].revents & POLLIN) [[maybe_unused]]
            auto r = ::read(wakeFd_, &drained, sizeof drained);
    }
}

// FakeClock

FakeClock::FakeClock(Date start) : wall_(start) {}

Date FakeClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

ContinuousInstant FakeClock::continuousNow() const {
    std::lock_guard lock(mutex_);
    return continuous_;
}

TimerId FakeClock::schedule(ContinuousInstant deadline, Executor& executor, Job job) {
    return timers_.add(deadline, Duration::zero(), executor, std::move(job), nullptr);
}

TimerId FakeClock::scheduleRepeating(Duration interval, Executor& executor, std::function<void()> job) {
    RIZI_EXPECTS(interval > Duration::zero());
    return timers_.add(continuousNow() + interval, interval, executor, Job(),
                       std::make_shared<std::function<void()>>(std::move(job)));
}

bool FakeClock::cancel(TimerId id) {
    return timers_.cancel(id);
}

void FakeClock::advance(Duration delta) {
    RIZI_EXPECTS(delta >= Duration::zero());
    const ContinuousInstant target = continuousNow() + delta;
    for (;;) {
        ContinuousInstant firedAt{};
        // Popped one at a time, so timers added by driven work fire in this same advance if due by
        // target. Skipping is off, so a repeating timer gets each beat: started now with a 4 s
        // interval and advanced by 10 s, it fires at 4 and 8.
        auto due = timers_.popDue(target, false, &firedAt);
        if (!due) break;
        {
            std::lock_guard lock(mutex_);
            // An overdue timer, scheduled for a moment already past, fires without turning the
            // clock back.
            if (firedAt > continuous_) {
                wall_ = wall_.addingSeconds(std::chrono::duration<double>(firedAt - continuous_).count());
                continuous_ = firedAt;
            }
        }
        due->executor->post(std::move(due->job));
        if (driven_ != nullptr) driven_->runUntilIdle();
    }
    std::lock_guard lock(mutex_);
    // Covers the stretch after the last timer, in that example the 2 s from 8 to 10. The wall
    // clock moves by differences, so a date set by a job on the way is kept.
    wall_ = wall_.addingSeconds(std::chrono::duration<double>(target - continuous_).count());
    continuous_ = target;
}

void FakeClock::setWallClock(Date date) {
    std::lock_guard lock(mutex_);
    wall_ = date;
}

}  // namespace rizi
