/*
 * Checks how transcripts are deleted once their retention time has passed. A sweep walks over the
 * sessions of one account, repairs missing policies and shreds finished sessions that are past
 * their deadline; a shred can also be asked for directly or follow from a shorter policy.
 * Shredding stamps the session, then deletes lines and markers in small batches with saves between
 * them, so the tests count saves, make them fail and cancel tasks midway. The session manager, the
 * context and the store share that state: a save that failed after changes were made is owed by
 * the context and made good by the next sweep.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "model/session_manager.hpp"
#include "session_store_fixture.hpp"

namespace rizi::model {
namespace {

using session_store_testing::line;
using session_store_testing::SessionStoreTest;

constexpr double kDay = 86'400.0;

class TranscriptRetentionTest : public SessionStoreTest {
protected:
    // Sweeps as the fixture's owner unless a test names another account, and gives back the result
    // of the finished task.
    Result<void, StoreError> sweep(std::vector<std::shared_ptr<TranscriptionSession>> sessions, Date now,
                                   std::string account = kOwner) {
        return valueOf(
            SessionManager::purgeExpiredTranscripts(std::move(sessions), context, std::move(account), now, clock));
    }
    Result<bool, StoreError> shred(const std::shared_ptr<TranscriptionSession>& session, Date now) {
        return valueOf(SessionManager::shredTranscript(session, context, now, clock));
    }

    const Date start = clock.now();
    // Past the thirty-day deadline of a session closed at `start`.
    const Date expired = start.addingSeconds(30 * kDay + 1);
};

TEST_F(TranscriptRetentionTest, SweepShredsFinishedExpiredSessionsOfTheAccountOnly) {
    auto target = newSession(false, 3, 2, "ACCOUNT-1");  // the account in another case
    model::SessionChatMessage chat;
    chat.id = Uuid::random();
    chat.text = "keep me";
    target->replaceChatMessages({chat});
    target->setAudioFileName("take.m4a");
    target->setTimeRangeSelections({TimeRangeSelection{Uuid::random(), 1.0, 2.0, start, start}});
    target->setSpeakerDiarizationData(Bytes{'{', '}'});
    target->setAnalysisTranscriptHash("hash");
    ASSERT_TRUE(context.save());
    // Taken before the sweep, because the lines behind the count are gone afterwards and the
    // cached number must stay as it was.
    const auto words = target->cachedWordCount();

    auto active = newSession(true, 2);
    // Created ninety days ago and so far older than thirty days, yet it must survive: a session
    // that is still active is not shredded, whatever its age.
    active->setCreatedDate(start.addingSeconds(-90 * kDay));
    auto recent = newSession(false, 2);
    // Its time began an hour before the sweep, so almost the whole thirty days remain.
    recent->setTranscriptRetentionStartedAt(expired.addingSeconds(-3600));
    auto foreign = newSession(false, 2, 0, "account-2");
    auto ownerless = newSession(false, 2, 0, std::nullopt);
    ASSERT_TRUE(context.save());

    ASSERT_TRUE(sweep({target, active, recent, foreign, ownerless}, expired));

    EXPECT_EQ(target->transcriptShreddedAt(), expired);
    EXPECT_TRUE(target->segments().empty());
    EXPECT_TRUE(target->persistedMarkers().empty());
    EXPECT_TRUE(target->timeRangeSelectionsData().empty());
    EXPECT_FALSE(target->speakerDiarizationData());
    EXPECT_FALSE(target->analysisTranscriptHash());
    EXPECT_EQ(target->cachedDuration(), 20.0) << "the duration outlives the lines it came from";
    EXPECT_EQ(target->cachedWordCount(), words);
    EXPECT_EQ(target->audioFileName(), "take.m4a");
    EXPECT_EQ(target->persistedChatMessages().size(), 1u);
    EXPECT_EQ(target->updatedAt(), expired);
    EXPECT_FALSE(target->isTranscriptAvailable(expired));

    for (const auto& kept : {active, recent, foreign, ownerless}) {
        EXPECT_FALSE(kept->transcriptShreddedAt());
        EXPECT_EQ(kept->segments().size(), 2u);
    }
    // The four sessions that were kept have two lines each; none of the target's three is left in
    // the store.
    EXPECT_EQ(stored<TranscriptSegment>(), 8u);
    EXPECT_EQ(stored<PersistedTranscriptMarker>(), 0u);
    EXPECT_EQ(stored<PersistedSessionChatMessage>(), 1u);
    EXPECT_FALSE(context.hasChanges());

    // Closed at last, and past its deadline: now it goes.
    active->setIsActive(false);
    ASSERT_TRUE(sweep({active}, expired));
    EXPECT_TRUE(active->segments().empty());
}

TEST_F(TranscriptRetentionTest, AMissingOrUnknownPolicyBecomesThirtyDaysFromNowWhenFinished) {
    const Date now = start.addingSeconds(600);
    const struct {
        const char* name;
        bool active;
        std::optional<std::string> raw;
        std::optional<Date> expectedStart;
    } cases[] = {
        {"active, none", true, std::nullopt, std::nullopt},
        {"finished, none", false, std::nullopt, now},
        {"finished, unknown", false, "twoWeeks", now},
    };
    std::vector<std::shared_ptr<TranscriptionSession>> sessions;
    for (const auto& each : cases) {
        auto session = newSession(each.active);
        session->setTranscriptRetentionPolicyRawValue(each.raw);
        // An old start must not survive beside a repaired policy. The finished sessions get the
        // time of the sweep, so that they are not shredded at once, and the active one gets none
        // until it is closed.
        session->setTranscriptRetentionStartedAt(start.addingSeconds(-5));  // overwritten
        sessions.push_back(session);
    }
    // Added last, so the indexes of the first three sessions still match those of the cases.
    auto foreign = newSession(false, 0, 0, "account-2");
    foreign->setTranscriptRetentionPolicyRawValue(std::nullopt);
    sessions.push_back(foreign);
    ASSERT_TRUE(context.save());
    const auto saves = store->saveCount();

    ASSERT_TRUE(sweep(sessions, now));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(sessions[i]->transcriptRetentionPolicyRawValue(), "thirtyDays");
        EXPECT_EQ(sessions[i]->transcriptRetentionStartedAt(), cases[i].expectedStart);
        EXPECT_FALSE(sessions[i]->cachedDuration()) << "a repaired policy brings a start, not a duration";
    }
    EXPECT_FALSE(foreign->transcriptRetentionPolicyRawValue()) << "another account's session is not touched";
    // Three sessions were repaired, but the sweep saves once for all of them.
    EXPECT_EQ(store->saveCount(), saves + 1);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(TranscriptRetentionTest, AFinishedSessionWithNothingToCountFromGetsTheSpanOfItsLineStarts) {
    // The starts 0 to 39 are shuffled with a fixed seed, so the first and last line need not hold
    // the earliest and latest start. The sweep must look at all forty, across its pauses, to find
    // a span of 39.
    std::vector<double> many(40);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>(i);
    std::shuffle(many.begin(), many.end(), std::mt19937(7));
    const struct {
        const char* name;
        std::vector<double> starts;
        double span;
    } cases[] = {
        {"three lines", {5, 20, 12}, 15},
        {"no lines", {}, 0},
        {"forty lines, pausing every sixteen", many, 39},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto session = newSession(false);
        std::vector<TranscriptItem> items;
        for (double at : each.starts) items.push_back(line("words", at));
        session->applyTranscriptItems(items);
        // With neither a start nor a duration, the sweep has to work from the lines. For starts 5,
        // 20 and 12 the span is 20 - 5 = 15, so the deadline is thirty days and 15 seconds after
        // creation; without lines it is thirty days after creation.
        session->setTranscriptRetentionStartedAt(std::nullopt);
        session->setCachedDuration(std::nullopt);
        ASSERT_TRUE(context.save());

        ASSERT_TRUE(sweep({session}, start));
        EXPECT_EQ(session->cachedDuration(), each.span);
        EXPECT_EQ(session->transcriptRetentionDeadline(), session->createdDate().addingSeconds(each.span + 30 * kDay));
        EXPECT_FALSE(context.hasChanges());
    }
}

TEST_F(TranscriptRetentionTest, AnInterruptedShredIsFinishedByTheNextSweepWhateverTheDeadline) {
    auto session = newSession(false, 5);
    const Date first = start.addingSeconds(60);
    store->failNextSaves(1, "The disk is full.");  // nothing is pending: the save after two deletions fails

    auto interrupted = shred(session, first);
    ASSERT_FALSE(interrupted);
    EXPECT_EQ(interrupted.error().description, "The disk is full.");
    EXPECT_EQ(session->transcriptShreddedAt(), first);
    // Five lines less the first pair. The deletions stay in memory although their save failed, and
    // so does the stamp set before them.
    EXPECT_EQ(session->segments().size(), 3u);

    const auto saves = store->saveCount();
    // About an hour has passed, far short of thirty days. The stamp on a session that still has
    // lines is what makes the sweep carry on.
    ASSERT_TRUE(sweep({session}, first.addingSeconds(3600)));
    EXPECT_TRUE(session->segments().empty());
    EXPECT_EQ(session->transcriptShreddedAt(), first) << "the first stamp stays";
    EXPECT_EQ(stored<TranscriptSegment>(), 0u);
    EXPECT_GT(store->saveCount(), saves);

    // The shred's last save succeeded and took the mark off: a sweep with nothing to do is quiet.
    const auto quiet = store->saveCount();
    ASSERT_TRUE(sweep({session}, first.addingSeconds(7200)));
    EXPECT_EQ(store->saveCount(), quiet);
}

TEST_F(TranscriptRetentionTest, AShredWhoseLastSaveFailedIsStoredByTheNextSweep) {
    auto session = newSession(false, 1);  // one line: the shred's only save is its last
    store->failNextSaves(1, "The disk is full.");
    ASSERT_FALSE(shred(session, expired));
    EXPECT_TRUE(session->segments().empty());
    // Memory and store disagree here: the line is gone from the session, but its record remains
    // until a save succeeds.
    EXPECT_EQ(stored<TranscriptSegment>(), 1u);

    // Nothing is left to shred or repair, yet the sweep saves what the shred could not.
    ASSERT_TRUE(sweep({session}, expired));
    EXPECT_EQ(stored<TranscriptSegment>(), 0u);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(TranscriptRetentionTest, AShredSavesFirstThenAfterEveryTwoDeletionsThenAtTheEnd) {
    auto session = newSession(false, 5, 3);
    session->replaceChatMessages({model::SessionChatMessage{Uuid::random()}});
    ASSERT_TRUE(context.save());
    session->setCustomName("pending");  // stored by the shred's first save

    // Forgets the saves made while setting up, so the log holds those of the shred alone.
    saveLog->deletedPerSave.clear();

    EXPECT_TRUE(shred(session, expired).value());
    // The pending change first; then lines 1-2, lines 3-4, line 5 with markers 1-2, marker 3.
    EXPECT_EQ(saveLog->deletedPerSave, (std::vector<std::size_t>{0, 2, 2, 3, 1}));
    EXPECT_EQ(store->recordCount(), 2u) << "the session and its chat message";
    EXPECT_EQ(stored<PersistedSessionChatMessage>(), 1u);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(TranscriptRetentionTest, TwoShredsOfOneSessionRunOnceAndBothGetTheResult) {
    auto session = newSession(false, 4);
    const auto saves = store->saveCount();
    // Both tasks are started before either is run to its end, so the second request meets a shred
    // that has not finished.
    auto first = spawn(main, SessionManager::shredTranscript(session, context, expired, clock));
    auto second = spawn(main, SessionManager::shredTranscript(session, context, expired, clock));
    runToEnd(first);
    runToEnd(second);
    ASSERT_TRUE(first.hasValue() && second.hasValue());
    EXPECT_TRUE(first.value().value());
    EXPECT_TRUE(second.value().value()) << "a second shred of its own would have found nothing to do";
    EXPECT_EQ(store->saveCount(), saves + 3);  // two pairs and the end; nothing was pending before

    EXPECT_FALSE(shred(session, expired).value()) << "once shredded, there is nothing to shred";
}

TEST_F(TranscriptRetentionTest, ACancelledCallerLeavesTheShredRunningAndWaitForPurgesWaitsForIt) {
    auto session = newSession(false, 6);
    auto caller = spawn(main, SessionManager::shredTranscript(session, context, expired, clock));
    const auto saves = store->saveCount();
    // Runs the loop one step at a time until the first batch is stored. The limit of 100 turns a
    // shred that never saves into a failed assertion instead of a hang.
    for (int step = 0; step < 100 && store->saveCount() == saves; ++step) main.runOne();
    // Six lines less the first pair: there is still work left that a cancelled caller could have
    // cut short.
    ASSERT_EQ(stored<TranscriptSegment>(), 4u) << "the shred is under way";

    caller.cancel();
    // The wait begins after the caller is cancelled, so it has to find the shred through the
    // context and not through the task that asked for it.
    auto wait = spawn(main, SessionManager::waitForPurges(context));
    for (int step = 0; step < 1000 && !wait.isDone(); ++step) main.runOne();
    ASSERT_TRUE(wait.hasValue());
    EXPECT_TRUE(caller.wasCancelled());
    EXPECT_EQ(stored<TranscriptSegment>(), 0u) << "finished before the wait ended";
    EXPECT_TRUE(session->transcriptShreddedAt());
}

TEST_F(TranscriptRetentionTest, ASweepSavesWhenItChangedSomethingOrAnEarlierSaveFailed) {
    auto settled = newSession(false);
    auto unrepaired = newSession(false);
    unrepaired->setTranscriptRetentionPolicyRawValue(std::nullopt);
    ASSERT_TRUE(context.save());
    const auto saves = store->saveCount();

    ASSERT_TRUE(sweep({settled}, start));
    EXPECT_EQ(store->saveCount(), saves) << "nothing changed, nothing saved";

    store->failNextSaves(1, "The disk is full.");
    auto failed = sweep({unrepaired}, start);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description, "The disk is full.");

    // The session whose repair was not saved is not even passed in. The debt belongs to the
    // context, so a sweep over any of its sessions settles it.
    ASSERT_TRUE(sweep({settled}, start));
    EXPECT_EQ(store->saveCount(), saves + 1) << "the failed save is made good";
    EXPECT_FALSE(context.hasChanges());

    ASSERT_TRUE(sweep({settled}, start));
    EXPECT_EQ(store->saveCount(), saves + 1) << "and the context is no longer marked";
}

TEST_F(TranscriptRetentionTest, AFailedShredEndsTheSweepAtOnceWithoutMarkingTheContext) {
    auto first = newSession(false, 2);
    auto second = newSession(false, 2);
    // The pending change gives the shred something to save before it starts, and it is this first
    // save that fails. No session has been stamped and no line deleted by then.
    first->setCustomName("pending");
    store->failNextSaves(1, "The disk is full.");
    const auto saves = store->saveCount();

    auto failed = sweep({first, second}, expired);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description, "The disk is full.");
    EXPECT_FALSE(first->transcriptShreddedAt());
    EXPECT_FALSE(second->transcriptShreddedAt());

    // The shred failed before changing anything, so a sweep with nothing to do saves nothing.
    ASSERT_TRUE(sweep({first, second}, start));
    // Failed saves do not count in saveCount(), so an equal number means that none has succeeded.
    // The new name is still pending, which is why the context has changes: the sweep does not save
    // what others left there.
    EXPECT_EQ(store->saveCount(), saves);
    EXPECT_TRUE(context.hasChanges());
}

TEST_F(TranscriptRetentionTest, ACancelledSweepStopsWithoutSavingAndKeepsItsRepairs) {
    auto first = newSession(true);
    auto second = newSession(true);
    // The sessions are active and lack a policy, so there is a repair to make in each but nothing
    // to shred.
    for (const auto& session : {first, second}) session->setTranscriptRetentionPolicyRawValue(std::nullopt);
    ASSERT_TRUE(context.save());
    const auto saves = store->saveCount();

    auto task = spawn(main, SessionManager::purgeExpiredTranscripts({first, second}, context, kOwner, start, clock));
    main.runUntilIdle();  // the first session is done; the sweep pauses before the second
    task.cancel();
    runToEnd(task);
    EXPECT_TRUE(task.wasCancelled());
    // The repair made before the pause stays in memory as an unsaved change; the second session
    // was never reached.
    EXPECT_EQ(first->transcriptRetentionPolicyRawValue(), "thirtyDays");
    EXPECT_FALSE(second->transcriptRetentionPolicyRawValue());
    EXPECT_EQ(store->saveCount(), saves);
    EXPECT_TRUE(context.hasChanges());
}

TEST_F(TranscriptRetentionTest, AShorterPolicyShredsAtOnceWhenItsDeadlineHasPassedAndBecomesTheDefault) {
    // With a policy of one hour, 3600 seconds after closing is exactly the deadline, and that
    // already counts as passed. After 600 seconds the policy changes but the lines stay.
    const struct {
        const char* name;
        double secondsSinceClosing;
        bool shredded;
    } cases[] = {
        {"an hour after closing", 3600, true},
        {"ten minutes after closing", 600, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto session = newSession(false, 2, 0, "Account-1");
        const Date closed = *session->transcriptRetentionStartedAt();
        const Date now = closed.addingSeconds(each.secondsSinceClosing);
        PreferencesStore& defaults = preferences;

        auto changed = valueOf(SessionManager::setTranscriptRetentionPolicy(TranscriptRetentionPolicy::oneHour, session,
                                                                            context, now, clock, defaults));
        ASSERT_TRUE(changed);
        EXPECT_EQ(session->transcriptRetentionPolicyRawValue(), "oneHour");
        EXPECT_EQ(session->transcriptShreddedAt().has_value(), each.shredded);
        EXPECT_EQ(session->segments().empty(), each.shredded);
        // The session spells its account with a capital letter, but the default is found under the
        // lower-case name, so the spelling does not split an account's default in two.
        EXPECT_EQ(preferences.stringForKey(defaultsKey("account-1")), "oneHour");
        EXPECT_FALSE(context.hasChanges());
    }

    // A policy that cannot be saved does not become the default.
    preferences.setString(defaultsKey("account-1"), "sevenDays");
    auto session = newSession(false, 0, 0, "Account-1");
    store->failNextSaves(1, "The disk is full.");
    auto failed = valueOf(SessionManager::setTranscriptRetentionPolicy(TranscriptRetentionPolicy::oneDay, session,
                                                                       context, start, clock, preferences));
    ASSERT_FALSE(failed);
    EXPECT_EQ(preferences.stringForKey(defaultsKey("account-1")), "sevenDays");
    // The session keeps the new policy in memory after the failed save, while the account's
    // default still has its old value: the default is written only once the save has succeeded.
    EXPECT_EQ(session->transcriptRetentionPolicyRawValue(), "oneDay");
}

}  // namespace
}  // namespace rizi::model
