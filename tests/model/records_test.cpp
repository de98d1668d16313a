/*
 * Checks the rules that the application's records keep: what a deletion takes along, how sessions
 * and clients derive their titles, deadlines and figures, and how transcript lines are reused when
 * a new version arrives. Records come from the fixture's builders, are changed through their own
 * methods, and are then inspected directly or after a save. The last tests follow the decode
 * caches, whose work starts on the main executor, decodes on a worker while holding a limiter
 * slot, and returns to the main executor to store its result.
 */
#include <gtest/gtest.h>

#include <future>

#include "base/task_handle.hpp"
#include "records_fixture.hpp"

namespace rizi::model {
namespace {

using testing::item;
using testing::RecordsTest;

// A fetch also sees changes that are still pending, so the count matches the store only right
// after a save. A failed fetch is reported and counts as 0, which lets the test carry on.
template <class M>
std::size_t storedCount(ModelContext& context) {
    auto found = context.fetch<M>();
    EXPECT_TRUE(found);
    return found ? found->size() : 0;
}

TEST_F(RecordsTest, DeletingASessionTakesItsTranscriptMarkersChatAndMemberships) {
    auto client = newClient("Ada");
    auto session = newSession();
    link(client, session);
    session->applyTranscriptItems({item("hello there", 0), item("hi", 2)});
    TranscriptMarker marker{};
    marker.id = Uuid::random();
    session->replaceMarkers({marker});
    session->replaceChatMessages({model::SessionChatMessage{Uuid::random(), model::SessionChatRole::user, "summarise",
                                                            std::nullopt, std::nullopt, clock.now()}});
    ASSERT_TRUE(context.save());
    // A client, a session, their membership, two transcript lines, a marker and a chat message.
    ASSERT_EQ(store->recordCount(), 7u);

    context.remove(session);
    ASSERT_TRUE(context.save());
    EXPECT_EQ(store->recordCount(), 1u) << "only the client is left";
    EXPECT_TRUE(client->memberships().empty());
    EXPECT_TRUE(client->sessions().empty());
}

TEST_F(RecordsTest, DeletingAClientTakesMembershipsAndChildFoldersButNotSessions) {
    auto client = newClient("Ada");
    auto child = newClient("Ada's group");
    // Only the parent is removed below. The child has no membership of its own, so it can go only
    // through the folder relationship.
    child->setParent(client);
    auto first = newSession();
    auto second = newSession();
    link(client, first);
    link(client, second);
    ASSERT_TRUE(context.save());

    context.remove(client);
    ASSERT_TRUE(context.save());
    // Both folders are gone, while the two sessions stay with empty membership lists. The deletion
    // stops at the membership and does not pass through it to the session.
    EXPECT_EQ(storedCount<Folder>(context), 0u);
    EXPECT_EQ(storedCount<FolderMembership>(context), 0u);
    EXPECT_EQ(storedCount<TranscriptionSession>(context), 2u);
    EXPECT_TRUE(first->folderMemberships().empty());
}

TEST_F(RecordsTest, RecordsReadBackFromTheStoreInAFreshContext) {
    auto client = newClient("Ada", 3);
    auto session = newSession();
    link(client, session);
    session->setCustomName("Intake");
    auto spoken = item("Good morning", 1.5);
    // Word timings have their own identifiers, offsets and dates. They are included so that the
    // comparison of items below also covers this nested data.
    spoken.wordTimings = std::vector<WordTiming>{
        WordTiming{Uuid::random(), "Good", 1.5, 1.8, clock.now(), clock.now().addingSeconds(0.3)},
        WordTiming{Uuid::random(), "morning", 1.9, 2.4, clock.now(), clock.now().addingSeconds(0.9)}};
    session->applyTranscriptItems({spoken, item("Hello", 3.0)});
    ASSERT_TRUE(context.save());

    ModelContext fresh(container);
    auto sessions = fresh.fetch<TranscriptionSession>();
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 1u);
    auto read = sessions->front();
    EXPECT_EQ(read->id(), session->id());
    EXPECT_EQ(read->displayTitle(), "Intake");
    EXPECT_EQ(read->createdDate(), session->createdDate());
    EXPECT_EQ(read->transcriptItems(), session->transcriptItems());
    // Two words in "Good morning" and one in "Hello".
    EXPECT_EQ(read->cachedWordCount(), 3);
    // The client is reached through the stored membership, so this read follows two relationships
    // in a context that has loaded neither.
    ASSERT_NE(read->folder(), nullptr);
    EXPECT_EQ(read->folder()->name(), "Ada");
}

TEST_F(RecordsTest, TitleClientStateAndPolicyReadAsTheRecordSays) {
    auto session = newSession();
    struct TitleCase {
        std::optional<std::string> name;
        std::string title;
    };
    // Missing and empty names both give the default title, but a single space is kept. The rule
    // looks for emptiness, not for blank text.
    for (const auto& c : {TitleCase{std::nullopt, "New Session"}, TitleCase{"", "New Session"}, TitleCase{" ", " "},
                          TitleCase{"Intake", "Intake"}}) {
        session->setCustomName(c.name);
        EXPECT_EQ(session->displayTitle(), c.title);
    }

    // Sooner and Tie share index 1, and Sooner is linked first. Later is linked before both, so
    // neither the first nor the last link alone would give the right answer.
    auto later = newClient("Later", 3);
    auto sooner = newClient("Sooner", 1);
    auto tie = newClient("Tie", 1);
    link(later, session);
    link(sooner, session);
    link(tie, session);
    EXPECT_EQ(session->folder(), sooner) << "lowest sort index, first listed among equals";

    // State text is matched exactly. Text that names no known state reads as no state rather than
    // as an error.
    session->setTranscriptionProcessingStateRawValue("Completed");
    EXPECT_EQ(session->transcriptProcessingState(), std::nullopt);
    session->setTranscriptionProcessingStateRawValue("postSession");
    EXPECT_EQ(session->transcriptProcessingState(), TranscriptProcessingState::postSession);
    // Retention differs from the processing state: unknown text and a missing value both read as
    // thirty days, so there is always a policy to apply.
    for (const char* stored : {"twoWeeks", "1 hr"}) {
        session->setTranscriptRetentionPolicyRawValue(std::string(stored));
        EXPECT_EQ(session->transcriptRetentionPolicy(), TranscriptRetentionPolicy::thirtyDays);
    }
    session->setTranscriptRetentionPolicyRawValue(std::nullopt);
    EXPECT_EQ(session->transcriptRetentionPolicy(), TranscriptRetentionPolicy::thirtyDays);
}

TEST_F(RecordsTest, LatestCompletedSessionSkipsRecordingAndProcessingAndBreaksTiesByIdentifier) {
    auto client = newClient("Client");
    EXPECT_EQ(client->latestCompletedSession(), nullptr);

    auto older = newSession();
    older->setIsActive(false);
    // Sessions take their creation date from the fake clock. Everything created after this is a
    // minute newer than older, which must therefore win by being finished, not by being newest.
    clock.advance(std::chrono::seconds(60));
    auto recording = newSession();  // newest, but still recording
    auto processing = newSession();
    processing->setIsActive(false);
    processing->setTranscriptionProcessingStateRawValue("postSession");
    for (const auto& session : {older, recording, processing}) link(client, session);
    EXPECT_EQ(client->latestCompletedSession(), older);

    // Two finished sessions of the same moment: the greater identifier text wins, whatever the order.
    auto low = newSession();
    // Both share the moment of the recording and processing sessions, so they are newer than older
    // and tie only with each other once finished.
    auto high = newSession();
    low->setId(*Uuid::parse("00000000-0000-4000-8000-000000000001"));
    high->setId(*Uuid::parse("F0000000-0000-4000-8000-000000000001"));
    // The higher identifier is linked first, so simply keeping the last of equal sessions would
    // give low. An unknown state does not count as processing, so both sessions qualify.
    for (const auto& session : {high, low}) {
        session->setIsActive(false);
        session->setTranscriptionProcessingStateRawValue("someFutureState");
        link(client, session);
    }
    EXPECT_EQ(client->latestCompletedSession(), high);
}

TEST_F(RecordsTest, RetentionDeadlineAndAvailability) {
    auto session = newSession();
    const Date created = session->createdDate();
    EXPECT_EQ(session->transcriptRetentionDeadline(), std::nullopt) << "active";
    // While a session is active no deadline applies, however far ahead the date asked about.
    EXPECT_TRUE(session->isTranscriptAvailable(created.addingSeconds(1e9)));

    session->setIsActive(false);
    // There is nothing to count a deadline from, and the answer is that the transcript is
    // unavailable, even at the moment of creation.
    EXPECT_FALSE(session->isTranscriptAvailable(created)) << "finished with no start and no duration";

    session->setCachedDuration(120);
    session->setTranscriptRetentionPolicy(TranscriptRetentionPolicy::oneHour);
    // Without a recorded start, retention counts from the end of the session, taken as creation
    // plus duration. That is 120 seconds and then one hour, 3720 seconds after creation.
    EXPECT_EQ(session->transcriptRetentionDeadline(), created.addingSeconds(120 + 3600));
    session->setCachedDuration(-50);
    EXPECT_EQ(session->transcriptRetentionDeadline(), created.addingSeconds(3600)) << "negative counts as 0";

    // A recorded start takes the place of the estimated end. The deadline becomes 500 + 86400 =
    // 86900 seconds after creation.
    const Date started = created.addingSeconds(500);
    session->setTranscriptRetentionStartedAt(started);
    session->setTranscriptRetentionPolicy(TranscriptRetentionPolicy::oneDay);
    const Date deadline = started.addingSeconds(86'400);
    EXPECT_EQ(session->transcriptRetentionDeadline(), deadline);
    EXPECT_TRUE(session->isTranscriptAvailable(deadline.addingSeconds(-1)));
    EXPECT_FALSE(session->isTranscriptAvailable(deadline)) << "at the deadline itself it is gone";

    // Once shredded, the transcript is unavailable at every date, including ones before the old
    // deadline, and no deadline is left to report.
    session->setTranscriptShreddedAt(deadline);
    EXPECT_EQ(session->transcriptRetentionDeadline(), std::nullopt);
    EXPECT_FALSE(session->isTranscriptAvailable(created));
}

TEST_F(RecordsTest, FullApplicationReusesMatchingLinesAndDeletesTheRest) {
    auto session = newSession();
    const auto b = item("bee", 1.0);
    const auto c = item("sea", 2.0);
    session->applyTranscriptItems({b, c});
    ASSERT_TRUE(context.save());
    // The segments are kept so that the test can later tell a reused object from a new one with
    // the same content.
    const auto before = session->segments();
    const auto revision = session->transcriptObservation().revision();
    clock.advance(seconds(5));

    // The double space must not count as an extra word: two here and one in "bee" make the 3
    // expected below.
    const auto a = item("hello  world", 3.5);
    // The copy keeps b's identifier and changes only its time. Lines are matched by identifier, so
    // this one should find its old segment although both its time and its place have changed.
    auto b2 = b;
    b2.timestamp = 10.0;
    session->applyTranscriptItems({a, b2});
    const auto rows = session->segments();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->id(), a.id);
    EXPECT_EQ(rows[0]->ordinal(), 0);
    EXPECT_EQ(rows[1], before[0]) << "b is the same segment, brought up to date";
    EXPECT_EQ(rows[1]->ordinal(), 1);
    EXPECT_TRUE(before[1]->isDeleted()) << "c left the transcript and is deleted with it";
    EXPECT_EQ(session->cachedWordCount(), 3);
    // Duration runs from the first line's timestamp to the last one's: 10.0 - 3.5 = 6.5.
    EXPECT_EQ(session->cachedDuration(), 6.5);
    // One application raises the revision by one, however many lines it adds, changes or removes.
    EXPECT_EQ(session->transcriptObservation().revision(), revision + 1);
    EXPECT_EQ(session->updatedAt(), clock.now());
    ASSERT_TRUE(context.save());
    EXPECT_EQ(storedCount<TranscriptSegment>(context), 2u);

    session->applyTranscriptItems({});
    EXPECT_TRUE(session->segments().empty());
    EXPECT_EQ(session->cachedWordCount(), 0);
    // An empty transcript has no duration at all, which is kept apart from a duration of 0.
    EXPECT_EQ(session->cachedDuration(), std::nullopt);
}

TEST_F(RecordsTest, RepeatedIdentifiersKeepTheFirstOccurrence) {
    auto session = newSession();
    const auto first = item("first", 0);
    // Copying the item copies its identifier, so this is the same line with different text, not a
    // new one.
    auto again = first;
    again.text = "again";
    session->applyTranscriptItems({first, item("other", 1), again});
    const auto items = session->transcriptItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "first");
    // The live path starts at index 0 and so goes through the whole list. It drops the repeat too,
    // and "other" goes because it is no longer listed.
    session->applyLiveTranscriptItems({first, again}, 0);
    EXPECT_EQ(session->segments().size(), 1u);
}

