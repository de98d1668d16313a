/*
 * Tests how a session's transcript is turned into an analysis request, mostly on a fake clock and
 * two executors that run only when told to. A preparation waits for a limiter slot, reads the
 * saved lines on the worker, or the records on the main executor when the context has unsaved
 * changes, builds the request on the worker and then fills the session's caches. Because the tests
 * drive the executors themselves, they can stop it between these stages and lock, delete, rename
 * or cancel. The last tests do the same for the live window, which works from the lines in memory
 * and leaves the caches alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/task_handle.hpp"
#include "completion/analysis_notebook.hpp"
#include "completion/analysis_work_limiter.hpp"
#include "completion/session_analysis_request_builder.hpp"
#include "model/model_clock.hpp"
#include "transcription/speaker_revision.hpp"

namespace rizi::completion {
namespace {

using model::TranscriptItem;
using testing::analysisLine;
using testing::AnalysisNotebook;
using PreparedOutcome = CompletionOutcome<std::optional<PreparedSessionAnalysis>>;

model::Bytes preparationBytes(std::string_view text) {
    return model::Bytes(text.begin(), text.end());
}

model::Bytes preparationRevision(const transcription::SpeakerRevision& revision) {
    const auto text = json::encodeText(revision);
    // A failed encoding is reported here and gives empty bytes, so the result is dereferenced only
    // when there is one.
    EXPECT_TRUE(text.hasValue());
    return preparationBytes(text.hasValue() ? *text : "");
}

// Pulling out one column lets a test compare it with a whole list, which checks the number and
// order of the rows along with their texts.
std::vector<std::string> preparationTexts(const std::vector<SessionAnalysisRequest::TranscriptSegment>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows) texts.push_back(row.text);
    return texts;
}

std::vector<std::string> preparationSpeakers(const std::vector<SessionAnalysisRequest::TranscriptSegment>& rows) {
    std::vector<std::string> speakers;
    for (const auto& row : rows) speakers.push_back(row.speaker);
    return speakers;
}

// Takes a slot and keeps it in `held` until the test lets it go.
Task<void> preparationHoldSlot(WorkLimiter& limiter, std::optional<WorkLimiter::Permit>& held) {
    // The permit moves into the caller's variable and so outlives this task: the slot comes back
    // when the test resets `held`. Both references must stay valid until the task has finished.
    held.emplace(co_await limiter.acquire());
}

class AnalysisPreparationTest : public ::testing::Test {
protected:
    // The model keeps a bare pointer to this clock. The body of the constructor runs after the
    // members exist and that of the destructor before they go, so the pointer is set only while
    // the clock is alive.
    AnalysisPreparationTest() { model::setModelClock(&clock); }
    ~AnalysisPreparationTest() override { model::setModelClock(nullptr); }

    AnalysisPreparationEnvironment environment(Executor& onWorker) {
        // Everything points into the fixture, so a task must not outlive the test. The fixed time
        // zone keeps the requests the same on any machine.
        return {&main, &onWorker, &clock, &limiter, [] { return std::string("Europe/Berlin"); }};
    }
    AnalysisPreparationEnvironment environment() { return environment(worker); }

    TaskHandle<PreparedOutcome> prepare(const std::shared_ptr<model::TranscriptionSession>& session) {
        return spawn(main, SessionAnalysisRequestBuilder::prepare(session, environment()));
    }

    // Both executors until nothing is left to run.
    void runAll() {
        // The sum makes both executors run in every round; with || the worker would be skipped
        // whenever the main one had work. Which runs first does not matter, as the loop ends only
        // after a round in which neither had anything to do.
        while (main.runUntilIdle() + worker.runUntilIdle() > 0) {
        }
    }

    // Runs everything, letting the clock move 1 ms whenever nothing else can; returns the pauses.
    template <class T>
    int settle(const TaskHandle<T>& handle) {
        int pauses = 0;
        // The clock moves only when both executors are idle and the task is still not done, so the
        // count is the milliseconds it really waited for, and 0 means it never waited for time.
        // The limit of 10,000 ends the loop for a task that never finishes, which the check below
        // then reports.
        for (runAll(); !handle.isDone() && pauses < 10'000; runAll()) {
            clock.advance(std::chrono::milliseconds(1));
            ++pauses;
        }
        EXPECT_TRUE(handle.isDone());
        return pauses;
    }

    // The analysis a finished preparation gave (failing the test when it gave none or failed).
    static PreparedSessionAnalysis analysisOf(const TaskHandle<PreparedOutcome>& handle) {
        EXPECT_TRUE(handle.hasValue());
        // There are three layers to pass: the task gave a value, the outcome is not an error, and
        // the optional inside it is filled. When one is missing the test fails but goes on with an
        // empty analysis.
        if (!handle.hasValue() || !handle.value() || !*handle.value()) {
            ADD_FAILURE() << "no analysis";
            return {};
        }
        return **handle.value();
    }

    // Expects both caches to be absent, not merely unchanged, so it suits only a session that has
    // not been prepared before.
    static void expectCachesUntouched(const model::TranscriptionSession& session, const char* name) {
        EXPECT_FALSE(session.analysisEligibilityCache) << name;
        EXPECT_FALSE(session.transcriptObservation().presentation()) << name;
    }

    ManualExecutor main;
    ManualExecutor worker;
    FakeClock clock{Date::fromUnixSeconds(1772638200)};  // 2026-03-04T15:30:00Z
    // Two permits fill it: tests that want a preparation to queue take `first` and `second`
    // beforehand.
    WorkLimiter limiter{kAnalysisWorkSlots};
};

TEST_F(AnalysisPreparationTest, PreparesTheSavedTranscriptInStoredOrderAndRefreshesTheSessionCaches) {
    AnalysisNotebook notebook(clock);
    auto session = notebook.addSession({analysisLine("Good morning", 4.0, {{{4.0, 4.4}, {4.5, 4.9}}}, "Speaker 2"),
                                        analysisLine("  How are you?  ", 1.0, std::nullopt, "Speaker 1"),
                                        analysisLine("Fine", 2.0, std::nullopt, " "), analysisLine("Thanks", 3.0)});
    // The stored order: ordinals 3, 1, 1, 0 for the lines as written; undecodable and empty word
    // timings on two of them.
    auto segments = session->segments();
    ASSERT_EQ(segments.size(), 4u);
    const std::int64_t ordinals[] = {3, 1, 1, 0};
    // The setters act on the lines as written, the checks below on the sorted list. Sorted by
    // ordinal they are "Thanks" (0), "How are you?" (1), "Fine" (1) and "Good morning" (3), so the
    // broken timings of index 1 and the empty list of index 2 turn up again at positions 1 and 2.
    for (std::size_t index = 0; index < segments.size(); ++index) segments[index]->setOrdinal(ordinals[index]);
    segments[1]->setWordTimingsData(preparationBytes("{not a list"));
    segments[2]->setWordTimingsData(preparationBytes("[]"));
    notebook.save();
    // Taken before the preparation, so that the cache can be shown to belong to exactly this saved
    // state.
    const auto stamp = session->analysisSourceStamp();

    auto handle = prepare(session);
    EXPECT_EQ(settle(handle), 0) << "a saved transcript is read without pausing the main thread";
    const auto analysis = analysisOf(handle);
    EXPECT_EQ(analysis.request.sessionId, session->id().toString());
    EXPECT_EQ(analysis.request.sessionTitle, "Intake");
    EXPECT_EQ(analysis.request.sessionStartedAt, "2026-03-04T15:30:00Z");
    EXPECT_EQ(analysis.request.timeZone, "Europe/Berlin");
    EXPECT_FALSE(analysis.request.clientFacts);
    // The request goes by time, 1, 2, 3, 4 seconds, and not by ordinal, and its texts are trimmed.
    // The presentation checked further down goes by ordinal and keeps the spaces.
    EXPECT_EQ(preparationTexts(analysis.request.transcript),
              (std::vector<std::string>{"How are you?", "Fine", "Thanks", "Good morning"}));
    // Never asked for speakers: the stored labels stay.
    EXPECT_EQ(preparationSpeakers(analysis.request.transcript),
              (std::vector<std::string>{"Speaker 1", "Unknown speaker", "Speaker 1", "Speaker 2"}));
    EXPECT_EQ(analysis.hash, SessionAnalysisRequest::transcriptHash(analysis.request.transcript));
    // Built directly, without executors or a slot, the request must come out the same.
    EXPECT_EQ(SessionAnalysisRequestBuilder::request(*session, "Europe/Berlin"), analysis.request);

    ASSERT_TRUE(session->analysisEligibilityCache);
    EXPECT_EQ(session->analysisEligibilityCache->source, stamp);
    EXPECT_TRUE(session->analysisEligibilityCache->available);
    const auto presented = session->preparedPresentation();
    ASSERT_TRUE(presented);
    std::vector<std::string> order;
    for (const auto& item : *presented) order.push_back(item.text);
    EXPECT_EQ(order, (std::vector<std::string>{"Thanks", "  How are you?  ", "Fine", "Good morning"}))
        << "by ordinal; equal ordinals keep their stored order";
    EXPECT_FALSE((*presented)[1].wordTimings) << "undecodable word timings are absent";
    ASSERT_TRUE((*presented)[2].wordTimings);
    EXPECT_TRUE((*presented)[2].wordTimings->empty());
    ASSERT_TRUE((*presented)[3].wordTimings);
    EXPECT_EQ((*presented)[3].wordTimings->size(), 2u);
    // The preparation leaves the session's cached items equal to the presentation, so reading
    // either gives the same lines.
    EXPECT_EQ(session->cachedTranscriptItems(), *presented);
    EXPECT_EQ(limiter.activeCount(), 0u);
}

TEST_F(AnalysisPreparationTest, LinesTakeTheStoredSpeakersAndTheirNames) {
    // The words of the first line, 0.5 to 1.4, fall into the stretch from 0 to 2 of speaker index
    // 0, shown as "Speaker 1". The word of the second, 3.0 to 3.3, falls into 2 to 10 of index 1,
    // which is "Speaker 2" and has the name Dana.
    const transcription::SpeakerRevision named{{{0, 2, 0}, {2, 10, 1}}, {{"Speaker 2", "Dana"}}};
    const struct {
        const char* name;
        const char* state;
        std::optional<model::Bytes> data;
        std::vector<std::string> speakers;
    } cases[] = {
        {"identified, one speaker named", "completed", preparationRevision(named), {"Speaker 1", "Dana"}},
        {"identification failed, nothing stored", "failed", std::nullopt, {"Unknown speaker", "Unknown speaker"}},
        {"unreadable speaker data", "completed", preparationBytes("garbage"), {"Unknown speaker", "Unknown speaker"}},
        {"never asked for", "notRequested", std::nullopt, {"Speaker 7", "Speaker 7"}},
    };
    for (const auto& c : cases) {
        AnalysisNotebook notebook(clock);
        // Both lines carry "Speaker 7" themselves. That label may come through only when speakers
        // were never asked for; after a failure or with unreadable data it gives way to "Unknown
        // speaker".
        auto session = notebook.addSession({analysisLine("Hello there", 0.5, {{{0.5, 0.9}, {1.0, 1.4}}}, "Speaker 7"),
                                            analysisLine("Hi", 3.0, {{{3.0, 3.3}}}, "Speaker 7")});
        session->setDiarizationStateRawValue(c.state);
        session->setSpeakerDiarizationData(c.data);
        notebook.save();
        auto handle = prepare(session);
        settle(handle);
        EXPECT_EQ(preparationSpeakers(analysisOf(handle).request.transcript), c.speakers) << c.name;
    }
}

TEST_F(AnalysisPreparationTest, UnsavedChangesMeanReadingOnTheMainThreadWithAPauseEverySixteenLines) {
    std::vector<TranscriptItem> items;
    for (int index = 0; index < 40; ++index) items.push_back(analysisLine("Line " + std::to_string(index), index));

    AnalysisNotebook savedNotebook(clock);
    auto saved = savedNotebook.addSession(items);
    savedNotebook.save();
    auto fromStore = prepare(saved);
    EXPECT_EQ(settle(fromStore), 0);

    AnalysisNotebook unsavedNotebook(clock);
    auto unsaved = unsavedNotebook.addSession(items);
    unsavedNotebook.save();
    // The session under test is itself saved. A change anywhere in the same context is enough to
    // make the preparation read the records on the main thread.
    unsavedNotebook.addSession({analysisLine("Elsewhere", 0)}, "Not saved yet");
    auto fromRecords = prepare(unsaved);
    // 40 lines make two full groups of 16 and a rest of 8, and the rest needs no pause. Each pause
    // ends after one step of 1 ms.
    EXPECT_EQ(settle(fromRecords), 2) << "after the 16th and the 32nd line";

    // Same lines, other session: the rows agree apart from the identifiers.
    EXPECT_EQ(preparationTexts(analysisOf(fromStore).request.transcript),
              preparationTexts(analysisOf(fromRecords).request.transcript));
    EXPECT_EQ(analysisOf(fromRecords).request.transcript.size(), 40u);
}

TEST_F(AnalysisPreparationTest, ASessionRenamedDuringAPauseEndsCancelled) {
    std::vector<TranscriptItem> items;
    for (int index = 0; index < 20; ++index) items.push_back(analysisLine("Line " + std::to_string(index), index));
    AnalysisNotebook notebook(clock);
    auto session = notebook.addSession(items);  // unsaved: read on the main thread
    auto handle = prepare(session);
    // Runs without moving the clock, so the task stays in its first pause and the rename falls
    // between two groups of lines.
    runAll();
    ASSERT_FALSE(handle.isDone()) << "pausing after the 16th line";
    session->setCustomName("Renamed");
    settle(handle);
    ASSERT_TRUE(handle.hasValue());
    // The task itself completes; it is the outcome that holds the error `cancelled`.
    ASSERT_FALSE(handle.value());
    EXPECT_EQ(handle.value().error().kind, CompletionErrorKind::cancelled);
    expectCachesUntouched(*session, "renamed");
    EXPECT_EQ(limiter.activeCount(), 0u);
}

TEST_F(AnalysisPreparationTest, TheSavedTranscriptIsReadOnAWorkerThread) {
    WorkerPool pool(2, "analysis-test");
    AnalysisNotebook notebook(clock);
    std::vector<TranscriptItem> items;
    for (int index = 0; index < 100; ++index) items.push_back(analysisLine("Line " + std::to_string(index), index));
    auto session = notebook.addSession(items);
    notebook.save();
    auto handle = spawn(main, SessionAnalysisRequestBuilder::prepare(session, environment(pool)));
    // The pool's own threads do the reading here, so settle() is of no use and the main executor
    // runs until the result has come back. Nothing advances the fake clock, so a preparation that
    // paused would not finish.
    ASSERT_TRUE(main.runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(analysisOf(handle).request.transcript.size(), 100u);
    EXPECT_TRUE(session->preparedPresentation());
}

TEST_F(AnalysisPreparationTest, ASessionNotReadyForAnalysisGivesNothingAndKeepsItsCaches) {
    const struct {
        const char* name;
        std::function<void(model::TranscriptionSession&)> make;
    } cases[] = {
        {"still recording", [](auto& s) { s.setIsActive(true); }},
        {"in post-session processing", [](auto& s) { s.setTranscriptionProcessingStateRawValue("postSession"); }},
        {"speakers pending", [](auto& s) { s.setDiarizationStateRawValue("pending"); }},
        {"speakers being identified", [](auto& s) { s.setDiarizationStateRawValue("processing"); }},
        {"transcript shredded", [](auto& s) { s.setTranscriptShreddedAt(Date::fromReferenceSeconds(1)); }},
        {"retention ended", [](auto& s) { s.setTranscriptRetentionStartedAt(Date::fromReferenceSeconds(1)); }},
    };
    for (const auto& c : cases) {
        AnalysisNotebook notebook(clock);
        auto session = notebook.addSession({analysisLine("Hello", 1)});
        c.make(*session);
        notebook.save();
        auto handle = prepare(session);
        settle(handle);
        ASSERT_TRUE(handle.hasValue()) << c.name;
        // Not being ready is no error: the outcome is good and the optional in it is empty.
        ASSERT_TRUE(handle.value()) << c.name;
        EXPECT_FALSE(*handle.value()) << c.name;
        // No "nothing found" may be cached here, as the session could become ready later and would
        // then still count as ineligible.
        expectCachesUntouched(*session, c.name);
        EXPECT_EQ(limiter.activeCount(), 0u) << c.name;
    }
}

TEST_F(AnalysisPreparationTest, ARepairIncludesPartialLinesEvenWhileSpeakersArePending) {
    AnalysisNotebook notebook(clock);
    // The partial line is kept because of the repair; in a completed session, as in the next test,
    // a line like it is left out.
    auto session = notebook.addSession({analysisLine("Final", 1), analysisLine("Draft", 2, std::nullopt, "S", true)});
    session->setTranscriptionProcessingStateRawValue("repairRequired");
    session->setDiarizationStateRawValue("pending");
    notebook.save();
    auto handle = prepare(session);
    settle(handle);
    EXPECT_EQ(preparationTexts(analysisOf(handle).request.transcript), (std::vector<std::string>{"Final", "Draft"}));
    EXPECT_TRUE(session->isAnalysisAvailable(clock.now()));
}

TEST_F(AnalysisPreparationTest, NothingToAnalyseMakesTheSessionIneligibleUntilItsTranscriptChanges) {
    // Two ways to have nothing: no lines at all, and lines that all drop out, one for being
    // partial and one for holding only white space.
    for (const auto& items : {std::vector<TranscriptItem>{},
                              std::vector{analysisLine("Draft", 1, std::nullopt, "S", true), analysisLine(" \n", 2)}}) {
        AnalysisNotebook notebook(clock);
        auto session = notebook.addSession(items);
        notebook.save();
        ASSERT_TRUE(session->isAnalysisAvailable(clock.now()));
        auto handle = prepare(session);
        settle(handle);
        ASSERT_TRUE(handle.hasValue() && handle.value());
        EXPECT_FALSE(*handle.value());
        // Here the preparation did look and found no rows, so unlike for a session that is not
        // ready the result is cached.
        ASSERT_TRUE(session->analysisEligibilityCache);
        EXPECT_FALSE(session->isAnalysisAvailable(clock.now()));

        session->applyTranscriptItems({analysisLine("Now something was said", 3)});
        EXPECT_TRUE(session->isAnalysisAvailable(clock.now())) << "the cache was made for an older transcript";
    }
}

TEST_F(AnalysisPreparationTest, TenPreparationsNeverHoldMoreThanTwoSlotsOfTheSharedLimiter) {
    auto& shared = analysisWorkLimiter();
    // Each call must return the same limiter, or preparations started in different places would
    // not share its slots.
    ASSERT_EQ(&shared, &analysisWorkLimiter());
    AnalysisNotebook notebook(clock);
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions;
    for (int index = 0; index < 10; ++index) {
        sessions.push_back(notebook.addSession({analysisLine("Session " + std::to_string(index), 1)}));
    }
    notebook.save();
    auto env = environment();
    env.limiter = &shared;
    std::vector<TaskHandle<PreparedOutcome>> handles;
    for (const auto& session : sessions)
        handles.push_back(spawn(main, SessionAnalysisRequestBuilder::prepare(session, env)));

    std::size_t most = 0;
    std::size_t mostWaiting = 0;
    const auto allDone = [&] {
        return std::all_of(handles.begin(), handles.end(), [](const auto& handle) { return handle.isDone(); });
    };
    // One piece of work at a time, alternating between the two executors, looking after each.
    for (int step = 0; step < 10'000 && !allDone(); ++step) {
        // The worker gets a turn here only when the main executor has nothing to run, and the loop
        // ends when neither has. The extra turn on even steps keeps the worker moving while the
        // main queue is full.
        if (!main.runOne() && !worker.runOne()) break;
        if (step % 2 == 0) worker.runOne();
        most = std::max(most, shared.activeCount());
        mostWaiting = std::max(mostWaiting, shared.waitingCount());
        ASSERT_LE(shared.activeCount(), 2u);
    }
    ASSERT_TRUE(allDone());
    // Reaching 2 shows that the slots are really used side by side; a limit that let only one
    // through would also pass the check in the loop. With ten started and two working, eight wait.
    EXPECT_EQ(most, 2u);
    EXPECT_EQ(mostWaiting, 8u);
    for (std::size_t index = 0; index < handles.size(); ++index) {
        EXPECT_EQ(analysisOf(handles[index]).request.sessionId, sessions[index]->id().toString());
    }
    // This limiter outlives the test, so a slot kept here would be missing for whoever uses it
    // next.
    EXPECT_EQ(shared.activeCount(), 0u);
}

// A lock, a deletion, a rename or the caller's cancellation while the preparation waits for a
// slot, reads on the worker or builds there: it ends without a result, the session's caches stay
// as they were, and the slot comes back.
TEST_F(AnalysisPreparationTest, ALockOrAChangeMidRequestChangesNothing) {
    enum class Phase { waitingForSlot, reading, building };
    enum class Event { lock, deletion, rename, callerCancels };
    const std::pair<Phase, const char*> phases[] = {
        {Phase::waitingForSlot, "waiting for a slot"}, {Phase::reading, "reading"}, {Phase::building, "building"}};
    const std::pair<Event, const char*> events[] = {{Event::lock, "lock"},
                                                    {Event::deletion, "deletion"},
                                                    {Event::rename, "rename"},
                                                    {Event::callerCancels, "caller cancels"}};
    for (const auto& [phase, phaseName] : phases) {
        for (const auto& [event, eventName] : events) {
            const std::string name = std::string(eventName) + " while " + phaseName;
            // Each of the twelve combinations gets its own notebook, as a lock or a deletion
            // leaves it unusable for the next one.
            AnalysisNotebook notebook(clock);
            auto session = notebook.addSession({analysisLine("Hello", 1), analysisLine("Again", 2)});
            notebook.save();

            std::optional<WorkLimiter::Permit> first;
            std::optional<WorkLimiter::Permit> second;
            if (phase == Phase::waitingForSlot) {
                auto holdFirst = spawn(main, preparationHoldSlot(limiter, first));
                auto holdSecond = spawn(main, preparationHoldSlot(limiter, second));
                main.runUntilIdle();
            }
            auto handle = prepare(session);
            // Only the main executor runs, so the preparation stops either in the limiter's queue
            // or with its read handed to the worker and not yet begun.
            main.runUntilIdle();
            if (phase == Phase::waitingForSlot) {
                ASSERT_EQ(limiter.waitingCount(), 1u) << name;
            }
            if (phase == Phase::building) {
                // One piece of worker work is the read. The main executor then takes the lines and
                // hands over the build, which stays pending while the event happens.
                ASSERT_TRUE(worker.runOne()) << name;  // the lines are read
                main.runUntilIdle();                   // the build is handed to the worker
                ASSERT_EQ(worker.pendingCount(), 1u) << name;
            }

            switch (event) {
                case Event::lock:
                    notebook.lock();
                    break;
                case Event::deletion:
                    notebook.context->remove(session);
                    break;
                case Event::rename:
                    session->setCustomName("Renamed");
                    break;
                case Event::callerCancels:
                    handle.cancel();
                    break;
            }
            // The slots are freed only after the event, so a waiting preparation wakes up in the
            // changed situation. In the other phases both are empty and this does nothing.
            first.reset();
            second.reset();
            settle(handle);

            if (event == Event::callerCancels) {
                // Cancelling ends the task itself, which then has no value, whereas the other
                // events let it finish with the error `cancelled` as its outcome.
                EXPECT_TRUE(handle.wasCancelled()) << name;
            } else {
                ASSERT_TRUE(handle.hasValue()) << name;
                ASSERT_FALSE(handle.value()) << name;
                EXPECT_EQ(handle.value().error().kind, CompletionErrorKind::cancelled) << name;
            }
            expectCachesUntouched(*session, name.c_str());
            EXPECT_EQ(limiter.activeCount(), 0u) << name;
            EXPECT_EQ(limiter.waitingCount(), 0u) << name;
        }
    }
}

// --- The live window ---------------------------------------------------------------------

TEST_F(AnalysisPreparationTest, TheWindowKeepsLinesThatStartedAndEndedInsideIt) {
    AnalysisNotebook notebook(clock);
    // The window ends at 120. A last word ending at exactly 120.0 is still inside, one ending at
    // 120.2 is not, and a line starting at 120.0 is already outside. Without word timings, or with
    // an empty list of them, only the start counts, so the lines at 10 and 60 stay. The partial
    // line at 50 is dropped.
    auto session = notebook.addSession({
        analysisLine("ends at the edge", 119.5, {{{119.5, 119.7}, {119.8, 119.9}, {119.9, 120.0}}}),
        analysisLine("ends past the edge", 119.5, {{{119.5, 119.8}, {119.9, 120.0}, {120.0, 120.2}}}),
        analysisLine("starts at the edge", 120.0),
        analysisLine("early without words", 10.0),
        analysisLine("early with an empty word list", 60.0, std::vector<std::pair<double, double>>{}),
        analysisLine("still changing", 50.0, std::nullopt, "Speaker 1", true),
    });
    // The session is still recording, a state in which prepare() gives nothing; the window is
    // meant for just this.
    session->setIsActive(true);
    session->setTranscriptionProcessingStateRawValue("processing");

    auto handle = spawn(main, SessionAnalysisRequestBuilder::prepareWindow(session, 120.0, environment()));
    settle(handle);
    ASSERT_TRUE(handle.hasValue());
    const auto& request = handle.value();
    ASSERT_TRUE(request);
    // In order of time, 10, 60 and 119.5, and not in the order written above.
    EXPECT_EQ(preparationTexts(request->transcript),
              (std::vector<std::string>{"early without words", "early with an empty word list", "ends at the edge"}));
    // The lines say "Speaker 1" themselves, but the window does not pass that label on.
    EXPECT_EQ(preparationSpeakers(request->transcript), std::vector<std::string>(3, "Unknown speaker"))
        << "no speakers were stored yet";
    EXPECT_EQ(request->sessionId, session->id().toString());
    EXPECT_EQ(request->sessionTitle, "Intake");
    EXPECT_EQ(request->timeZone, "Europe/Berlin");
    expectCachesUntouched(*session, "window");
    EXPECT_EQ(limiter.activeCount(), 0u);
}

TEST_F(AnalysisPreparationTest, TheWindowNamesStoredSpeakers) {
    AnalysisNotebook notebook(clock);
    auto session = notebook.addSession(
        {analysisLine("Hello there", 1.0, {{{1.0, 1.4}, {1.5, 1.9}}}), analysisLine("Hi", 5.0, {{{5.0, 5.3}}})});
    session->setIsActive(true);
    session->setDiarizationStateRawValue("processing");
    // Stored speakers are used even while identification is still running. The words from 1.0 to
    // 1.9 lie in 0 to 3, index 0, "Speaker 1", named Alex; the word from 5.0 to 5.3 lies in 4 to
    // 6, index 1, which has no name and stays "Speaker 2".
    session->setSpeakerDiarizationData(preparationRevision({{{0, 3, 0}, {4, 6, 1}}, {{"Speaker 1", "Alex"}}}));
    auto handle = spawn(main, SessionAnalysisRequestBuilder::prepareWindow(session, 30.0, environment()));
    settle(handle);
    ASSERT_TRUE(handle.hasValue() && handle.value());
    EXPECT_EQ(preparationSpeakers(handle.value()->transcript), (std::vector<std::string>{"Alex", "Speaker 2"}));
}

TEST_F(AnalysisPreparationTest, TheWindowOfASessionWithoutLinesInMemoryTakesNoSlot) {
    AnalysisNotebook notebook(clock);
    auto session = notebook.addSession({analysisLine("Hello", 1)});
    // Drops the lines held in memory, the only ones the window works from.
    session->invalidateTranscriptCaches();
    std::optional<WorkLimiter::Permit> first;
    std::optional<WorkLimiter::Permit> second;
    // Both slots are taken first: a window that asked for one would hang in the queue, and the
    // handle would not be done after the main executor has run.
    auto holdFirst = spawn(main, preparationHoldSlot(limiter, first));
    auto holdSecond = spawn(main, preparationHoldSlot(limiter, second));
    auto handle = spawn(main, SessionAnalysisRequestBuilder::prepareWindow(session, 30.0, environment()));
    main.runUntilIdle();
    ASSERT_TRUE(handle.isDone()) << "no wait for the full limiter";
    EXPECT_FALSE(handle.value());
    EXPECT_EQ(limiter.waitingCount(), 0u);
}

TEST_F(AnalysisPreparationTest, TheWindowOfASessionThatLeftMeanwhileIsNothing) {
    const struct {
        const char* name;
        // True fills the limiter so that the event meets the task in the queue; false lets it get
        // as far as the build pending on the worker.
        bool whileWaiting;
        std::function<void(AnalysisNotebook&, model::TranscriptionSession&)> event;
    } cases[] = {
        {"deleted while waiting for a slot", true,
         [](auto& notebook, auto& session) {
             // remove() takes a shared pointer, and the one from shared_from_this() has to be cast
             // back to the session's own type.
             notebook.context->remove(
                 std::static_pointer_cast<model::TranscriptionSession>(session.shared_from_this()));
         }},
        {"locked while building", false, [](auto& notebook, auto&) { notebook.lock(); }},
    };
    for (const auto& c : cases) {
        AnalysisNotebook notebook(clock);
        auto session = notebook.addSession({analysisLine("Hello", 1)});
        std::optional<WorkLimiter::Permit> first;
        std::optional<WorkLimiter::Permit> second;
        if (c.whileWaiting) {
            auto holdFirst = spawn(main, preparationHoldSlot(limiter, first));
            auto holdSecond = spawn(main, preparationHoldSlot(limiter, second));
        }
        auto handle = spawn(main, SessionAnalysisRequestBuilder::prepareWindow(session, 30.0, environment()));
        main.runUntilIdle();
        if (!c.whileWaiting) {
            ASSERT_EQ(worker.pendingCount(), 1u) << c.name;
        }
        c.event(notebook, *session);
        first.reset();
        second.reset();
        settle(handle);
        ASSERT_TRUE(handle.hasValue()) << c.name;
        // The window has no error to report: a session that is gone gives an empty result, where
        // prepare() would answer `cancelled`.
        EXPECT_FALSE(handle.value()) << c.name;
        EXPECT_EQ(limiter.activeCount(), 0u) << c.name;
    }
}

}  // namespace
}  // namespace rizi::completion
