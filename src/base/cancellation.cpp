/*
 * Keeps one shared state behind a source, its tokens and its registrations: a flag, plus the
 * callbacks waiting for it. One mutex covers both, so a callback that arrives during cancellation
 * is either queued before the flag flips or run by the thread registering it. Callbacks run with
 * the mutex released, and the running one's id and thread are recorded so that removing it can
 * wait for its end.
 */
#include "base/cancellation.hpp"

#include <atomic>
#include <utility>

namespace rizi {
namespace detail {

struct CancellationState {
    std::mutex mutex;
    std::condition_variable callbackFinished;
    std::atomic<bool> cancelled{false};
    std::uint64_t nextId = 1;
    std::vector<std::pair<std::uint64_t, Job>> callbacks;
    // Zero while no callback runs; ids start at 1, so it then matches no registration.
    std::uint64_t runningId = 0;
    std::thread::id runningThread;
    // Keeps a linked source's registration on its parent alive as long as the source.
    CancellationRegistration parentLink;

    void cancel() {
        std::unique_lock lock(mutex);
        if (cancelled.exchange(true)) return;
        runningThread = std::this_thread::get_id();
        while (!callbacks.empty()) {
            // Taken out of the list before the unlock, so deregister() no longer finds it there
            // and goes by runningId instead.
            auto [id, callback] = std::move(callbacks.front());
            callbacks.erase(callbacks.begin());
            runningId = id;
            lock.unlock();
            callback();
            lock.lock();
            runningId = 0;
            callbackFinished.notify_all();
        }
    }

    void deregister(std::uint64_t id) {
        std::unique_lock lock(mutex);
        for (auto it = callbacks.begin(); it != callbacks.end(); ++it) {
            if (it->first == id) {
                Job removed = std::move(it->second);
                callbacks.erase(it);
                lock.unlock();  // the callback's captures die outside the lock
                return;
            }
        }
        // Not in the list means finished or running right now. A callback that drops its own
        // registration must not wait here, as it would wait for itself.
        if (runningId == id && runningThread != std::this_thread::get_id()) {
            callbackFinished.wait(lock, [&] { return runningId != id; });
        }
    }
};

}  // namespace detail

CancellationRegistration::CancellationRegistration(std::shared_ptr<detail::CancellationState> state, std::uint64_t id)
    : state_(std::move(state)), id_(id) {}

CancellationRegistration::~CancellationRegistration() {
    reset();
}

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void CancellationRegistration::reset() {
    if (state_ && id_ != 0) state_->deregister(id_);
    state_.reset();
    id_ = 0;
}

bool CancellationToken::isCancelled() const {
    return state_ && state_->cancelled.load(std::memory_order_acquire);
}

CancellationRegistration CancellationToken::onCancel(Job callback) const {
    if (!state_) return {};
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled.load()) {
            const auto id = state_->nextId++;
            state_->callbacks.emplace_back(id, std::move(callback));
            return CancellationRegistration(state_, id);
        }
    }
    callback();
    return {};
}

CancellationSource::CancellationSource() : state_(std::make_shared<detail::CancellationState>()) {}

CancellationSource CancellationSource::linkedTo(const CancellationToken& parent) {
    CancellationSource source;
    // Weak, because the parent keeps this callback while the source's parentLink keeps the
    // parent's state; a strong pointer would close a cycle.
    std::weak_ptr<detail::CancellationState> weak = source.state_;
    auto link = parent.onCancel([weak] {
        if (auto state = weak.lock()) state->cancel();
    });
    // Locked only after onCancel(): with a cancelled parent, that call has just run cancel() on
    // this thread, which takes the same mutex.
    std::lock_guard lock(source.state_->mutex);
    source.state_->parentLink = std::move(link);
    return source;
}

void CancellationSource::cancel() const {
    state_->cancel();
}

bool CancellationSource::isCancelled() const {
    return state_->cancelled.load(std::memory_order_acquire);
}

}  // namespace rizi
