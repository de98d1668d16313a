/*
 * Hands a fixed number of slots to coroutines, first come, first served. An awaiter tries for a
 * slot in await_ready, tries again in enqueue, and otherwise leaves a pointer to its waiter in the
 * queue, from which release or cancelWaiter takes it to resume the coroutine. The mutex guards
 * both the count and the queue, and waiters are queued only while active equals slots.
 */
#include "base/work_limiter.hpp"

#include <algorithm>

namespace rizi {

WorkLimiter::WorkLimiter(std::size_t slots) : state_(std::make_shared<State>(slots)) {
    RIZI_EXPECTS(slots > 0);
}

void WorkLimiter::State::release() {
    Waiter* next = nullptr;
    {
        std::lock_guard lock(mutex);
        if (queue.empty()) {
            RIZI_ASSERT(active > 0);
            --active;
            return;
        }
        next = queue.front();  // the slot passes straight to it: `active` stays
        queue.pop_front();
    }
    // Called after the lock is gone, so a coroutine that runs at once can use the limiter without
    // blocking on this mutex.
    detail::resumeOn(next->executor, next->handle);
}

void WorkLimiter::State::cancelWaiter(Waiter* waiter) {
    {
        std::lock_guard lock(mutex);
        auto it = std::find(queue.begin(), queue.end(), waiter);
        if (it == queue.end()) return;  // already admitted: it will resume with a permit
        queue.erase(it);
        waiter->cancelled = true;
    }
    detail::resumeOn(waiter->executor, waiter->handle);
}

bool WorkLimiter::State::tryAdmitLocked() {
    if (active < slots && queue.empty()) {
        ++active;
        return true;
    }
    return false;
}

bool WorkLimiter::AcquireAwaiter::await_ready() {
    std::lock_guard lock(state_->mutex);
    return state_->tryAdmitLocked();
}

bool WorkLimiter::AcquireAwaiter::enqueue() {
    std::lock_guard lock(state_->mutex);
    // Asked again under the same lock as push_back. A slot freed since await_ready would have
    // found no one queued, and this waiter would sleep beside a free slot.
    if (state_->tryAdmitLocked()) return false;
    state_->queue.push_back(&waiter_);
    return true;
}

WorkLimiter::Permit WorkLimiter::AcquireAwaiter::await_resume() {
    registration_.reset();
    // A cancelled waiter left the queue without a slot, so there is none to give back before
    // throwing.
    if (waiter_.cancelled) throw CancelledError();
    return Permit(state_);
}

std::size_t WorkLimiter::activeCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->active;
}

std::size_t WorkLimiter::waitingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

}  // namespace rizi