TEST_F(RecordsTest, TranscriptItemsReadInOrdinalOrderAndAreCachedUntilTheCountChanges) {
    auto session = newSession();
    std::vector<std::shared_ptr<TranscriptSegment>> rows;
    // The rows are built out of order, so rows[0] is the line with ordinal 2. Reading must sort by
    // ordinal and not follow the list.
    for (int ordinal : {2, 0, 1}) {
        rows.push_back(TranscriptSegment::fromItem(item("line " + std::to_string(ordinal), ordinal), session->id(),
                                                   session->ownerUserID(), ordinal));
    }
    session->setSegments(rows);
    const auto items = session->transcriptItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "line 0");
    EXPECT_EQ(items[2].text, "line 2");
    // Writing to a segment directly bypasses the session, so the session has no sign that its
    // cached list is out of date. Code that edits a line this way must tell the session itself.
    rows[0]->setText("edited without telling");
    EXPECT_EQ(session->transcriptItems()[2].text, "line 2") << "same count: the cached list";
    rows.push_back(TranscriptSegment::fromItem(item("line 3", 3), session->id(), session->ownerUserID(), 3));
    // The count goes from 3 to 4, which is what makes the next read rebuild the list and pick up
    // the earlier edit as well.
    session->setSegments(rows);
    EXPECT_EQ(session->transcriptItems()[2].text, "edited without telling") << "count changed: rebuilt";
}

