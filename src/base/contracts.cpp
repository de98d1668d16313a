#include "base/contracts.hpp"

#include <cstdio>
#include <cstdlib>

namespace rizi::detail {

void contractFailed(const char* kind, const char* condition, const char* file, int line) noexcept {
    // Plain stdio on purpose: the logger itself may be what broke.
    std::fprintf(stderr, "Contract violation kind=%s condition=\"%s\" file=%s line=%d\n", kind, condition, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace rizi::detail
