/*
 * Answers the current date from a replaceable clock held in an atomic pointer, or from the system
 * clock when none is set.
 */
#include "model/model_clock.hpp"

#include <atomic>
#include <chrono>

namespace rizi::model {
namespace {
std::atomic<const Clock*> gClock{nullptr};
}

Date modelNow() {
    if (const Clock* clock = gClock.load(std::memory_order_acquire)) return clock->now();
    return Date::fromSystemTime(std::chrono::system_clock::now());
}

void setModelClock(const Clock* clock) {
    gClock.store(clock, std::memory_order_release);
}

}  // namespace rizi::model