TEST_F(RecordsTest, LiveRevisionRewritesOnlyTheTail) {
    auto session = newSession();
    const auto a = item("a", 0);
    const auto b = item("b b", 1);
    const auto c = item("c c c", 2);
    session->applyLiveTranscriptItems({a, b, c}, 0);
    ASSERT_TRUE(context.save());
    const auto rows = session->segments();
    // The rows are sorted by ordinal in a copy, so that the positions used below mean a, b and c
    // whatever order the session lists them in.
    auto sortedRows = rows;
    std::sort(sortedRows.begin(), sortedRows.end(), [](auto& x, auto& y) { return x->ordinal() < y->ordinal(); });
    // Counts every write to a's segment, including ones that would leave its value unchanged to a
    // reader.
    int touchedA = 0;
    auto watchA = sortedRows[0]->observe([&](int) { ++touchedA; });
    EXPECT_EQ(session->cachedWordCount(), 6);

    auto b2 = b;
    b2.text = "bee";
    const auto d = item("d d d d", 3);
    // The second argument is the first index that may differ, and the caller vouches for
    // everything before it. The result counts the lines written: b with its new text, and d.
    const auto written = session->applyLiveTranscriptItems({a, b2, d}, 1);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(touchedA, 0) << "a is before the changed index";
    EXPECT_EQ(sortedRows[1]->text(), "bee");
    EXPECT_TRUE(sortedRows[2]->isDeleted()) << "c was not claimed";
    // The count is adjusted instead of being taken again: "b b" and "c c c" leave, "bee" and "d d
    // d d" arrive, which gives 6 once more.
    EXPECT_EQ(session->cachedWordCount(), 6 - 2 - 3 + 1 + 4);
    EXPECT_EQ(session->cachedDuration(), 3.0);
    ASSERT_TRUE(context.save());
    EXPECT_EQ(storedCount<TranscriptSegment>(context), 3u);
}

