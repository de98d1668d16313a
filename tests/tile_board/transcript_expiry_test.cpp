// The board's wait for the transcript's retention deadline on the fake clock, over a notebook in
// memory: the deadline reached (also by a changed wall clock, noticed within the hour), not
// reached, already shredded, a failed purge, and the boards that wait for nothing.

#include "tile_board/transcript_expiry.hpp"

#include <gtest/gtest.h>

#include "base/task_handle.hpp"
#include "model/session_store_fixture.hpp"
#include "tile_board/tile_board_state.hpp"

namespace rizi::tile_board {
namespace {

using model::TranscriptionSession;
using model::TranscriptRetentionPolicy;

// Runs the wait on the fixture's fake clock and executor. Time moves only when a test advances it,
// and the callbacks merely count or collect, so each test can compare what was reported with what
// happened to the session.
class TranscriptExpiryTest : public model::session_store_testing::SessionStoreTest {
protected:
    // A finished session whose transcript is kept one day from now.
    std::shared_ptr<TranscriptionSession> oneDaySession() {
        auto session = newSession(false, 3);
        session->setTranscriptionProcessingStateRawValue("completed");
        session->setTranscriptRetentionPolicy(TranscriptRetentionPolicy::oneDay);
        EXPECT_TRUE(context.save());
        return session;
    }

    // Runs the executor until idle before returning, so the wait has read its deadline and is
    // either finished or suspended before the test moves the clock.
    TaskHandle<void> startWait(TileBoardState& state) {
        auto handle =
            spawn(main, waitForTranscriptExpiry(
                            state, clock,
                            {[this] { ++expirations; }, [this](std::string message) { failures.push_back(message); }}));
        main.runUntilIdle();
        return handle;
    }
    // Moves time in a single jump and then lets whatever came due run.
    void advanceHours(double hours) {
        clock.advance(seconds(hours * 3600));
        main.runUntilIdle();
    }

    int expirations = 0;
    std::vector<std::string> failures;
};

TEST_F(TranscriptExpiryTest, PurgesWhenTheDeadlinePasses) {
    auto session = oneDaySession();
    TileBoardState state({session, &context, std::nullopt, false}, preferences, clock);
    // The clock has not moved since the session was made, so the deadline is exactly 86400 seconds
    // from now.
    ASSERT_EQ(transcriptExpiry(state), (TranscriptExpiry{session->id(), clock.now().addingSeconds(86400)}));
    auto wait = startWait(state);
    // Stops six minutes short of the 24 hours; the next 0.2 hours bring the total to 24.1.
    advanceHours(23.9);
    EXPECT_EQ(expirations, 0);
    EXPECT_TRUE(state.isTranscriptAvailable());
    EXPECT_FALSE(session->transcriptShreddedAt());
    advanceHours(0.2);
    while (!wait.isDone()) advanceHours(0.01);  // the purge saves through the store's own waits
    EXPECT_EQ(expirations, 1);
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(state.isTranscriptAvailable());
    EXPECT_TRUE(session->transcriptShreddedAt());
    EXPECT_TRUE(session->transcriptItems().empty());
}

TEST_F(TranscriptExpiryTest, AWallClockSetForwardIsNoticedWithinTheHour) {
    auto session = oneDaySession();
    TileBoardState state({session, &context, std::nullopt, false}, preferences, clock);
    auto wait = startWait(state);
    advanceHours(2);
    // Puts the wall clock two days ahead, past a deadline that was 22 hours away. The running
    // sleep does not end for that, so the deadline is noticed at the next check, which the
    // following 1.01 hours are enough to reach.
    clock.setWallClock(clock.now().addingSeconds(2 * 86400));
    advanceHours(1.01);
    while (!wait.isDone()) advanceHours(0.01);
    EXPECT_EQ(expirations, 1);
    EXPECT_TRUE(session->transcriptShreddedAt());
}

TEST_F(TranscriptExpiryTest, NoWaitWithoutADeadlineOrOnBoardsWithoutATranscript) {
    auto shredded = oneDaySession();
    // The retention policy is still set here; the recorded shredding alone makes the wait
    // pointless.
    shredded->setTranscriptShreddedAt(clock.now());
    auto session = oneDaySession();
    auto client = newClient();
    TileBoardState shreddedBoard({shredded, &context, std::nullopt, false}, preferences, clock);
    TileBoardState preview({session, nullptr, std::nullopt, true}, preferences, clock);
    TileBoardState preparation({session, &context, UpNextBoardSource{client, Uuid::random(), session}, false},
                               preferences, clock);
    EXPECT_FALSE(transcriptExpiry(preview));
    EXPECT_FALSE(transcriptExpiry(preparation));
    for (TileBoardState* state : {&shreddedBoard, &preview, &preparation}) {
        auto wait = startWait(*state);
        // The wait has to end during the start itself, before any time passes.
        EXPECT_TRUE(wait.isDone());
    }
    advanceHours(48);
    EXPECT_EQ(expirations, 0);
    EXPECT_FALSE(session->transcriptShreddedAt()) << "the preview never purges its sample session";
}

TEST_F(TranscriptExpiryTest, AFailedPurgeIsReported) {
    auto session = oneDaySession();
    TileBoardState state({session, &context, std::nullopt, false}, preferences, clock);
    auto wait = startWait(state);
    // Armed after the session has been saved, so that the single failure falls on the purge's save
    // and not on the setup.
    store->failNextSaves(1, "The disk is full.");
    advanceHours(24);
    while (!wait.isDone()) advanceHours(0.01);
    // The expiry is announced even though the save failed, and the failure arrives separately with
    // the store's message.
    EXPECT_EQ(expirations, 1);
    EXPECT_EQ(failures, std::vector<std::string>{"The disk is full."});
    EXPECT_FALSE(state.isTranscriptAvailable()) << "judged gone even though the purge failed";
}

TEST_F(TranscriptExpiryTest, ACancelledWaitTouchesNothing) {
    auto session = oneDaySession();
    TileBoardState state({session, &context, std::nullopt, false}, preferences, clock);
    auto wait = startWait(state);
    advanceHours(1);
    wait.cancel();
    // Gives the cancelled wait a chance to unwind, since the test expects it to be done without
    // the clock moving.
    main.runUntilIdle();
    EXPECT_TRUE(wait.isDone());
    // Goes well past the 24-hour deadline, so a wait that had survived the cancellation would show
    // up here.
    advanceHours(48);
    EXPECT_EQ(expirations, 0);
    EXPECT_FALSE(session->transcriptShreddedAt());
}

}  // namespace
}  // namespace rizi::tile_board
