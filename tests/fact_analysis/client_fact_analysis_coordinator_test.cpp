// The coordinator and its run over a real notebook (encrypted store, flushed saves), real
// transcript preparation on the background pool and the real completion client talking to the
// fake language-model service on loopback.

#include "fact_analysis/client_fact_analysis_coordinator.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/background.hpp"
#include "completion/analysis_notebook.hpp"
#include "completion/completion_client_fixture.hpp"
#include "fact_analysis/fact_prompt.hpp"
#include "model/folder.hpp"
#include "model/model_clock.hpp"
#include "model/preferences_store.hpp"
#include "model/transcription_session.hpp"

namespace rizi::fact_analysis {
namespace {

using completion::testing::analysisLine;
using Json = nlohmann::ordered_json;

// Each test puts a client and its sessions into the notebook, schedules work on the coordinator,
// and drives the main executor until that work is done. Results are read from two sides: the
// requests logged by the fake service, and the review stored on the client's folder, with its
// facts, suggestions and one run per session.
class ClientFactAnalysisCoordinatorTest : public completion::testing::CompletionClientFixture {
protected:
    // The model clock is set for the whole process, so times stamped by the model follow the
    // test's clock. The destructor has to take it back, or later tests would hold a pointer to a
    // clock that is gone.
    ClientFactAnalysisCoordinatorTest() { model::setModelClock(&clock); }
    ~ClientFactAnalysisCoordinatorTest() override {
        // This destroys the coordinator itself, unlike coordinator->reset(), which only clears its
        // state. The executor then runs until nothing is pending, for five seconds at most, so
        // that work already posted can finish while the notebook and clock still exist.
        coordinator.reset();
        main.runUntil([&] { return main.pendingCount() == 0; }, std::chrono::seconds(5));
        model::setModelClock(nullptr);
    }

    void SetUp() override {
        CompletionClientFixture::SetUp();
        configure();
    }
    // Also called in the middle of a test, after a reset or to act out an unlock: it hands the
    // same coordinator a new service for the same account and notebook.
    void configure() {
        // Each transfer, answered or cut off, is counted when its coroutine ends.
        auto counted = client();
        // The original transport is copied into the capture before the field is overwritten;
        // reading the field at call time would make the wrapper call itself. The coroutine takes
        // both arguments by value, so they last as long as the transfer.
        counted.transport = [this, inner = counted.transport](http::Request request) {
            return countedTransfer(inner, std::move(request));
        };
        // The account differs from the folders' owner, "account-1", in letter case, so every
        // analysis in these tests also relies on the comparison ignoring it.
        coordinator->configure(std::make_shared<RemoteClientFactAnalysisService>(std::move(counted)), "Account-1",
                               *notebook.context);
    }
    Task<Result<http::Response, vault::ClinicalTransportError>> countedTransfer(
        completion::CompletionAPIClient::Transport inner, http::Request request) {
        // Counting in a destructor covers both endings: the coroutine returning its response, and
        // its frame being destroyed while it still waits for the inner transport.
        struct Ended {
            int& count;
            ~Ended() { ++count; }
        };
        const Ended ended{transfersEnded};
        auto response = co_await inner(std::move(request));
        co_return response;
    }

    // The folder is only inserted here; it reaches the store with the save in finishedSession.
    std::shared_ptr<model::Folder> newClient() {
        auto folder = std::make_shared<model::Folder>();
        folder->setId(Uuid::random());
        folder->setOwnerUserID("account-1");
        folder->setName("Robin");
        folder->setFolderTypeRawValue("class");
        notebook.context->insert(folder);
        return folder;
    }
    // A finished session of the client, saved.
    std::shared_ptr<model::TranscriptionSession> finishedSession(const std::shared_ptr<model::Folder>& folder,
                                                                 const std::string& firstLine = "I adopted a puppy.") {
        auto session = notebook.addSession({analysisLine(firstLine, 1.0), analysisLine("Tell me more.", 4.0)});
        auto membership = std::make_shared<model::FolderMembership>();
        membership->setId(Uuid::random());
        membership->setFolder(folder);
        membership->setSession(session);
        clock.advance(seconds(60));  // sessions apart in creation time
        notebook.save();
        return session;
    }