TEST_F(RecordsTest, LiveRevisionOnALongTranscriptTouchesTwoLinesAndKeepsTheFiguresExact) {
    auto session = newSession();
    std::vector<TranscriptItem> items;
    // Timestamps run from 0 to 5998 in steps of two, so the last line alone fixes the duration
    // expected later.
    for (int i = 0; i < 3000; ++i) items.push_back(item("word " + std::to_string(i), i * 2.0));
    session->applyLiveTranscriptItems(items, 0);
    ASSERT_TRUE(context.save());
    const auto rows = session->segments();
    int writes = 0;
    std::vector<Connection> watching;
    // All 3000 rows are watched, so a write to any line outside the tail would show in the total.
    for (const auto& row : rows) watching.push_back(row->observe([&](int) { ++writes; }));
    int listWrites = 0;
    auto watchSession = session->observe([&](int property) {
        // Only writes to the segment list count here. The session's word count and other figures
        // may change without being mistaken for a list change.
        if (property == static_cast<int>(TranscriptionSession::Property::segments)) ++listWrites;
    });

    items[2998].text = "changed words here";
    items[2999].text = "also";
    session->applyLiveTranscriptItems(items, 2998);
    EXPECT_EQ(writes, 2 * 3) << "text, search text and updatedAt of the two last lines, nothing else";
    EXPECT_EQ(listWrites, 0) << "same lines in the same order: the list is left alone";
    std::int64_t expectedWords = 0;
    // A full recount to compare with the session's figure, which must not drift when only the tail
    // is revised.
    for (const auto& each : items) expectedWords += wordCount(each.text);
    EXPECT_EQ(session->cachedWordCount(), expectedWords);
    EXPECT_EQ(session->cachedDuration(), 2 * 2999.0);

    items.push_back(item("one more", 6000));
    // Index 3000 is the new line itself, so all the earlier ones are declared unchanged. The list
    // is written once because its membership has grown.
    session->applyLiveTranscriptItems(items, 3000);
    EXPECT_EQ(listWrites, 1) << "a new line changes the list";
    EXPECT_EQ(session->segments().size(), 3001u);
}

