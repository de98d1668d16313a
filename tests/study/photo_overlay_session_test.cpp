/*
 * Checks that withState gives one caller at a time the session's state. Four writers add an answer
 * and its retirement inside a single call while a reader compares the two sizes, so a call that
 * overlapped another could show them unequal. After the joins the totals are read in one last
 * call.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "study/photo_overlay.hpp"

namespace rizi::study {
namespace {

// Also under ThreadSanitizer: changes from many threads each see the state whole.
TEST(PhotoOverlaySessionTest, OneCallerAtATimeHoldsTheState) {
    PhotoOverlaySession session(30'000'000'000ULL);
    EXPECT_EQ(session.deadlineNanoseconds(), 30'000'000'000ULL);

    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        // The thread number is copied, as the loop goes on changing it, while the session is
        // shared by reference.
        threads.emplace_back([&session, thread] {
            for (int i = 0; i < 100; ++i) {
                const auto id = std::to_string(thread) + "-" + std::to_string(i);
                session.withState([&](PhotoOverlaySession::State& state) {
                    // The answer and its retirement land together or not at all.
                    state.answers[id].id = id;
                    state.retired.insert(id);
                    state.runNotice = id;
                });
            }
        });
    }
    threads.emplace_back([&session] {
        for (int i = 0; i < 200; ++i) {
            // Equal sizes are a fair test because each id is new and enters both containers within
            // one call.
            const bool whole = session.withState(
                [](const PhotoOverlaySession::State& state) { return state.answers.size() == state.retired.size(); });
            EXPECT_TRUE(whole);
        }
    });
    for (auto& thread : threads) thread.join();

    const auto [answers, retired, noticed] = session.withState([](const PhotoOverlaySession::State& state) {
        // Which id was noted last depends on scheduling, so the check asks merely that it names a
        // stored answer.
        return std::tuple(state.answers.size(), state.retired.size(), state.answers.contains(state.runNotice));
    });
    // Four threads times 100 ids, from "0-0" to "3-99", with no duplicates.
    EXPECT_EQ(answers, 400U);
    EXPECT_EQ(retired, 400U);
    EXPECT_TRUE(noticed);
}

}  // namespace
}  // namespace rizi::study
