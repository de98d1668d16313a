/*
 * Arranges at startup for freed heap blocks to be overwritten, and zeroes vector registers on
 * request. The startup half may run twice in the same process: the first pass changes the
 * environment and executes the program again, and the second recognises a marker variable and puts
 * the environment back. Both passes end by setting the fill byte, as does a start that needs no
 * second pass. The register half picks its instructions by what the processor supports.
 */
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

// Unset and empty both come back as an empty string. Where that difference matters, as for the
// marker, the caller asks getenv itself.
std::string environmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

// The marker's presence, not its value, tells the second start: it is set even when the tunables
// were empty, so a tunable that had no effect cannot cause an endless chain of restarts.
void overwriteOnFree(char** argv) {
    // A copy, because the setenv calls below replace the variable and a failed exec needs the old
    // text back.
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
        // Tunables are separated by colons, so existing ones are kept: "a=1" becomes
        // "a=1:glibc.malloc.tcache_count=0".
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

#if defined(__x86_64__)
namespace {

// Needs AVX-512, so call it only after the processor check. These sixteen need their own
// instructions because vzeroall reaches only registers 0 to 15.
__attribute__((target("avx512f"))) void clearUpperSixteen() {
    asm volatile(
        "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
        "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
        "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
        "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
        "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
        "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
        "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
        "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31" ::
            : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26",
              "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}

// With AVX-512 this also clears the upper halves of the first sixteen.
__attribute__((target("avx"))) void clearFirstSixteen() {
    asm volatile("vzeroall" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
                       "xmm12", "xmm13", "xmm14", "xmm15");
}

// These SSE2 instructions belong to every x86-64 processor, so no target attribute is needed.
void clearBaseSixteen() {
    asm volatile(
        "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
        "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
        "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
        "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15" ::
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12",
              "xmm13", "xmm14", "xmm15");
}

}  // namespace

void clearVectorRegisters() {
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    static const bool avx = __builtin_cpu_supports("avx");
    // With AVX-512 both steps run: 16 registers of 64 bytes here and 16 more below, 2048 bytes in
    // all.
    if (avx512) clearUpperSixteen();
    if (avx) {
        clearFirstSixteen();
    } else {
        clearBaseSixteen();
    }
}
#else
void clearVectorRegisters() {}
#endif

}  // namespace rizi::freed_memory
