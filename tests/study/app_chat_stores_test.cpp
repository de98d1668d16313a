/*
 * Checks that the in-memory chat history store hands back the last history saved to it, unaffected
 * by later changes to the caller's copy, and that overlapping saves and loads never show a
 * mixture. Both tests build their histories with markedHistory and compare by value. The threaded
 * test keeps the two possible values aside and accepts a load if it equals one of them.
 */
#include "study/app_chat_stores.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace rizi::study {
namespace {

// A history big enough that a torn copy would show: every message carries the history's mark.
AppChatHistory markedHistory(const std::string& mark, int messages) {
    AppChatHistory history;
    // The version is the mark's length, so "left" gives 4 and "right-hand" gives 10: the two
    // differ here as well as in texts and message counts.
    history.version = static_cast<std::int64_t>(mark.size());
    AppChatConversation conversation;
    conversation.id = Uuid::random();
    conversation.title = mark;
    for (int i = 0; i < messages; ++i) {
        conversation.messages.push_back(AppChatMessage{.id = Uuid::random(), .text = mark});
    }
    history.conversations.push_back(conversation);
    history.selectedConversationID = conversation.id;
    return history;
}

TEST(InMemoryAppChatHistoryStoreTest, KeepsTheLastSavedHistoryAsItWasSaved) {
    InMemoryAppChatHistoryStore store("/photos");
    EXPECT_EQ(store.photoDirectoryPath(), "/photos");
    EXPECT_FALSE(store.loadHistory()) << "nothing saved yet";

    auto first = markedHistory("first", 2);
    store.saveHistory(first);
    auto second = markedHistory("second", 3);
    // Copied before the save, because second itself is emptied below and could no longer serve as
    // the expected value.
    const auto saved = second;
    store.saveHistory(second);
    second.conversations.clear();  // the caller's value changes after the save
    EXPECT_EQ(store.loadHistory(), saved);
}

// Under ThreadSanitizer as well: saves and loads from many threads leave one whole history.
TEST(InMemoryAppChatHistoryStoreTest, ConcurrentSavesLeaveOneWholeHistory) {
    InMemoryAppChatHistoryStore store("/photos");
    const auto left = markedHistory("left", 200);
    const auto right = markedHistory("right-hand", 300);
    std::atomic<bool> go = false;
    std::atomic<int> tornReads = 0;
    const auto isWhole = [&](const AppChatHistory& history) { return history == left || history == right; };

    std::vector<std::thread> threads;
    for (const auto* history : {&left, &right}) {
        // The pointer is captured by copy, since the loop variable changes with each round; the
        // rest is shared by reference and lives past the joins.
        threads.emplace_back([&, history] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 50; ++i) store.saveHistory(*history);
        });
    }
    threads.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < 100; ++i) {
            // An empty load is no error, as the reader may run before the first save.
            if (const auto seen = store.loadHistory(); seen && !isWhole(*seen)) ++tornReads;
        }
    });
    // Set once the three threads exist, so that no writer finishes before the reader has started.
    go = true;
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(tornReads, 0);
    // After the joins 100 saves have finished, so a history must be present, though either writer
    // may have been last.
    const auto stored = store.loadHistory();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(isWhole(*stored));
}

}  // namespace
}  // namespace rizi::study
