/*
 * Measures the throughput of sealing, opening and hashing; keys, random input and the box to open
 * are made before each timed loop, so their cost stays out of the figures.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/crypto.hpp"

namespace {

using rizi::crypto::SymmetricKey;

constexpr std::int64_t kFourKiB = 4 * 1024;
constexpr std::int64_t kOneMiB = 1024 * 1024;

void bmAesGcmSeal(benchmark::State& state) {
    const auto key = SymmetricKey::generate();
    const auto plaintext = rizi::crypto::randomBytes(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::uint8_t> aad(16, 0x5a);
    for (auto _ : state) {
        auto box = rizi::crypto::seal(key, plaintext, aad);
        benchmark::DoNotOptimize(box.tag);
    }
    // Counts plaintext only, without the 16 bytes of associated data: 1,000 rounds at 4 KiB report
    // 4,096,000 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bmAesGcmSeal)->Arg(kFourKiB)->Arg(kOneMiB);

void bmAesGcmOpen(benchmark::State& state) {
    const auto key = SymmetricKey::generate();
    const auto plaintext = rizi::crypto::randomBytes(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::uint8_t> aad(16, 0x5a);
    // Sealed once under the key and associated data that every open below must repeat to
    // authenticate.
    const auto box = rizi::crypto::seal(key, plaintext, aad);
    for (auto _ : state) {
        auto opened = rizi::crypto::open(key, box, aad);
        if (!opened) {
            // Marking the error does not leave the loop, hence the break.
            state.SkipWithError("authentication failed");
            break;
        }
        benchmark::DoNotOptimize(opened->data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(bmAesGcmOpen)->Arg(kFourKiB)->Arg(kOneMiB);

void bmSha256(benchmark::State& state) {
    const auto data = rizi::crypto::randomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto digest = rizi::crypto::sha256(data);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// At 1 MiB the fixed cost per call hardly shows.
BENCHMARK(bmSha256)->Arg(kOneMiB);

}  // namespace
