#pragma once

// A move-only unit of work: what executors run and timers post. std::function needs
// copyable callables, and work often owns move-only things (promises, buffers, handles).

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace rizi {

class Job final {
public:
    Job() = default;

    template <class F>
    requires(!std::same_as<std::decay_t<F>, Job> && std::invocable<std::decay_t<F>&>)
        Job(F&& callable)  // NOLINT(google-explicit-constructor): lambdas convert where work is expected
        : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(callable))) {}

    Job(Job&&) noexcept = default;
    Job& operator=(Job&&) noexcept = default;

    void operator()() { impl_->call(); }
    explicit operator bool() const noexcept { return impl_ != nullptr; }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void call() = 0;
    };
    template <class F>
    struct Impl final : Base {
        explicit Impl(F&& f) : callable(std::move(f)) {}
        explicit Impl(const F& f) : callable(f) {}
        void call() override { callable(); }
        F callable;
    };
    std::unique_ptr<Base> impl_;
};

}  // namespace rizi
