// The registers a sleeping thread keeps: clearing them leaves none of the bytes they carried.

#include "base/freed_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace rizi::freed_memory {
namespace {

#if defined(__x86_64__)
using Block = std::array<unsigned char, 64>;

// Loads 64 bytes into zmm31, clears if asked, and stores the register again. The attribute enables
// AVX-512 for this function alone, so the caller must check the processor first. The clobber tells
// the compiler that the register is overwritten.
__attribute__((target("avx512f"))) Block throughUpperRegister(const Block& in, bool clear) {
    Block out{};
    asm volatile("vmovdqu64 %0, %%zmm31" ::"m"(in) : "xmm31");
    if (clear) clearVectorRegisters();
    asm volatile("vmovdqu64 %%zmm31, %0" : "=m"(out)::);
    return out;
}

// The same trip through xmm15, which moves 16 bytes; the other 48 bytes of the result stay zero
// from its initialisation and say nothing about the register.
__attribute__((target("avx"))) Block throughFirstRegister(const Block& in, bool clear) {
    Block out{};
    asm volatile("vmovdqu %0, %%xmm15" ::"m"(in) : "xmm15");
    if (clear) clearVectorRegisters();
    asm volatile("vmovdqu %%xmm15, %0" : "=m"(out)::);
    return out;
}

TEST(VectorRegistersTest, ClearingLeavesNoneOfTheBytesTheyCarried) {
    Block text{};
    std::memset(text.data(), 'M', text.size());
    struct Case {
        const char* name;
        bool supported;
        Block (*through)(const Block&, bool);
        // How many leading bytes the function really carries, and so how many may be compared.
        std::size_t width;
    };
    for (const Case& c : {Case{"upper sixteen", __builtin_cpu_supports("avx512f") != 0, throughUpperRegister, 64},
                          Case{"first sixteen", __builtin_cpu_supports("avx") != 0, throughFirstRegister, 16}}) {
        SCOPED_TRACE(c.name);
        // Calling the function without processor support would stop the test with an illegal
        // instruction.
        if (!c.supported) continue;
        const Block kept = c.through(text, false);
        EXPECT_TRUE(std::all_of(kept.begin(), kept.begin() + c.width, [](unsigned char b) { return b == 'M'; }))
            << "the register keeps what it carried: the check can see it";
        const Block left = c.through(text, true);
        EXPECT_TRUE(std::all_of(left.begin(), left.begin() + c.width, [](unsigned char b) { return b == 0; }));
    }
}
#endif

}  // namespace
}  // namespace rizi::freed_memory
