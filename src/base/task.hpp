#pragma once

// Coroutines. A Task<T> is lazy: it starts when awaited by another task or when spawned on an
// executor, and from then on it belongs to that executor: every awaiter of the runtime hands
// the coroutine back by posting it there, never by resuming it on a foreign thread.
//
// Cancellation is cooperative and checked at every co_await: a task whose token is cancelled
// stops at its next await (before suspending, or right after resuming) by throwing
// CancelledError, which unwinds the coroutine and ends the task as cancelled. Awaited child
// tasks share their parent's executor and token.

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/cancellation.hpp"
#include "base/contracts.hpp"
#include "base/executor.hpp"

namespace rizi {

template <class T>
class Task;

// Thrown inside coroutines only, to unwind a cancelled task. Never reaches a view.
struct CancelledError final : std::exception {
    [[nodiscard]] const char* what() const noexcept override { return "The work was cancelled."; }
};

namespace detail {

// Posts the resumption of `handle` to `executor`. Awaiters use this instead of resuming inline.
inline void resumeOn(Executor* executor, std::coroutine_handle<> handle) {
    RIZI_EXPECTS(executor != nullptr);
    executor->post([handle] { handle.resume(); });
}

template <class A>
decltype(auto) toAwaiter(A&& awaitable) {
    if constexpr (requires { std::forward<A>(awaitable).operator co_await(); }) {
        return std::forward<A>(awaitable).operator co_await();
    } else {
        return std::forward<A>(awaitable);
    }
}

class PromiseBase;

template <class A>
struct Uncancellable {
    A inner;
};
template <class T>
struct IsUncancellable : std::false_type {};
template <class A>
struct IsUncancellable<Uncancellable<A>> : std::true_type {};

// Wraps every awaiter of a task to check cancellation before suspending and after resuming.
template <class Awaiter>
class CheckedAwaiter {
public:
    CheckedAwaiter(Awaiter&& inner, const PromiseBase* promise) : inner_(std::move(inner)), promise_(promise) {}

    bool await_ready();
    template <class P>
    auto await_suspend(std::coroutine_handle<P> handle) {
        return inner_.await_suspend(handle);
    }
    decltype(auto) await_resume();

private:
    Awaiter inner_;
    const PromiseBase* promise_;
    bool skipped_ = false;
};

class PromiseBase {
public:
    [[nodiscard]] Executor* executor() const { return executor_; }
    [[nodiscard]] const CancellationToken& token() const { return token_; }
    void bind(Executor* executor, CancellationToken token) {
        executor_ = executor;
        token_ = std::move(token);
    }
    void setContinuation(std::coroutine_handle<> continuation) { continuation_ = continuation; }

    std::suspend_always initial_suspend() const noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) const noexcept {
            auto continuation = handle.promise().continuation_;
            return continuation ? continuation : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }

    void unhandled_exception() { exception_ = std::current_exception(); }

    template <class A>
    auto await_transform(A&& awaitable) {
        if constexpr (IsUncancellable<std::decay_t<A>>::value) {
            return std::move(awaitable.inner);  // awaited whatever the task's token says
        } else {
            using Awaiter = std::decay_t<decltype(toAwaiter(std::forward<A>(awaitable)))>;
            return CheckedAwaiter<Awaiter>(toAwaiter(std::forward<A>(awaitable)), this);
        }
    }

