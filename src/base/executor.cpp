/*
 * Runs posted jobs on the caller's thread, on a pool of threads or on one dedicated thread. Each
 * executor keeps a mutex-guarded queue: post appends and signals, and a loop takes the oldest job
 * out under the lock and runs it with the lock released. A thread-local pointer, set by a scope
 * object while work runs, tells code which executor it is on. Destroying a pool or serial queue
 * raises a stop flag, lets the queue drain and joins.
 */
#include "base/executor.hpp"

#include <pthread.h>

#include "base/freed_memory.hpp"

namespace rizi {
namespace {

thread_local Executor* tCurrentExecutor = nullptr;

void nameThisThread(const std::string& name) {
    // The kernel keeps 15 characters; the end of a reverse-domain label says the most.
    const std::string shortName = name.size() > 15 ? name.substr(name.size() - 15) : name;
    // The limit is 16 bytes with the terminating zero; a longer name makes the call fail and
    // leaves the old name.
    pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace

Executor* currentExecutor() noexcept {
    return tCurrentExecutor;
}

namespace detail {
// The earlier value is kept so scopes can nest, as when a job drives another ManualExecutor on the
// same thread.
CurrentExecutorScope::CurrentExecutorScope(Executor* executor) noexcept : previous_(tCurrentExecutor) {
    tCurrentExecutor = executor;
}
CurrentExecutorScope::~CurrentExecutorScope() {
    tCurrentExecutor = previous_;
}
}  // namespace detail

// ManualExecutor

ManualExecutor::~ManualExecutor() = default;

void ManualExecutor::post(Job job) {
    RIZI_EXPECTS(job);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    arrived_.notify_all();
}

bool ManualExecutor::runsOnCurrentThread() const {
    return currentExecutor() == this;
}

bool ManualExecutor::runOne() {
    Job job;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        // The job leaves the queue before it runs, so it can post or call runOne itself without
        // deadlock or running twice.
        job = std::move(queue_.front());
        queue_.pop_front();
    }
    detail::CurrentExecutorScope scope(this);
    job();
    return true;
}

std::size_t ManualExecutor::runUntilIdle() {
    // Jobs posted by running jobs count too, so a job that keeps reposting itself keeps this from
    // returning.
    std::size_t count = 0;
    while (runOne()) ++count;
    return count;
}

bool ManualExecutor::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // An arriving job ends the wait, but a change to what `done` reads does not. Another
        // thread that makes it true should also post, or this notices at the deadline. The timeout
        // limits the waiting, not the jobs.
        if (!arrived_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
            // `done` runs unlocked because it may call back into this executor.
            lock.unlock();
            return done();
        }
    }
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

// WorkerPool

WorkerPool::WorkerPool(std::size_t threadCount, std::string name) : name_(std::move(name)) {
    RIZI_EXPECTS(threadCount > 0);
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        threads_.emplace_back([this, i] { runLoop(i); });
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a worker about to wait cannot miss both the flag and the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::post(Job job) {
    RIZI_EXPECTS(job);
    {
        std::lock_guard lock(mutex_);
        // Holds for the pool's own jobs too: they may not post once destruction has begun.
        RIZI_EXPECTS(!stopping_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool WorkerPool::runsOnCurrentThread() const {
    return currentExecutor() == this;
}

void WorkerPool::runLoop(std::size_t index) {
    nameThisThread(name_ + "-" + std::to_string(index));
    detail::CurrentExecutorScope scope(this);
    for (;;) {
        // Declared inside the loop, so a finished job and what it holds are destroyed before the
        // thread waits again.
        Job job;
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty()) freed_memory::clearVectorRegisters();  // idle: keep no text behind
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping and drained
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

// SerialQueue

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    // Started in the body, when the members the loop uses are already constructed.
    thread_ = std::thread([this] { runLoop(); });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::post(Job job) {
    RIZI_EXPECTS(job);
    {
        std::lock_guard lock(mutex_);
        // A job still draining may post follow-up work during destruction; the loop returns once
        // the queue is empty, so that work runs as well.
        RIZI_EXPECTS(!stopping_ || runsOnCurrentThread());
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool SerialQueue::runsOnCurrentThread() const {
    return currentExecutor() == this;
}

void SerialQueue::runLoop() {
    nameThisThread(label_);
    detail::CurrentExecutorScope scope(this);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty()) freed_memory::clearVectorRegisters();  // idle: keep no text behind
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

}  // namespace rizi
