/*
 * Runs a bounded channel between a producer and one draining coroutine. The tests spawn drain on a
 * ManualExecutor and pump it by hand, so they decide when the consumer waits, wakes or ends. drain
 * stores what it saw in a Drained, which the assertions read afterwards.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/task_handle.hpp"

namespace rizi {
namespace {

struct StreamError {
    std::string sentence;
};
using Stream = Channel<int, StreamError>;

struct Drained {
    std::vector<int> items;
    std::string error;
    bool finished = false;
};

// The shared_ptr is held by value, so the channel stays alive across suspensions; out is only a
// reference and must outlive the task.
Task<void> drain(std::shared_ptr<Stream> stream, Drained& out) {
    for (;;) {
        auto next = co_await stream->next();
        // A failed result carries the channel's error, so it is ruled out before value() is read.
        // An empty optional then means a normal end.
        if (!next) {
            out.error = next.error().sentence;
            co_return;
        }
        if (!next.value()) {
            out.finished = true;
            co_return;
        }
        out.items.push_back(*next.value());
    }
}

TEST(ChannelTest, DeliversBufferedItemsBeforeItsError) {
    ManualExecutor main;
    auto stream = Stream::create(8);
    EXPECT_EQ(stream->send(1), SendResult::enqueued);
    EXPECT_EQ(stream->send(2), SendResult::enqueued);
    stream->finish(StreamError{"Microphone unavailable."});
    EXPECT_EQ(stream->send(3), SendResult::terminated);

    Drained out;
    auto consumer = spawn(main, drain(stream, out));
    main.runUntilIdle();
    EXPECT_EQ(out.items, (std::vector<int>{1, 2}));
    EXPECT_EQ(out.error, "Microphone unavailable.");
    EXPECT_FALSE(out.finished);
}

TEST(ChannelTest, KeepsTheOldestWhenFullAndWakesAWaitingConsumer) {
    ManualExecutor main;
    auto stream = Stream::create(2);
    Drained out;
    auto consumer = spawn(main, drain(stream, out));
    main.runUntilIdle();  // consumer now waits

    EXPECT_EQ(stream->send(1), SendResult::enqueued);
    EXPECT_EQ(stream->send(2), SendResult::enqueued);
    // Nothing has been pumped since the consumer began to wait, so 1 and 2 still fill both slots.
    EXPECT_EQ(stream->send(3), SendResult::dropped);
    main.runUntilIdle();
    EXPECT_EQ(stream->send(4), SendResult::enqueued);
    stream->finish();
    main.runUntilIdle();
    EXPECT_EQ(out.items, (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(out.finished);
}

TEST(ChannelTest, CancelledConsumerStopsWaiting) {
    ManualExecutor main;
    auto stream = Stream::create(4);
    Drained out;
    auto consumer = spawn(main, drain(stream, out));
    main.runUntilIdle();
    consumer.cancel();
    main.runUntilIdle();
    EXPECT_TRUE(consumer.wasCancelled());
}

TEST(ChannelTest, ProducerOnAnotherThread) {
    ManualExecutor main;
    // 1000 slots exceed the 500 sends, so nothing is dropped however late the consumer runs.
    auto stream = Stream::create(1000);
    Drained out;
    auto consumer = spawn(main, drain(stream, out));
    std::thread producer([stream] {
        for (int i = 0; i < 500; ++i) (void)stream->send(i);
        stream->finish();
    });
    EXPECT_TRUE(main.runUntil([&] { return consumer.isDone(); }));
    // Join before the ASSERT below: it returns early on failure, and destroying a joinable thread
    // terminates the process.
    producer.join();
    ASSERT_EQ(out.items.size(), 500u);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(out.items[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace rizi
