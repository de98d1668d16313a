/*
 * Pins down when slots run and when they stop. Signal calls its slots inside emit, while
 * PostedSignal queues the call on each observer's executor, or makes it during post if the
 * executor is null. In both, the Connection returned by connect controls the slot: disconnecting
 * or destroying it ends delivery, even of a call already queued.
 */
#include "base/signal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/posted_signal.hpp"

namespace rizi {
namespace {

TEST(SignalTest, DeliversToConnectedSlotsUntilTheirConnectionEnds) {
    Signal<std::string> changed;
    std::vector<std::string> seen;
    {
        auto connection = changed.connect([&](const std::string& value) { seen.push_back("a:" + value); });
        auto other = changed.connect([&](const std::string& value) { seen.push_back("b:" + value); });
        changed.emit("one");
        other.disconnect();
        changed.emit("two");
    }
    // One connection was disconnected and the other destroyed with its block, so this value
    // reaches no slot.
    changed.emit("three");
    EXPECT_EQ(seen, (std::vector<std::string>{"a:one", "b:one", "a:two"}));
    EXPECT_EQ(changed.connectionCount(), 0u);
}

TEST(SignalTest, SlotsMayDisconnectOthersOrConnectDuringEmission) {
    Signal<int> fired;
    std::vector<std::string> seen;
    std::optional<Connection> second;
    std::optional<Connection> late;
    auto first = fired.connect([&](int) {
        seen.push_back("first");
        second.reset();
        // The slot added during emit(1) first runs in emit(2), which is why "late" appears once.
        // The check keeps the second emission from connecting another one. The second slot never
        // runs, as its connection is reset before its turn.
        if (!late) late.emplace(fired.connect([&](int) { seen.push_back("late"); }));
    });
    second.emplace(fired.connect([&](int) { seen.push_back("second"); }));
    fired.emit(1);
    fired.emit(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "first", "late"}));
}

TEST(SignalTest, ConnectionOutlivingItsSignalIsHarmless) {
    Connection connection;
    {
        Signal<> gone;
        connection = gone.connect([] {});
    }
    connection.disconnect();
    EXPECT_FALSE(connection.isConnected());
}

TEST(PostedSignalTest, DeliversACopyOnEachObserversExecutorAndNothingAfterItsConnectionEnds) {
    PostedSignal<std::string, int> saved;
    ManualExecutor main;
    std::vector<std::string> seen;
    auto onMain = saved.connect(&main, [&](const std::string& account, int count) {
        EXPECT_TRUE(main.runsOnCurrentThread());
        seen.push_back("main:" + account + std::to_string(count));
    });
    auto onPoster =
        saved.connect(nullptr, [&](const std::string& account, int) { seen.push_back("poster:" + account); });
    // Joining first means the post is over before seen is read, so the plain vector needs no lock.
    std::thread([&] { saved.post("account-1", 2); }).join();
    EXPECT_EQ(seen, std::vector<std::string>{"poster:account-1"}) << "the main executor has not run yet";
    main.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"poster:account-1", "main:account-12"}));

    seen.clear();
    saved.post("account-2", 3);
    onMain.disconnect();  // after the post, before its delivery
    main.runUntilIdle();
    EXPECT_EQ(seen, std::vector<std::string>{"poster:account-2"});
}

}  // namespace
}  // namespace rizi