    // The fact analyses the fake received, oldest first, as their "facts" objects.
    std::vector<Json> factRequests() {
        // Other requests, such as the choice of an emoji, use the same path, so they are told
        // apart by completion type. The list is read from the fake's log, so resetLog makes the
        // next count start at zero.
        std::vector<Json> found;
        for (const auto& entry : requestsTo("/v1/completion")) {
            const auto body = Json::parse(entry["body"].get<std::string>());
            if (body["completion_type"] == "client_facts") found.push_back(body["facts"]);
        }
        return found;
    }

    void settle() {
        // Preparation runs on real background threads and the requests go over a real socket, so
        // this waits up to twenty seconds of real time. The executor is drained afterwards because
        // callbacks may still be queued when the coordinator reports no more work.
        EXPECT_TRUE(main.runUntil([&] { return !coordinator->hasWork(); }, std::chrono::seconds(20)));
        main.runUntilIdle();
    }

    [[nodiscard]] static model::ClientFactRun runOf(const model::Folder& folder, const model::TranscriptionSession& s) {
        // Reading with at() means a session without a run fails the test, where operator[] would
        // make an empty run that looks like one just started.
        return folder.clientFactReview().runs.at(s.id().toString());
    }

    int transfersEnded = 0;
    WorkLimiter limiter{2};
    completion::testing::AnalysisNotebook notebook{clock};
    model::InMemoryPreferencesStore preferences;
    // Declared last so that it goes before the limiter, notebook and preferences it points to. The
    // fixed time zone and the single emoji keep the requests and the chosen glyph the same on
    // every machine.
    std::unique_ptr<ClientFactAnalysisCoordinator> coordinator =
        std::make_unique<ClientFactAnalysisCoordinator>(ClientFactAnalysisCoordinator::Dependencies{
            .preparation = {&main, &backgroundExecutor(), &clock, &limiter, [] { return std::string("UTC"); }},
            .preferences = &preferences,
            .catalog =
                [] {
                    return std::vector<FactEmojiCatalogEntry>{{"1f415", "🐕", "dog"}};
                },
        });
};

// Follows one session from scheduling to the stored suggestion, then shows that the completed run
// kept with the client is what spares later requests: it still holds after the coordinator is
// configured anew.
TEST_F(ClientFactAnalysisCoordinatorTest, AStoppedRecordingEndsWithSuggestionsSavedAndAnUnchangedBoardAsksNothing) {
    auto client = newClient();
    auto session = finishedSession(client);

    coordinator->schedule(client, session->id());
    settle();
    const auto sent = factRequests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]["session"]["sessionId"], session->id().toString());
    EXPECT_EQ(sent[0]["prompt"], builtInFactPrompt());  // seeded from the account's default
    EXPECT_EQ(sent[0]["window"]["isFinal"], true);

    // Saved to disk: a context of its own reads it back from the store.
    model::ModelContext fresh(notebook.container);
    auto stored = fresh.fetch<model::Folder>();
    ASSERT_TRUE(stored && stored->size() == 1U);
    const auto review = stored->front()->clientFactReview();
    ASSERT_EQ(review.suggestions.size(), 1U);
    EXPECT_EQ(review.suggestions[0].fact.text, "I adopted a puppy");
    EXPECT_EQ(review.suggestions[0].fact.emoji, "🐕");
    const auto run = review.runs.at(session->id().toString());
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.isFinal, true);
    EXPECT_EQ(run.analysisVersion, kFactAnalysisVersion);
    EXPECT_TRUE(run.sourceSpeakerHash);

    // Opening the board again, and again after a lock and an unlock: nothing is asked.
    fake.resetLog();
    // The log was cleared just before, so any request from here on would be a second analysis of a
    // session already done.
    coordinator->schedule(client, std::nullopt, {.navigation = true});
    settle();
    configure();
    coordinator->schedule(client, std::nullopt, {.navigation = true});
    settle();
    EXPECT_TRUE(factRequests().empty());
    EXPECT_EQ(client->clientFactReview().suggestions.size(), 1U);
}

