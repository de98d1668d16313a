#pragma once

// The main executor as the program's event loop would run it, measured: every step it runs is
// timed, so the time the main thread gave a piece of work is known apart from its waiting.

#include <chrono>
#include <functional>

#include "base/executor.hpp"

namespace rizi::bench {

class MeasuredMainExecutor final : public Executor {
public:
    using SteadyClock = std::chrono::steady_clock;

    void post(Job job) override {
        inner_.post([this, job = std::move(job)]() mutable {
            detail::CurrentExecutorScope scope(this);
            const auto start = SteadyClock::now();
            job();
            busy_ += SteadyClock::now() - start;
        });
    }
    [[nodiscard]] bool runsOnCurrentThread() const override { return currentExecutor() == this; }

    bool runUntil(const std::function<bool()>& done) { return inner_.runUntil(done, std::chrono::minutes(5)); }
    [[nodiscard]] SteadyClock::duration busy() const { return busy_; }

private:
    ManualExecutor inner_;
    SteadyClock::duration busy_{};
};

}  // namespace rizi::bench