TEST_F(RecordsTest, ApplyingAnItemWritesOnlyWhatDiffers) {
    auto session = newSession();
    auto line = item("Don't stop", 1.0);
    auto segment = TranscriptSegment::fromItem(line, session->id(), session->ownerUserID(), 0);
    // The search text is lower case and drops the apostrophe. A line without word timings stores
    // an empty JSON list rather than no bytes.
    EXPECT_EQ(segment->searchText(), "dont stop");
    EXPECT_EQ(segment->wordTimingsData(), (Bytes{'[', ']'}));
    EXPECT_EQ(segment->endTime(), std::nullopt);
    std::vector<int> written;
    auto watch = segment->observe([&](int property) { written.push_back(property); });
    const Date stamped = segment->updatedAt();
    // Time moves on before the repeat, so a needless stamp would be visible as a changed
    // updatedAt.
    clock.advance(seconds(1));

    segment->apply(line, session->id(), session->ownerUserID(), 0);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(segment->updatedAt(), stamped);

    // Comma and exclamation mark are dropped from the search text, which is again "dont stop".
    // Only the text and then the date are written, and the date only because something else was.
    line.text = "Don't, stop!";  // the search text stays the same
    segment->apply(line, session->id(), session->ownerUserID(), 0);
    using P = TranscriptSegment::Property;
    EXPECT_EQ(written, (std::vector<int>{static_cast<int>(P::text), static_cast<int>(P::updatedAt)}));
    EXPECT_EQ(segment->updatedAt(), clock.now());
}

TEST_F(RecordsTest, MarkersAreStoredInTimeOrderAndReadBack) {
    auto session = newSession();
    // Fills every field that the comparisons below look at. Each call makes a new identifier, so
    // no two markers are equal by accident.
    const auto marker = [&](double start, double end) {
        TranscriptMarker made{};
        made.id = Uuid::random();
        made.startTime = start;
        made.endTime = end;
        made.color = HighlightColor::purple;
        made.note = "note";
        made.createdAt = clock.now();
        made.updatedAt = clock.now();
        return made;
    };
    // Markers sort by start and then by end. The two starting at 2 come first, with the end at 4
    // before the end at 9, and the one starting at 5 is last. They are handed over in exactly the
    // opposite order.
    const auto late = marker(5, 6);
    const auto wide = marker(2, 9);
    const auto narrow = marker(2, 4);
    session->replaceMarkers({late, wide, narrow});
    auto stored = session->persistedMarkers();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]->marker(), narrow);
    EXPECT_EQ(stored[1]->marker(), wide);
    EXPECT_EQ(stored[2]->marker(), late);

    // The colour is worked out from the stored text on each read, so changing the text alone is
    // enough to turn this marker gold.
    stored[0]->setColorRawValue("2d00d0");
    EXPECT_EQ(stored[0]->marker().color, HighlightColor::gold);

    session->replaceMarkers({late});
    ASSERT_TRUE(context.save());
    EXPECT_EQ(storedCount<PersistedTranscriptMarker>(context), 1u) << "replaced markers leave no records behind";
}