TEST_F(ClientFactAnalysisCoordinatorTest, AResetWhileTheRequestIsOutDropsTheLateAnswerAndKeepsTheStartedRun) {
    auto client = newClient();
    auto session = finishedSession(client);
    // The delay of 1.5 seconds keeps the request out long enough for the reset to come before the
    // answer. The answer itself is valid, so if it were taken the run would be marked completed.
    fake.script({.method = "POST",
                 .path = "/v1/completion",
                 .status = 200,
                 .body = Json{{"request_id", "r"},
                              {"model", "m"},
                              {"completion_type", "client_facts"},
                              {"output", R"({"additions":[],"removals":[]})"}}
                             .dump(),
                 .delayMs = 1500});

    bool dispatched = false;
    // Waiting for this event, and not merely for queued work, makes sure that the reset hits a run
    // whose request has been handed over and not one still being prepared.
    coordinator->setTrace([&](std::string_view event, double, const std::vector<Uuid>&) {
        dispatched = dispatched || event == "analysis_dispatched";
    });

    coordinator->schedule(client, session->id());
    ASSERT_TRUE(main.runUntil([&] { return dispatched; }, std::chrono::seconds(20)));
    coordinator->reset();
    EXPECT_FALSE(coordinator->activeClientID());
    EXPECT_FALSE(coordinator->liveSession());
    EXPECT_FALSE(coordinator->persistenceError());
    EXPECT_EQ(coordinator->queuedCount(), 0U);
    // The late answer arrives (or its transfer is cut off) after the reset.
    EXPECT_TRUE(main.runUntil([&] { return transfersEnded == 1; }, std::chrono::seconds(20)));
    main.runUntilIdle();

    const auto run = runOf(*client, *session);
    // Neither completed nor failed is what marks a run as interrupted. A recorded error would keep
    // it from being picked up again without a retry, whereas this state lets resumeAfterOpening
    // finish it below.
    EXPECT_FALSE(run.completed);
    EXPECT_FALSE(run.error);
    EXPECT_TRUE(client->clientFactReview().suggestions.empty());

    // The next opening resumes the started run.
    configure();
    coordinator->resumeAfterOpening({client});
    settle();
    EXPECT_TRUE(runOf(*client, *session).completed);
}

// An answer is worked out from the facts and suggestions sent with the request, so it cannot be
// merged once the clinician has changed them. The coordinator asks again with the new state, but
// gives up after the third attempt so that steady editing cannot keep it asking for ever.
TEST_F(ClientFactAnalysisCoordinatorTest, AcceptsWhileTheServiceWorksMakeItAskAgainThreeTimesAtMost) {
    auto client = newClient();
    auto session = finishedSession(client);
    // Three suggestions of an earlier session wait for review.
    auto review = client->clientFactReview();
    // The suggestions belong to a session other than the one analysed, so they count as pending
    // items to be sent along and not as results of this run.
    const auto earlier = Uuid::random();
    for (const auto* text : {"Plays chess", "Two brothers", "Moved to Leeds"}) {
        model::ClientFactSuggestion suggestion;
        suggestion.id = Uuid::random();
        suggestion.kind = model::ClientFactSuggestion::Kind::add;
        suggestion.fact = {Uuid::random(), "🐕", text};
        suggestion.sessionID = earlier;
        suggestion.transcriptHash = "earlier";
        suggestion.reason = "Said so.";
        suggestion.sourceSegmentID = "s1";
        review.suggestions.push_back(suggestion);
    }
    ASSERT_TRUE(client->setClientFactReview(review));
    // Runs at every dispatch, when the request's content is already fixed. The accept therefore
    // shows only in the next request, and each attempt is out of date by the time its answer
    // comes.
    coordinator->setTrace([&](std::string_view event, double, const std::vector<Uuid>&) {
        if (event != "analysis_dispatched") return;
        // The clinician accepts the oldest suggestion on the board while the request is out.
        auto current = client->clientFactReview();
        current.resolveSuggestion(current.suggestions.front().id, true);
        ASSERT_TRUE(client->setClientFactReview(current));
    });

    coordinator->schedule(client, session->id());
    settle();
    const auto sent = factRequests();
    ASSERT_EQ(sent.size(), 3U);
    for (std::size_t attempt = 0; attempt < sent.size(); ++attempt) {
        SCOPED_TRACE(attempt);
        // Accepting moves one suggestion to the facts each time, so the three requests carry 0
        // facts and 3 pending, then 1 and 2, then 2 and 1. The third dispatch accepts the last
        // one, which leaves 3 facts and no suggestions at the end.
        EXPECT_EQ(sent[attempt]["facts"].size(), attempt);  // asked again with the clinician's accepts
        EXPECT_EQ(sent[attempt]["pending"].size(), 3U - attempt);
    }
    EXPECT_EQ(runOf(*client, *session).error, std::string(kFactsChanged));
    const auto after = client->clientFactReview();
    EXPECT_EQ(after.facts.size(), 3U);
    EXPECT_TRUE(after.suggestions.empty()) << "nothing of the answers is merged";
}

