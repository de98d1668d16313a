/*
 * A result holds either a value or an error, and the type carries which one it is. A function
 * returns a plain value for success or `fail(error)` for failure, and both convert implicitly to
 * its Result. Callers test hasValue() before they touch value() or error(), since each accessor
 * has that as its precondition. The void form keeps only an optional error.
 */
#pragma once

// An expected-style result: a value or a typed error. Errors are values in the core; the
// error types carry the product's sentences.

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/contracts.hpp"

namespace rizi {

// A wrapper that marks its content as an error, so a Result whose T and E are the same type still
// knows which one it was given.
template <class E>
struct Failure {
    E error;
};

// The decay makes the Failure own its error: an lvalue is copied into it, an rvalue moved.
template <class E>
[[nodiscard]] Failure<std::decay_t<E>> fail(E&& error) {
    return Failure<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    using ValueType = T;
    using ErrorType = E;

    Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    // Builds T in one step from something it can be constructed from, so a function returning
    // Result<std::string, E> can return "text" directly. Result and T themselves are excluded,
    // which leaves them to the other constructors.
    template <class U, std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Result> &&
                                            !std::is_same_v<std::decay_t<U>, T>,
                                        int> = 0>
    Result(U&& value) : storage_(std::in_place_index<0>, T(std::forward<U>(value))) {}
    template <class F>
    Result(Failure<F> failure) : storage_(std::in_place_index<1>, E(std::move(failure.error))) {}

    [[nodiscard]] bool hasValue() const noexcept { return storage_.index() == 0; }
    explicit operator bool() const noexcept { return hasValue(); }

    [[nodiscard]] T& value() & {
        RIZI_EXPECTS(hasValue());
        return std::get<0>(storage_);
    }
    [[nodiscard]] const T& value() const& {
        RIZI_EXPECTS(hasValue());
        return std::get<0>(storage_);
    }
    // Moves the value out but leaves the index alone, so hasValue() still answers true afterwards.
    [[nodiscard]] T&& value() && {
        RIZI_EXPECTS(hasValue());
        return std::get<0>(std::move(storage_));
    }
    [[nodiscard]] const E& error() const& {
        RIZI_EXPECTS(!hasValue());
        return std::get<1>(storage_);
    }
    [[nodiscard]] E&& error() && {
        RIZI_EXPECTS(!hasValue());
        return std::get<1>(std::move(storage_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // Copies the stored value; the fallback expression is evaluated by the caller even when it is
    // not used.
    template <class U>
    [[nodiscard]] T valueOr(U&& fallback) const& {
        return hasValue() ? std::get<0>(storage_) : T(std::forward<U>(fallback));
    }

private:
    // Index 0 is the value and index 1 the error; access is by index because T and E may be the
    // same type.
    std::variant<T, E> storage_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using ValueType = void;
    using ErrorType = E;

    Result() = default;
    template <class F>
    Result(Failure<F> failure) : error_(std::in_place, E(std::move(failure.error))) {}

    [[nodiscard]] bool hasValue() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return hasValue(); }
    [[nodiscard]] const E& error() const& {
        RIZI_EXPECTS(!hasValue());
        return *error_;
    }
    [[nodiscard]] E&& error() && {
        RIZI_EXPECTS(!hasValue());
        return std::move(*error_);
    }

private:
    // Empty means success, which is why `return {}` reports success.
    std::optional<E> error_;
};

}  // namespace rizi
