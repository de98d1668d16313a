#pragma once

// Data-parallel work over an index range on a process-wide pool sized to the processors this
// process may run on. The caller takes part, so a call always completes even while every pool
// thread is busy elsewhere; it must not be made from inside a chunk.

#include <cstddef>
#include <functional>
#include <memory>

namespace rizi {

// State that one thread writes while others write theirs starts a cache line of its own
// (`alignas(kCacheLineBytes)`): sharing one, every write would take the line from the others.
inline constexpr std::size_t kCacheLineBytes = 64;

// Processors the process may run on (its affinity mask), at least 1.
[[nodiscard]] std::size_t availableProcessors();

// Work over [0, count) in chunks of `grain`; `body(begin, end)` runs on any thread.
class ParallelRun final {
public:
    ParallelRun(std::size_t count, std::size_t grain, std::function<void(std::size_t, std::size_t)> body);
    ~ParallelRun();  // waits
    ParallelRun(const ParallelRun&) = delete;
    ParallelRun& operator=(const ParallelRun&) = delete;

    // Takes part in the remaining chunks, then waits for those other threads took.
    void wait();

    struct State;

private:
    std::shared_ptr<State> state_;
    bool waited_ = false;
};

// Starts and waits at once.
void parallelFor(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace rizi
