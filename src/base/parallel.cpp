/*
 * Splits an index range into chunks that pool threads and the waiting caller claim from one shared
 * counter. The constructor starts the helpers; wait() joins the work and blocks until all chunks
 * are done.
 */
#include "base/parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/executor.hpp"

namespace rizi {

std::size_t availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this thread may run on, which can be fewer than the machine has.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1U, std::thread::hardware_concurrency());
}

namespace {

WorkerPool& computePool() {
    static WorkerPool pool(std::max<std::size_t>(1, availableProcessors()), "rizi-compute");
    return pool;
}

}  // namespace

struct ParallelRun::State {
    std::size_t count = 0;
    std::size_t grain = 1;
    std::function<void(std::size_t, std::size_t)> body;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;  // chunks finished, under mutex

    // Rounds up: 10 items with grain 4 make 3 chunks, the last covering 8 to 10.
    [[nodiscard]] std::size_t chunks() const { return (count + grain - 1) / grain; }

    // Runs chunks until none is left.
    void work() {
        for (;;) {
            // Relaxed order is enough: the atomic add hands out each chunk once, and completion is
            // published through the mutex.
            const std::size_t chunk = next.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunks()) return;
            const std::size_t begin = chunk * grain;
            body(begin, std::min(count, begin + grain));
            std::lock_guard lock(mutex);
            if (++done == chunks()) finished.notify_all();
        }
    }
};

ParallelRun::ParallelRun(std::size_t count, std::size_t grain, std::function<void(std::size_t, std::size_t)> body)
    : state_(std::make_shared<State>()) {
    state_->count = count;
    state_->grain = std::max<std::size_t>(1, grain);
    state_->body = std::move(body);
    const std::size_t helpers = std::min(state_->chunks(), availableProcessors());
    // One fewer than the chunks' worth of helpers: the waiting caller takes part too.
    for (std::size_t i = 1; i < helpers; ++i) {
        // Sharing the state lets a helper that starts after the run has ended find no chunk left
        // and return.
        computePool().post([state = state_] { state->work(); });
    }
}

ParallelRun::~ParallelRun() {
    // Waiting here keeps anything the body refers to from going away while chunks still run.
    if (!waited_) wait();
}

void ParallelRun::wait() {
    waited_ = true;
    state_->work();
    std::unique_lock lock(state_->mutex);
    // With a count of 0 both sides are 0 and this returns at once.
    state_->finished.wait(lock, [&] { return state_->done == state_->chunks(); });
}

void parallelFor(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body) {
    ParallelRun run(count, grain, body);
    run.wait();
}

}  // namespace rizi