    void rethrowIfFailed() const {
        if (exception_) std::rethrow_exception(exception_);
    }

private:
    Executor* executor_ = nullptr;
    CancellationToken token_;
    std::coroutine_handle<> continuation_;
    std::exception_ptr exception_;
};

template <class Awaiter>
bool CheckedAwaiter<Awaiter>::await_ready() {
    if (promise_->token().isCancelled()) {
        skipped_ = true;
        return true;
    }
    return inner_.await_ready();
}

template <class Awaiter>
decltype(auto) CheckedAwaiter<Awaiter>::await_resume() {
    if (skipped_) throw CancelledError();
    // The inner result is taken first so that anything it owns (a permit, an item) is released
    // by its destructor when cancellation unwinds.
    if constexpr (std::is_void_v<decltype(inner_.await_resume())>) {
        inner_.await_resume();
        if (promise_->token().isCancelled()) throw CancelledError();
    } else {
        decltype(auto) result = inner_.await_resume();
        if (promise_->token().isCancelled()) throw CancelledError();
        return result;
    }
}

template <class T>
class TaskPromise final : public PromiseBase {
public:
    Task<T> get_return_object();
    template <class U>
    void return_value(U&& value) {
        value_.emplace(std::forward<U>(value));
    }
    T takeResult() {
        rethrowIfFailed();
        RIZI_ASSERT(value_.has_value());
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class TaskPromise<void> final : public PromiseBase {
public:
    Task<void> get_return_object();
    void return_void() const noexcept {}
    void takeResult() const { rethrowIfFailed(); }
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task final {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { destroy(); }

    [[nodiscard]] bool isValid() const { return static_cast<bool>(handle_); }

    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) {
            auto& parentPromise = parent.promise();
            handle.promise().bind(parentPromise.executor(), parentPromise.token());
            handle.promise().setContinuation(parent);
            return handle;
        }
        T await_resume() { return handle.promise().takeResult(); }
    };
    Awaiter operator co_await() && {
        RIZI_EXPECTS(handle_);
        return Awaiter{handle_};
    }

    // For spawning: hands the coroutine over.
    Handle release() { return std::exchange(handle_, {}); }

private:
    void destroy() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

// Awaits `awaiter` even in a cancelled task: for clean-up that must finish (keeping unsaved
// changes for the next opening) after the work that needed it was cancelled. The awaiter must
// not itself follow the token (use TaskHandle::waitRegardless).
template <class A>
detail::Uncancellable<std::decay_t<A>> uncancellable(A&& awaiter) {
    return detail::Uncancellable<std::decay_t<A>>{std::forward<A>(awaiter)};
}

// The executor and token of the calling task: `auto& context = co_await currentTaskContext();`
struct TaskContext {
    Executor* executor;
    CancellationToken token;
};
struct CurrentTaskContextAwaiter {
    TaskContext context{};
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        context = TaskContext{handle.promise().executor(), handle.promise().token()};
        return false;  // never actually suspends
    }
    TaskContext await_resume() { return context; }
};
inline CurrentTaskContextAwaiter currentTaskContext() {
    return {};
}

// Throws CancelledError when the calling task's token is cancelled; for long loops with no
// other await in them.
struct CheckCancellationAwaiter {
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};
inline CheckCancellationAwaiter checkCancellation() {
    return {};
}

// Gives the executor's other work a turn, then goes on (on the same executor).
struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) const {
        detail::resumeOn(handle.promise().executor(), handle);
    }
    void await_resume() const noexcept {}
};
inline YieldAwaiter yieldNow() {
    return {};
}

// Runs blocking `work` on `target` (a worker pool, a serial queue) and resumes the calling
// task on its own executor with the result. The work itself is not interrupted by
// cancellation; the task stops when it resumes.
template <class F>
class RunOnAwaiter {
public:
    using R = std::invoke_result_t<F&>;
    RunOnAwaiter(Executor& target, F work) : target_(&target), work_(std::move(work)) {}

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) {
        Executor* home = handle.promise().executor();
        target_->post([this, handle, home] {
            try {
                if constexpr (std::is_void_v<R>) {
                    work_();
                    done_ = true;
                } else {
                    result_.emplace(work_());
                }
            } catch (...) {
                exception_ = std::current_exception();
            }
            detail::resumeOn(home, handle);
        });
    }
    R await_resume() {
        if (exception_) std::rethrow_exception(exception_);
        if constexpr (!std::is_void_v<R>) return std::move(*result_);
    }

private:
    Executor* target_;
    F work_;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result_{};
    bool done_ = false;
    std::exception_ptr exception_;
};

template <class F>
RunOnAwaiter<std::decay_t<F>> runOn(Executor& target, F&& work) {
    return RunOnAwaiter<std::decay_t<F>>(target, std::forward<F>(work));
}

}  // namespace rizi
