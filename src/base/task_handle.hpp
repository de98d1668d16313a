#pragma once

// Spawned tasks. `spawn` starts a task on an executor and returns a TaskHandle: the stored,
// cancellable task that owners keep (one opening, one lock, one sweep at a time). A handle is
// shared: several callers can await its value. A waiter that is cancelled stops waiting at
// once, but the work goes on; only the handle's `cancel` cancels the work.

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/task.hpp"

namespace rizi {

namespace detail {

template <class T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

struct SharedWaiter {
    Executor* executor = nullptr;
    std::coroutine_handle<> handle;
    bool cancelled = false;
};

template <class T>
struct SharedTaskState {
    explicit SharedTaskState(CancellationSource source) : source(std::move(source)) {}

    CancellationSource source;
    std::mutex mutex;
    bool done = false;
    bool cancelled = false;  // ended by CancelledError
    std::optional<StoredValue<T>> value;
    std::exception_ptr exception;
    std::vector<SharedWaiter*> waiters;

    void complete() {
        std::vector<SharedWaiter*> toWake;
        {
            std::lock_guard lock(mutex);
            done = true;
            toWake.swap(waiters);
        }
        for (auto* waiter : toWake) resumeOn(waiter->executor, waiter->handle);
    }

    // Called from a waiter's cancellation callback: wakes it only if completion has not.
    void cancelWaiter(SharedWaiter* waiter) {
        {
            std::lock_guard lock(mutex);
            auto it = std::find(waiters.begin(), waiters.end(), waiter);
            if (it == waiters.end()) return;
            waiters.erase(it);
            waiter->cancelled = true;
        }
        resumeOn(waiter->executor, waiter->handle);
    }
};

// The coroutine that owns a spawned task: it starts it, records the outcome and frees itself.
struct RootCoroutine {
    struct promise_type final : PromiseBase {
        RootCoroutine get_return_object() {
            return RootCoroutine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

template <class T>
RootCoroutine runRoot(Task<T> task, std::shared_ptr<SharedTaskState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value.emplace();
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (const CancelledError&) {
        state->cancelled = true;
    } catch (...) {
        state->exception = std::current_exception();
    }
    state->complete();
}

}  // namespace detail

template <class T = void>
class TaskHandle final {
public:
    TaskHandle() = default;

    // Cancels the work itself (cooperatively: it stops at its next await).
    void cancel() const {
        if (state_) state_->source.cancel();
    }
    [[nodiscard]] bool isValid() const { return state_ != nullptr; }
    // Whether both handles own the same work.
    [[nodiscard]] bool sameWork(const TaskHandle& other) const { return state_ == other.state_; }
    [[nodiscard]] bool isCancelRequested() const { return state_ && state_->source.isCancelled(); }
    [[nodiscard]] bool isDone() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->done;
    }
    // Whether the work ended by cancellation (only meaningful once done).
    [[nodiscard]] bool wasCancelled() const { return isDone() && state_->cancelled; }
    [[nodiscard]] std::exception_ptr failure() const { return isDone() ? state_->exception : nullptr; }
    [[nodiscard]] bool hasValue() const { return isDone() && state_->value.has_value(); }
    template <class U = T>
    requires(!std::is_void_v<U>) [[nodiscard]] const U& value() const {
        RIZI_EXPECTS(hasValue());
        return *state_->value;
    }

    // co_await handle.wait(): the value (copied), or the work's failure rethrown, or
    // CancelledError when the work was cancelled or the waiter itself is.
    class WaitAwaiter {
    public:
        explicit WaitAwaiter(std::shared_ptr<detail::SharedTaskState<T>> state, bool followsCancellation = true)
            : state_(std::move(state)), followsCancellation_(followsCancellation) {}
        bool await_ready() {
            std::lock_guard lock(state_->mutex);
            return state_->done;
        }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> handle) {
            waiter_.executor = handle.promise().executor();
            waiter_.handle = handle;
            {
                std::lock_guard lock(state_->mutex);
                if (state_->done) return false;
                state_->waiters.push_back(&waiter_);
            }
            if (followsCancellation_) {
                registration_ = handle.promise().token().onCancel([this] { state_->cancelWaiter(&waiter_); });
            }
            return true;
        }
        T await_resume() {
            registration_.reset();
            if (waiter_.cancelled) throw CancelledError();
            if (state_->exception) std::rethrow_exception(state_->exception);
            if (state_->cancelled) throw CancelledError();
            if constexpr (!std::is_void_v<T>) return *state_->value;
        }

    private:
        std::shared_ptr<detail::SharedTaskState<T>> state_;
        bool followsCancellation_;
        detail::SharedWaiter waiter_;
        CancellationRegistration registration_;
    };
    WaitAwaiter wait() const {
        RIZI_EXPECTS(state_);
        return WaitAwaiter(state_);
    }
    // Waits for the work even when the waiting task is cancelled (with uncancellable()).
    WaitAwaiter waitRegardless() const {
        RIZI_EXPECTS(state_);
        return WaitAwaiter(state_, false);
    }

    template <class U>
    friend TaskHandle<U> spawn(Executor& executor, Task<U> task, const CancellationToken& parent);

private:
    explicit TaskHandle(std::shared_ptr<detail::SharedTaskState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::SharedTaskState<T>> state_;
};

// Waits until the work has ended, however it ended: with a value, a failure or its own
// cancellation (where `waitRegardless` would throw). The waiter's own cancellation is not
// followed either: for sequences that must let running work finish before they go on.
template <class T>
Task<void> untilEnded(TaskHandle<T> handle) {
    try {
        co_await handle.waitRegardless();
    } catch (...) {
        // How the work ended is its owner's business.
    }
}

// Starts `task` on `executor` (its first step is posted, never run inline). The task is
// cancelled by the handle or, when given, by `parent`.
template <class T>
TaskHandle<T> spawn(Executor& executor, Task<T> task, const CancellationToken& parent = {}) {
    RIZI_EXPECTS(task.isValid());
    auto source = parent.canBeCancelled() ? CancellationSource::linkedTo(parent) : CancellationSource();
    auto state = std::make_shared<detail::SharedTaskState<T>>(source);
    auto root = detail::runRoot<T>(std::move(task), state);
    root.handle.promise().bind(&executor, source.token());
    detail::resumeOn(&executor, root.handle);
    return TaskHandle<T>(std::move(state));
}

}  // namespace rizi