TEST_F(ClientFactAnalysisCoordinatorTest, SchedulingTakesTheNewestOrTheNamedSessionAndRetriesFailuresOnRequest) {
    auto client = newClient();
    auto oldest = finishedSession(client, "First session.");
    auto middle = finishedSession(client, "Second session.");
    auto newest = finishedSession(client, "Third session.");

    // Without a session identifier the newest session is taken, and only that one; the two older
    // ones stay without a run until they are named.
    coordinator->schedule(client, std::nullopt, {});
    settle();
    coordinator->schedule(client, oldest->id(), {});
    settle();
    auto sent = factRequests();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0]["session"]["sessionId"], newest->id().toString());
    EXPECT_EQ(sent[1]["session"]["sessionId"], oldest->id().toString());

    // A failed run is left alone until a retry.
    fake.setState({{"completion", {{"outputs", {{"client_facts", "not an answer"}}}}}});
    coordinator->schedule(client, middle->id(), {.force = false});
    settle();
    EXPECT_EQ(runOf(*client, *middle).error, std::string("The AI response could not be decoded."));
    fake.resetLog();
    // The same call as for a session never analysed, but the recorded error now holds it back.
    // Only the retry option below gets past it, so scheduling again by itself does not repeat a
    // failing request.
    coordinator->schedule(client, middle->id(), {});
    settle();
    EXPECT_TRUE(factRequests().empty());
    coordinator->schedule(client, middle->id(), {.retry = true});
    settle();
    EXPECT_EQ(factRequests().size(), 1U);
}

TEST_F(ClientFactAnalysisCoordinatorTest, ASessionStoppedWhileSpeakersAreToldApartIsAnalysedWhenThatEnds) {
    auto client = newClient();
    auto session = finishedSession(client);
    // The transcription is complete, so the speaker state is the one thing that holds the session
    // back.
    session->setDiarizationStateRawValue("processing");

    coordinator->schedule(client, session->id());
    // This returns although the session is still to be analysed: one that waits for its speakers
    // does not count as work, so hasWork alone does not tell that everything is finished.
    settle();
    EXPECT_TRUE(factRequests().empty());

    // Nothing is scheduled a second time. The coordinator has to notice the change of state by
    // itself, and the executor is run first so that the notice is delivered before settle looks
    // for work.
    session->setDiarizationStateRawValue("completed");
    main.runUntilIdle();
    settle();
    EXPECT_EQ(factRequests().size(), 1U);
    EXPECT_TRUE(runOf(*client, *session).completed);
}

TEST_F(ClientFactAnalysisCoordinatorTest, FindFactsBeforeAnyLiveTextRecordsWhyAndLeavesTheFinalPassToCome) {
    auto client = newClient();
    auto session = finishedSession(client);
    session->setIsActive(true);
    session->setTranscriptionProcessingStateRawValue("processing");
    // The saved session still has its lines, so it is turned back into a live one here: active,
    // processing, and with the cached transcript dropped.
    session->invalidateTranscriptCaches();  // no live lines yet
    coordinator->setLiveSession(session);
    ASSERT_TRUE(coordinator->isLiveAnalysisActive(*client));

    coordinator->findFacts(client);
    EXPECT_EQ(coordinator->activeClientID(), client->id());
    // The executor is drained before the clock moves, so that a wait begun by findFacts is already
    // in place when the two seconds pass.
    main.runUntilIdle();
    clock.advance(seconds(2.0));
    EXPECT_TRUE(main.runUntil([&] { return !coordinator->hasWork() && !coordinator->activeClientID(); },
                              std::chrono::seconds(20)));
    main.runUntilIdle();
    const auto run = runOf(*client, *session);
    // Having no text yet is recorded as an error on a run that is not final, and no request is
    // needed for it.
    EXPECT_EQ(run.error, std::string(kWaitingForTranscript));
    EXPECT_EQ(run.isFinal, false);
    EXPECT_FALSE(coordinator->activeClientID());

    // After the recording the final pass is queued although that run failed.
    coordinator->endLiveSession();
    session->setIsActive(false);
    session->setTranscriptionProcessingStateRawValue("completed");
    // A plain schedule is enough here, although a failed run normally needs a retry: the failure
    // belongs to a live pass, and that must not block the one final pass over the whole recording.
    coordinator->schedule(client, std::nullopt, {});
    settle();
    EXPECT_EQ(factRequests().size(), 1U);
}

