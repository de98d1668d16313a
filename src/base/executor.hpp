#pragma once

// Where work runs. The main executor owns every piece of interface, workspace and record
// state; in the program it is bound to the Qt event loop, in tests it is a ManualExecutor
// that runs posted work only when the test says so. Blocking work goes to a WorkerPool or to
// a SerialQueue (one thread, strict order).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/contracts.hpp"
#include "base/job.hpp"

namespace rizi {

class Executor {
public:
    virtual ~Executor() = default;
    // Thread-safe. Work posted from one thread runs in the order it was posted.
    virtual void post(Job job) = 0;
    // Whether the calling thread is running this executor's work right now.
    [[nodiscard]] virtual bool runsOnCurrentThread() const = 0;
};

// The executor whose work the calling thread is running, or nullptr.
[[nodiscard]] Executor* currentExecutor() noexcept;

namespace detail {
// Marks the calling thread as running `executor`'s work for the scope's lifetime.
class CurrentExecutorScope final {
public:
    explicit CurrentExecutorScope(Executor* executor) noexcept;
    ~CurrentExecutorScope();
    CurrentExecutorScope(const CurrentExecutorScope&) = delete;
    CurrentExecutorScope& operator=(const CurrentExecutorScope&) = delete;

private:
    Executor* previous_;
};
}  // namespace detail

// Runs posted work only when asked, on the asking thread. Tests drive the main executor
// with it: post from anywhere, then run until idle.
class ManualExecutor final : public Executor {
public:
    ManualExecutor() = default;
    ~ManualExecutor() override;

    void post(Job job) override;
    [[nodiscard]] bool runsOnCurrentThread() const override;

    // Runs the oldest pending job; false when there was none.
    bool runOne();
    // Runs work, including work posted meanwhile, until none is pending. Returns how many ran.
    std::size_t runUntilIdle();
    // Runs work as it arrives (from other threads too) until `done` holds. Waits on a condition
    // variable, never sleeps a fixed time. False when `timeout` passed first.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    [[nodiscard]] std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Job> queue_;
};

// A fixed set of threads for blocking work; order between jobs is not promised.
class WorkerPool final : public Executor {
public:
    explicit WorkerPool(std::size_t threadCount, std::string name = "rizi-worker");
    ~WorkerPool() override;  // finishes queued work, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(Job job) override;
    [[nodiscard]] bool runsOnCurrentThread() const override;

private:
    void runLoop(std::size_t index);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::string name_;
    std::vector<std::thread> threads_;
};

// One thread, work in posting order. `sync` waits for its work and refuses to be called from
// the queue's own thread, which would wait on itself forever.
class SerialQueue final : public Executor {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;  // finishes queued work, then joins
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(Job job) override;
    void async(Job job) { post(std::move(job)); }
    [[nodiscard]] bool runsOnCurrentThread() const override;
    [[nodiscard]] const std::string& label() const { return label_; }

    template <class F>
    auto sync(F&& work) -> std::invoke_result_t<F&> {
        RIZI_EXPECTS(!runsOnCurrentThread());
        using R = std::invoke_result_t<F&>;
        std::packaged_task<R()> task(std::forward<F>(work));
        auto future = task.get_future();
        post([&task] { task(); });
        return future.get();
    }

private:
    void runLoop();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace rizi
