#include "base/freed_memory.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace rizi::freed_memory {
namespace {

constexpr std::string_view kTunables = "GLIBC_TUNABLES";
constexpr std::string_view kCacheOff = "glibc.malloc.tcache_count=0";
// Set for the second start: what the tunables were before, so that programs this one starts
// (the browser, the desktop's opener) inherit the environment as it was.
constexpr std::string_view kTunablesBefore = "RIZI_GLIBC_TUNABLES_BEFORE";

std::string environmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

void overwriteOnFree(char** argv) {
    const std::string tunables = environmentValue(kTunables);
    if (const char* before = std::getenv(std::string(kTunablesBefore).c_str()); before != nullptr) {
        // The second start: the tunable is in force; the environment goes back to what it was.
        if (*before == '\0') {
            ::unsetenv(std::string(kTunables).c_str());
        } else {
            ::setenv(std::string(kTunables).c_str(), before, 1);
        }
        ::unsetenv(std::string(kTunablesBefore).c_str());
    } else if (tunables.find(kCacheOff) == std::string::npos) {
        const std::string next = tunables.empty() ? std::string(kCacheOff) : tunables + ":" + std::string(kCacheOff);
        ::setenv(std::string(kTunablesBefore).c_str(), tunables.c_str(), 1);
        ::setenv(std::string(kTunables).c_str(), next.c_str(), 1);
        ::execv("/proc/self/exe", argv);
        // Not restarted: the cache stays on and the environment as it was.
        ::unsetenv(std::string(kTunablesBefore).c_str());
        if (tunables.empty()) {
            ::unsetenv(std::string(kTunables).c_str());
        } else {
            ::setenv(std::string(kTunables).c_str(), tunables.c_str(), 1);
        }
    }
    ::mallopt(M_PERTURB, kFillByte);
}

}  // namespace rizi::freed_memory