TEST(FactAnalysisWorkKeyTest, LiveWindowsAreKeyedByTheirEndFinalWorkByFinal) {
    auto client = std::make_shared<model::Folder>();
    client->setId(*Uuid::parse("A0000000-0000-4000-8000-000000000001"));
    auto session = std::make_shared<model::TranscriptionSession>();
    session->setId(*Uuid::parse("B0000000-0000-4000-8000-000000000002"));
    ClientFactAnalysisCoordinator::Work work{.client = client, .session = session};
    EXPECT_EQ(ClientFactAnalysisCoordinator::workKey(work),
              "A0000000-0000-4000-8000-000000000001:B0000000-0000-4000-8000-000000000002:final");
    // The sum is not exactly 75.001 in binary, yet the key has to read so: equal windows must give
    // equal keys, and a window one millisecond apart a different one.
    work.throughSeconds = 75.0 + 0.001;
    EXPECT_EQ(ClientFactAnalysisCoordinator::workKey(work),
              "A0000000-0000-4000-8000-000000000001:B0000000-0000-4000-8000-000000000002:75.001");
}

// What the facts board asks of the coordinator, over the fake service: the emoji of a typed fact
// (or the failure's sentence), the catalogue, the opening's review and "Retry".
TEST_F(ClientFactAnalysisCoordinatorTest, TheBoardsRequestsReachTheServiceAndComeBackAsSentences) {
    auto client = newClient();
    // The calls go through the interface the board uses, so the test covers what the board can
    // reach and not the coordinator's wider set of methods.
    facts_board::FactsAnalysis& board = *coordinator;
    const auto choices = board.emojiChoices();
    ASSERT_EQ(choices.size(), 1U);
    EXPECT_EQ(choices[0].glyph, "🐕");
    EXPECT_EQ(choices[0].name, "dog");

    // The service answers with a catalogue identifier, not a glyph; the coordinator looks it up,
    // so "1f415" comes back as the dog from the one-entry catalogue.
    fake.setState({{"completion", {{"outputs", {{"manual_fact_emoji", R"({"emojiID":"1f415"})"}}}}}});
    auto chosen = finish(board.chooseEmoji("Walks the dog daily", client));
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(*chosen, "🐕");
    // One character over the limit of 8,000. The error is a full sentence because the board shows
    // it as it stands.
    const auto tooLong = finish(board.chooseEmoji(std::string(8001, 'a'), client));
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error(), "Enter a fact of up to 8,000 characters, or choose an emoji manually.");

    // The opening's review runs the newest session; a failed run waits for "Retry".
    auto session = finishedSession(client);
    fake.setState({{"completion", {{"outputs", {{"client_facts", "not an answer"}}}}}});
    board.reviewOnOpening(client);
    // Busy at once, before the executor has run anything, so the board can show the work from the
    // moment it asks.
    EXPECT_TRUE(board.isBusy());
    settle();
    EXPECT_FALSE(board.isBusy());
    EXPECT_EQ(runOf(*client, *session).error, std::string("The AI response could not be decoded."));
    fake.resetLog();
    // Opening the board again must not repeat a failed analysis, or each visit would send the same
    // failing request; only the clinician's "Retry" does.
    board.reviewOnOpening(client);
    settle();
    EXPECT_TRUE(factRequests().empty());
    board.retryFailedRuns(client);
    settle();
    EXPECT_EQ(factRequests().size(), 1U);

    // A client of another account gets nothing, and is told nothing.
    client->setOwnerUserID(std::string("account-2"));
    EXPECT_FALSE(board.belongsToCurrentAccount(*client));
    // Spawned by hand because the task ends as cancelled, with neither an emoji nor a sentence to
    // read. That keeps a client of another account from causing any message on this account's
    // board.
    const auto refused = spawn(main, board.chooseEmoji("Walks the dog daily", client));
    ASSERT_TRUE(main.runUntil([&] { return refused.isDone(); }));
    EXPECT_TRUE(refused.wasCancelled());
}

}  // namespace
}  // namespace rizi::fact_analysis
