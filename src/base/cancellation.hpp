#pragma once

// Cooperative cancellation. A source cancels once; its tokens tell whoever holds them, and
// callbacks registered on a token run when it is cancelled. Work checks its token at every
// suspension point and stops there; nothing is torn down from outside.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/job.hpp"

namespace rizi {

namespace detail {
struct CancellationState;
}

// Deregisters its callback when destroyed. If the callback is running on another thread at
// that moment, destruction waits for it to return, so the callback never outlives what it uses.
class [[nodiscard]] CancellationRegistration final {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::shared_ptr<detail::CancellationState> state, std::uint64_t id);
    ~CancellationRegistration();
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;

    void reset();

private:
    std::shared_ptr<detail::CancellationState> state_;
    std::uint64_t id_ = 0;
};

class CancellationToken final {
public:
    CancellationToken() = default;  // a token that is never cancelled

    [[nodiscard]] bool isCancelled() const;
    [[nodiscard]] bool canBeCancelled() const { return state_ != nullptr; }
    // Runs `callback` once when the token is cancelled; at once, on this thread, if it already is.
    // Callbacks must be short and must not wait on the work they cancel (post, don't resume).
    CancellationRegistration onCancel(Job callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> state_;
};

class CancellationSource final {
public:
    CancellationSource();
    // A source that is also cancelled when `parent` is.
    [[nodiscard]] static CancellationSource linkedTo(const CancellationToken& parent);

    void cancel() const;
    [[nodiscard]] bool isCancelled() const;
    [[nodiscard]] CancellationToken token() const { return CancellationToken(state_); }

private:
    std::shared_ptr<detail::CancellationState> state_;
};

}  // namespace rizi
