// Costs of the runtime's moving parts: posting work, running a coroutine to completion,
// passing items through a channel, reading an object of very many keys (as a hostile reply may
// carry: reading stays linear in the keys, so items per second hold from 100,000 to 1,000,000).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "base/channel.hpp"
#include "base/executor.hpp"
#include "base/json.hpp"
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

// The largest reply the completion client takes (1 MiB), in the JSON that costs most memory per
// byte: an array of empty objects. `held_mib` is the heap the parsed tree holds beside its text.
void parseLargestCompletionReply(benchmark::State& state) {
    std::string text = "[{}";
    while (text.size() + 4 <= (std::size_t{1} << 20)) text += ",{}";
    text += "]";
    for (auto _ : state) {
        const auto before = mallinfo2().uordblks;
        auto parsed = rizi::json::parse(text);
        const auto after = mallinfo2().uordblks;
        benchmark::DoNotOptimize(parsed);
        if (!parsed) state.SkipWithError("the reply was refused");
        state.counters["held_mib"] = static_cast<double>(after - before) / (1 << 20);
    }
    state.counters["reply_mib"] = static_cast<double>(text.size()) / (1 << 20);
}
BENCHMARK(parseLargestCompletionReply)->Unit(benchmark::kMillisecond);

void parseWideObject(benchmark::State& state) {
    const auto keys = state.range(0);
    std::string text = "{";
    for (std::int64_t i = 0; i < keys; ++i) text += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":{}";
    text += "}";
    for (auto _ : state) {
        auto parsed = rizi::json::parse(text);
        benchmark::DoNotOptimize(parsed);
        if (!parsed) state.SkipWithError("the object was refused");
    }
    state.SetItemsProcessed(state.iterations() * keys);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(parseWideObject)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
