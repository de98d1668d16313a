/*
 * Passes items through a deque to a coroutine that awaits next(), parking the consumer as a Waiter
 * pointer when there is nothing to take. Whoever clears that pointer under the mutex, be it
 * send(), finish() or a cancellation, is the one who resumes the coroutine. The woken consumer
 * then takes its item from the deque itself, in await_resume(). The awaiter holds a plain pointer,
 * so the channel must outlive a pending next().
 */
#pragma once

// A bounded channel from producers on any thread to one consuming task. When the buffer is
// full new items are dropped and the oldest are kept (the capture stream must never block
// the audio thread). Finishing with an error delivers every buffered item first, then the
// error.

#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "base/result.hpp"
#include "base/task.hpp"

namespace rizi {

// With dropped the buffer was full and the item is lost. send() checks for the finish first, so a
// full channel that has finished answers terminated.
enum class SendResult { enqueued, dropped, terminated };

template <class T, class E>
class Channel final {
public:
    // Each call of next() gives an item, nothing (finished), or the error it finished with.
    using Next = Result<std::optional<T>, E>;

    static std::shared_ptr<Channel> create(std::size_t capacity) {
        // With capacity 0 the size test in send() would drop every item, even with a consumer
        // waiting.
        RIZI_EXPECTS(capacity > 0);
        return std::shared_ptr<Channel>(new Channel(capacity));
    }

    SendResult send(T item) {
        Waiter* toWake = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (finished_) return SendResult::terminated;
            if (buffer_.size() >= capacity_) return SendResult::dropped;
            buffer_.push_back(std::move(item));
            toWake = std::exchange(waiter_, nullptr);
        }
        wake(toWake);
        return SendResult::enqueued;
    }

    void finish() { finishWith(std::nullopt); }
    void finish(E error) { finishWith(std::optional<E>(std::move(error))); }

    [[nodiscard]] bool isFinished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    [[nodiscard]] std::size_t bufferedCount() const {
        std::lock_guard lock(mutex_);
        return buffer_.size();
    }

    class NextAwaiter;
    NextAwaiter next() { return NextAwaiter(this); }

private:
    struct Waiter {
        Executor* executor = nullptr;
        std::coroutine_handle<> handle;
        bool cancelled = false;
    };

public:
    class NextAwaiter {
    public:
        explicit NextAwaiter(Channel* channel) : channel_(channel) {}
        bool await_ready() {
            std::lock_guard lock(channel_->mutex_);
            return !channel_->buffer_.empty() || channel_->finished_;
        }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> handle) {
            waiter_.executor = handle.promise().executor();
            waiter_.handle = handle;
            {
                std::lock_guard lock(channel_->mutex_);
                // Looked at again because an item or the finish may have come after await_ready()
                // let go of the lock; returning false goes on without suspending.
                if (!channel_->buffer_.empty() || channel_->finished_) return false;
                RIZI_EXPECTS(channel_->waiter_ == nullptr);  // one consumer
                channel_->waiter_ = &waiter_;
            }
            registration_ = handle.promise().token().onCancel([this] { channel_->cancelWaiter(&waiter_); });
            return true;
        }
        Next await_resume() {
            // If the cancellation callback is running on another thread, this waits for it, since
            // it points into this awaiter.
            registration_.reset();
            // A cancelled consumer takes nothing; what is buffered stays for a later next().
            if (waiter_.cancelled) throw CancelledError();
            std::lock_guard lock(channel_->mutex_);
            if (!channel_->buffer_.empty()) {
                T item = std::move(channel_->buffer_.front());
                channel_->buffer_.pop_front();
                return std::optional<T>(std::move(item));
            }
            // Reached only with an empty buffer. error_ stays set, so a further next() reports it
            // again.
            if (channel_->error_) return fail(*channel_->error_);
            return std::optional<T>();
        }

    private:
        Channel* channel_;
        Waiter waiter_;
        CancellationRegistration registration_;
    };

private:
    explicit Channel(std::size_t capacity) : capacity_(capacity) {}

    void finishWith(std::optional<E> error) {
        Waiter* toWake = nullptr;
        {
            std::lock_guard lock(mutex_);
            // The first finish wins: a later one cannot replace its error or add one.
            if (finished_) return;
            finished_ = true;
            error_ = std::move(error);
            toWake = std::exchange(waiter_, nullptr);
        }
        wake(toWake);
    }

    void cancelWaiter(Waiter* waiter) {
        {
            std::lock_guard lock(mutex_);
            // send() or finishWith() already took the waiter and resumes it; resuming the same
            // suspension twice would be undefined behaviour.
            if (waiter_ != waiter) return;
            waiter_ = nullptr;
            waiter->cancelled = true;
        }
        wake(waiter);
    }

    static void wake(Waiter* waiter) {
        if (waiter != nullptr) detail::resumeOn(waiter->executor, waiter->handle);
    }

    mutable std::mutex mutex_;
    const std::size_t capacity_;
    std::deque<T> buffer_;
    bool finished_ = false;
    std::optional<E> error_;
    Waiter* waiter_ = nullptr;
};

}  // namespace rizi