TEST_F(RecordsTest, ImportedAnalysisFillsTheBuiltInCards) {
    auto session = newSession();
    // An import without an analysis counts as a success and leaves the stored bytes empty.
    EXPECT_TRUE(session->applyImportedAnalysis(std::nullopt));
    EXPECT_TRUE(session->analysisData().empty());

    model::SessionAnalysisResponse response;
    response.analysis.summary.overview = "Talked about sleep.";
    response.analysis.actionItems.push_back(model::SessionActionItem{Uuid::random(), "Keep a diary", std::nullopt});
    clock.advance(seconds(3));
    EXPECT_TRUE(session->applyImportedAnalysis(response));
    const auto envelope = session->insightEnvelope();
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->version, 2);
    // The response has only an overview and one action item, yet three cards are made, with the
    // summary first.
    ASSERT_EQ(envelope->cards.size(), 3u);
    EXPECT_EQ(envelope->cards[0].templateID, model::InsightTemplate::builtinID(model::InsightBuiltin::summary));
    EXPECT_TRUE(envelope->cards[0].content.has_value());
    EXPECT_EQ(session->updatedAt(), clock.now());

    const auto bytes = session->analysisData();
    // The update reports success although it finds nothing to change. True therefore means that
    // the envelope is in place, not that bytes were written.
    EXPECT_TRUE(session->updateInsightEnvelope(2, envelope->cards));
    EXPECT_EQ(session->analysisData(), bytes) << "the same envelope is not written again";

    // Cards this program cannot read (damaged, or a newer program's) are never replaced.
    const std::string damaged = R"({"version":2,"cards":"not a list"})";
    // This is valid JSON with the expected version but the wrong type for cards, so decoding
    // fails. Both ways of writing must refuse and return false, because overwriting would destroy
    // data that another reader might still understand.
    const Bytes unreadable(damaged.begin(), damaged.end());
    session->setAnalysisData(unreadable);
    EXPECT_FALSE(session->applyImportedAnalysis(response));
    EXPECT_FALSE(session->updateInsightEnvelope(2, envelope->cards));
    EXPECT_EQ(session->analysisData(), unreadable);
}

TEST_F(RecordsTest, PreparedPresentationOnlyWhileItsStampIsCurrent) {
    auto session = newSession();
    session->applyTranscriptItems({item("one", 0)});
    // The stamp identifies the transcript that a presentation is prepared from. It has to be taken
    // before the preparation starts, so that a change in between makes the result stale.
    const auto stamp = session->analysisSourceStamp();
    const auto attributed = std::vector<TranscriptItem>{item("one (Speaker 1)", 0)};
    session->storePreparedPresentation(session->transcriptItems(), attributed, stamp);
    EXPECT_EQ(session->preparedPresentation(), attributed);

    // Nothing in the text changes here. Marking the transcript as changed is enough to move the
    // stamp on and retire the prepared presentation.
    session->markTranscriptChanged();
    EXPECT_EQ(session->preparedPresentation(), std::nullopt);
    session->storePreparedPresentation(session->transcriptItems(), attributed, stamp);  // stale stamp
    EXPECT_EQ(session->preparedPresentation(), std::nullopt);
}

TEST_F(RecordsTest, FactReviewIsDecodedOncePerContentAndWarmedUnderTheLimiter) {
    auto client = newClient("Ada");
    // A client with no stored facts still gives a usable review, at version 1 and with an empty
    // list.
    EXPECT_EQ(client->clientFactReview().version, 1);
    EXPECT_TRUE(client->clientFactReview().facts.empty());

    // This form is a bare list of facts with no version around it, and it must still be read.
    const std::string legacy = R"([{"id":"6F1C8C1E-58A1-4A3B-9B0E-3A0C1D2E3F40","emoji":"🐕","text":"Has a dog"}])";
    client->setClientFactsData(Bytes(legacy.begin(), legacy.end()));
    EXPECT_FALSE(client->isClientFactCacheCurrent());
    // The first read decodes the bytes and fills the cache, which is why the cache is current
    // right after it and was not before.
    ASSERT_EQ(client->clientFactReview().facts.size(), 1u);
    EXPECT_TRUE(client->isClientFactCacheCurrent());

    auto other = newClient("Bea");
    other->setClientFactsData(Bytes(legacy.begin(), legacy.end()));
    auto third = newClient("Cal");
    third->setClientFactsData(Bytes{'{'});
    // This pool has a real thread, unlike the manual executors, and only one. The limiter has two
    // slots, so both warm-ups can start and neither waits for the other's slot.
    WorkerPool worker(1);
    WorkLimiter limiter(2);
    // The worker is held until the data has changed, so the decode is surely still under way.
    std::promise<void> release;
    // The job occupies the only thread until the promise is fulfilled, so both decodes queue up
    // behind it. Without this, the third client's decode might finish before its data is changed.
    worker.post([held = release.get_future()] { held.wait(); });
    auto warming = spawn(main, other->warmClientFactCache(worker, limiter));
    auto changed = spawn(main, third->warmClientFactCache(worker, limiter));
    // Lets both warm-ups run as far as handing their decode to the worker. They have to have taken
    // the old bytes before the next line replaces them.
    main.runUntilIdle();
    third->setClientFactsData(Bytes{'['});  // changed while it decodes
    release.set_value();
    // The decodes finish on another thread, so the main executor has to keep running until both
    // results have come back to it.
    ASSERT_TRUE(main.runUntil([&] { return warming.isDone() && changed.isDone(); }));
    EXPECT_TRUE(warming.hasValue());
    EXPECT_TRUE(other->isClientFactCacheCurrent());
    // A fact warm-up whose data changed under it ends as cancelled and stores nothing. The insight
    // warm-up tested further down ends normally in the same situation.
    EXPECT_TRUE(changed.wasCancelled());
    EXPECT_FALSE(third->isClientFactCacheCurrent());
    EXPECT_EQ(limiter.activeCount(), 0u);
}

