#pragma once

// Admits at most `slots` pieces of work at once, in the order they asked. A waiter that is
// cancelled leaves the queue; a freed slot goes straight to the next waiter, so nobody can
// overtake the queue.

#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "base/task.hpp"

namespace rizi {

class WorkLimiter final {
    struct Waiter {
        Executor* executor = nullptr;
        std::coroutine_handle<> handle;
        bool cancelled = false;
    };
    struct State {
        explicit State(std::size_t slotCount) : slots(slotCount) {}
        std::mutex mutex;
        const std::size_t slots;
        std::size_t active = 0;
        std::deque<Waiter*> queue;

        // Takes a free slot when nobody is queued ahead; the caller holds `mutex`.
        bool tryAdmitLocked();
        void release();
        void cancelWaiter(Waiter* waiter);
    };

public:
    explicit WorkLimiter(std::size_t slots);

    // Held while the work runs; gives the slot back when destroyed.
    class [[nodiscard]] Permit final {
    public:
        Permit() = default;
        explicit Permit(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Permit(Permit&& other) noexcept = default;
        Permit& operator=(Permit&& other) noexcept {
            if (this != &other) {
                reset();
                state_ = std::move(other.state_);
            }
            return *this;
        }
        ~Permit() { reset(); }
        void reset() {
            if (state_) state_->release();
            state_.reset();
        }
        [[nodiscard]] bool isHeld() const { return state_ != nullptr; }

    private:
        std::shared_ptr<State> state_;
    };

    class AcquireAwaiter {
    public:
        explicit AcquireAwaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
        bool await_ready();
        template <class P>
        bool await_suspend(std::coroutine_handle<P> handle) {
            waiter_.executor = handle.promise().executor();
            waiter_.handle = handle;
            if (!enqueue()) return false;
            registration_ = handle.promise().token().onCancel([this] { state_->cancelWaiter(&waiter_); });
            return true;
        }
        Permit await_resume();

    private:
        bool enqueue();  // false when a slot was free after all
        std::shared_ptr<State> state_;
        Waiter waiter_;
        CancellationRegistration registration_;
    };

    // co_await limiter.acquire() -> Permit
    AcquireAwaiter acquire() { return AcquireAwaiter(state_); }

    [[nodiscard]] std::size_t activeCount() const;
    [[nodiscard]] std::size_t waitingCount() const;

private:
    std::shared_ptr<State> state_;
};

}  // namespace rizi
