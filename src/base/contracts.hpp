#pragma once

// Contract checks that stay on in release builds. A failed check is a programming error:
// it logs the condition and where it failed (never a value) and aborts.

namespace rizi::detail {
[[noreturn]] void contractFailed(const char* kind, const char* condition, const char* file, int line) noexcept;
}

#define RIZI_EXPECTS(cond) \
    ((cond) ? static_cast<void>(0) : ::rizi::detail::contractFailed("precondition", #cond, __FILE__, __LINE__))
#define RIZI_ENSURES(cond) \
    ((cond) ? static_cast<void>(0) : ::rizi::detail::contractFailed("postcondition", #cond, __FILE__, __LINE__))
#define RIZI_ASSERT(cond) \
    ((cond) ? static_cast<void>(0) : ::rizi::detail::contractFailed("invariant", #cond, __FILE__, __LINE__))