// Builds stored bytes from placeholder cards. Different kinds give different bytes, which the
// overtaking tests need in order to tell an old result from a new one.
Bytes recordsEnvelopeBytes(std::initializer_list<model::InsightBuiltin> kinds) {
    model::SessionInsightEnvelope envelope;
    for (auto kind : kinds) {
        envelope.cards.push_back(model::SessionInsightCard::placeholder(model::InsightTemplate::builtin(kind)));
    }
    return model::encodeInsightEnvelope(envelope).value();
}

TEST_F(RecordsTest, WarmingDecodesOnTheWorkerAndSparesTheNextRead) {
    const struct {
        const char* name;
        Bytes stored;
    } cases[] = {
        {"envelope", recordsEnvelopeBytes({model::InsightBuiltin::summary})},
        {"unreadable bytes", Bytes{'{'}},  // cached as no envelope, as a read would
    };
    // With a manual worker each hand-over is a separate step: start on main, decode on the worker,
    // store on main. The test can stop and look between any two.
    ManualExecutor worker;
    // One limiter serves every case, so a slot not given back in one would show in the next one's
    // count.
    WorkLimiter limiter(2);
    for (const auto& c : cases) {
        auto session = newSession();
        session->setAnalysisData(c.stored);
        // Decoded directly, outside the session, to give an independent answer for comparison. For
        // the unreadable bytes this is whatever the decoder returns for them.
        const auto expected = model::decodeInsightEnvelope(c.stored);
        EXPECT_FALSE(session->insightCacheIsCurrent()) << c.name;

        auto warming = spawn(main, session->warmInsightCache(worker, limiter));
        main.runUntilIdle();
        EXPECT_EQ(limiter.activeCount(), 1u) << c.name;
        EXPECT_FALSE(session->insightCacheIsCurrent()) << c.name << ": the decode waits on the worker";
        // Exactly one job was posted for the warm-up.
        EXPECT_EQ(worker.runUntilIdle(), 1u) << c.name;
        // The decoded result still has to travel back. Only this run stores it in the session and
        // frees the slot.
        main.runUntilIdle();
        ASSERT_TRUE(warming.isDone()) << c.name;
        EXPECT_TRUE(warming.hasValue()) << c.name;
        EXPECT_EQ(limiter.activeCount(), 0u) << c.name;
        EXPECT_TRUE(session->insightCacheIsCurrent()) << c.name;
        EXPECT_EQ(session->insightEnvelope(), expected) << c.name;
        // Warming fills the cache only; the stored bytes stay as they were, readable or not.
        EXPECT_EQ(session->analysisData(), c.stored) << c.name;

        // Already current: no slot, nothing for the worker.
        auto again = spawn(main, session->warmInsightCache(worker, limiter));
        main.runUntilIdle();
        EXPECT_TRUE(again.isDone()) << c.name;
        EXPECT_EQ(worker.pendingCount(), 0u) << c.name;
    }
}

