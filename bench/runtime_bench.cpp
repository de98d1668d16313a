// Costs of the runtime's moving parts: posting work, running a coroutine to completion,
// passing items through a channel.
#include <benchmark/benchmark.h>

#include "base/channel.hpp"
#include "base/executor.hpp"
#include "base/task_handle.hpp"

namespace {

void postAndRun(benchmark::State& state) {
    rizi::ManualExecutor executor;
    int counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) executor.post([&counter] { ++counter; });
        executor.runUntilIdle();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(postAndRun);

rizi::Task<int> leaf(int value) {
    co_await rizi::checkCancellation();
    co_return value + 1;
}

rizi::Task<int> chain(int depth) {
    int total = 0;
    for (int i = 0; i < depth; ++i) total += co_await leaf(i);
    co_return total;
}

void spawnAndAwaitChildren(benchmark::State& state) {
    rizi::ManualExecutor executor;
    for (auto _ : state) {
        auto handle = rizi::spawn(executor, chain(100));
        executor.runUntilIdle();
        benchmark::DoNotOptimize(handle.value());
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(spawnAndAwaitChildren);

struct NoError {};

rizi::Task<long> consume(std::shared_ptr<rizi::Channel<int, NoError>> channel) {
    long sum = 0;
    for (;;) {
        auto next = co_await channel->next();
        if (!next || !next.value()) co_return sum;
        sum += *next.value();
    }
}

void channelThroughput(benchmark::State& state) {
    rizi::ManualExecutor executor;
    for (auto _ : state) {
        auto channel = rizi::Channel<int, NoError>::create(4096);
        auto handle = rizi::spawn(executor, consume(channel));
        for (int i = 0; i < 4096; ++i) (void)channel->send(i);
        channel->finish();
        executor.runUntilIdle();
        benchmark::DoNotOptimize(handle.value());
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(channelThroughput);

}  // namespace