TEST_F(RecordsTest, WarmingOvertakenByAWriteOrDeletionDropsItsResultAndFreesTheSlot) {
    const auto first = recordsEnvelopeBytes({model::InsightBuiltin::summary});
    const auto second = recordsEnvelopeBytes({model::InsightBuiltin::dueDates});
    const auto written = std::vector<model::SessionInsightCard>{
        model::SessionInsightCard::placeholder(model::InsightTemplate::builtin(model::InsightBuiltin::actionItems))};
    // The three things that can happen to a session between the start of a decode and its return.
    enum class Meanwhile { storeOtherBytes, writeEnvelope, deleteSession };
    const struct {
        const char* name;
        Meanwhile meanwhile;
        bool currentAfter;  // the cache a write fills stays as the write left it
    } cases[] = {
        {"other bytes stored", Meanwhile::storeOtherBytes, false},
        {"envelope written", Meanwhile::writeEnvelope, true},
        {"session deleted", Meanwhile::deleteSession, false},
    };
    ManualExecutor worker;
    WorkLimiter limiter(2);
    for (const auto& c : cases) {
        auto session = newSession();
        session->setAnalysisData(first);
        auto warming = spawn(main, session->warmInsightCache(worker, limiter));
        // Stops with the decode of the first bytes waiting on the worker. Whatever the switch does
        // next falls in the gap before the result comes back.
        main.runUntilIdle();
        switch (c.meanwhile) {
            case Meanwhile::storeOtherBytes:
                session->setAnalysisData(second);
                break;
            case Meanwhile::writeEnvelope:
                // This write brings its own envelope, so the cache is current at once. The late
                // result must not replace it with the older summary card.
                session->updateInsightEnvelope(2, written);
                break;
            case Meanwhile::deleteSession:
                // The removal is not saved, but the session already counts as deleted. The test's
                // own pointer keeps the object alive for the checks.
                context.remove(session);
                break;
        }
        // Read after the interference and before the decode runs, so any effect of the late result
        // on the bytes would show as a difference.
        const Bytes storedMeanwhile = session->analysisData();
        worker.runUntilIdle();
        main.runUntilIdle();
        // Being overtaken is a normal end here, not a cancellation: the task completes and simply
        // leaves its result unused.
        ASSERT_TRUE(warming.hasValue()) << c.name;
        EXPECT_EQ(limiter.activeCount(), 0u) << c.name;
        // Has to come before the envelope is read below, because a read decodes the bytes and
        // would make the cache current.
        EXPECT_EQ(session->insightCacheIsCurrent(), c.currentAfter) << c.name;
        EXPECT_EQ(session->analysisData(), storedMeanwhile) << c.name;
        EXPECT_EQ(session->insightEnvelope(), model::decodeInsightEnvelope(storedMeanwhile)) << c.name;
    }
}

TEST_F(RecordsTest, CancelledWarmingHoldsNoSlot) {
    ManualExecutor worker;
    // A single slot, so that the second warm-up has to wait while the first one decodes.
    WorkLimiter limiter(1);
    auto decoding = newSession();
    decoding->setAnalysisData(recordsEnvelopeBytes({model::InsightBuiltin::summary}));
    auto waiting = newSession();
    waiting->setAnalysisData(recordsEnvelopeBytes({model::InsightBuiltin::dueDates}));

    // The order of the two spawns decides who gets the slot: this one takes it and the next one
    // queues.
    auto holder = spawn(main, decoding->warmInsightCache(worker, limiter));
    auto queued = spawn(main, waiting->warmInsightCache(worker, limiter));
    main.runUntilIdle();
    ASSERT_EQ(limiter.waitingCount(), 1u);
    // Cancelled while still waiting for a slot. It has to leave the queue without taking a slot
    // and without giving back one it never had.
    queued.cancel();
    main.runUntilIdle();
    EXPECT_TRUE(queued.wasCancelled());
    EXPECT_EQ(limiter.waitingCount(), 0u);
    EXPECT_EQ(limiter.activeCount(), 1u) << "the slot is still the decoding warm-up's";

    holder.cancel();  // while its decode runs: the decode finishes, its result is dropped
    EXPECT_EQ(worker.runUntilIdle(), 1u) << "the cancelled waiter never posted a decode";
    // The slot is released only once the finished decode has returned to the main executor,
    // although the cancellation came earlier.
    main.runUntilIdle();
    EXPECT_TRUE(holder.wasCancelled());
    EXPECT_EQ(limiter.activeCount(), 0u);
    EXPECT_FALSE(decoding->insightCacheIsCurrent());
    EXPECT_FALSE(waiting->insightCacheIsCurrent());
}

}  // namespace
}  // namespace rizi::model
