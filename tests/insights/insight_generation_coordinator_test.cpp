/*
 * Drives the insight coordinator against a scripted completion service and a clock moved by hand,
 * then checks the session's stored cards, the list of service calls and the recorded analytics
 * events. A test configures the coordinator, asks for cards or appends actions, and runs the main
 * loop: runUntil stops at a chosen moment, such as a request in flight, while settle carries the
 * work to its end. The coordinator takes no work before configure or after cancelAll, so that
 * order matters in every test. Equal analysisData bytes before and after a call show that it wrote
 * nothing into the session.
 */
#include <gtest/gtest.h>

#include "insights/insight_generation_fixture.hpp"
#include "model/session_insight_kind.hpp"
#include "model/shared_insight_card.hpp"

namespace rizi::insights {
namespace {

using testing::InsightGenerationFixture;
using testing::kAnswerDelay;

// Four tiles but three cards: "transcript" has no insight card, so asking for the whole board of a
// fresh session gives three service calls.
const std::vector<std::string> kWholeBoard = {"clinicalNote", "summary", "transcript", "actionItems"};

// Tests find a card by the id of its template, not by the card's own id, which is a separate
// value. A kind's default template must therefore have the same id on every call.
Uuid kindID(model::SessionInsightKind kind) {
    return defaultTemplate(kind).id;
}

// The prompt and the format are ones the coordinator accepts, so when a test passes a bad title
// and is refused, the title is the reason.
model::InsightTemplate libraryTemplate(const std::string& title) {
    auto made = model::InsightTemplate::makeNew();
    made.title = title;
    made.prompt = "List what the client looks forward to.";
    made.format = model::InsightFormat::checklist;
    return made;
}

class InsightGenerationTest : public InsightGenerationFixture {};

// Pending work is looked at straight after each call, before the main loop runs. That shows the
// refusal happens in the call itself and not later inside a job.
TEST_F(InsightGenerationTest, BeforeConfigurationAndAfterALockNoWorkIsTaken) {
    auto session = finishedSession();
    const auto bytes = session->analysisData();
    coordinator->ensureBuiltinCards(session, *notebook.context, kWholeBoard);
    coordinator->appendAction(session, *notebook.context, InsightGenerationCoordinator::prepareOnlyAction());
    EXPECT_FALSE(coordinator->hasPendingWork()) << "unconfigured";

    configure();
    EXPECT_TRUE(coordinator->isAcceptingWork());
    coordinator->cancelAll();
    EXPECT_FALSE(coordinator->isAcceptingWork()) << "the lock ends the epoch configure started";
    coordinator->generateCard(libraryTemplate("Plans"), session, *notebook.context, false);
    EXPECT_FALSE(coordinator->hasPendingWork()) << "locked";
    main.runUntilIdle();
    // The bytes were taken before the first request, so this one comparison covers both the
    // unconfigured calls and the locked one.
    EXPECT_EQ(session->analysisData(), bytes);
    EXPECT_TRUE(service->calls.empty());
}

// An imported card keeps no template: a request that names its snapshot, plain or forced (an
// edited component), leaves it as it came and sends nothing.
TEST_F(InsightGenerationTest, AnImportedCardIsNeverGeneratedOver) {
    configure();
    auto session = finishedSession();
    model::SharedInsightCard shared;
    shared.id = Uuid::random();
    shared.title = "Themes";
    shared.content.text = "Gratitude comes up early.";
    const auto imported = shared.sessionInsightCard({}, "");
    // The card has to be stored before the bytes are taken; otherwise the comparison at the end
    // would not cover it.
    ASSERT_TRUE(session->updateInsightEnvelope(2, {imported}));
    const auto bytes = session->analysisData();

    // Four requests in all: each of the two entry points, plain and forced. Force is worth trying
    // because it does regenerate stale and failed cards in the tests below.
    for (const bool force : {false, true}) {
        coordinator->generateCard(imported.snapshot, session, *notebook.context, force);
        coordinator->generateBoardCard(imported.snapshot, session, *notebook.context, force);
    }
    settle();
    EXPECT_TRUE(service->calls.empty());
    EXPECT_EQ(session->analysisData(), bytes);
}

TEST_F(InsightGenerationTest, AFinishedSessionsBoardCardsBecomeReadyTwoAtATimeInArrivalOrder) {
    configure();
    auto session = finishedSession();
    coordinator->ensureBuiltinCards(session, *notebook.context, kWholeBoard);
    auto custom = libraryTemplate("Plans");
    coordinator->generateCard(custom, session, *notebook.context, false);
    EXPECT_TRUE(coordinator->hasPendingWork());

    // Stopping here shows that the limit of two is reached, with two of the four jobs still
    // waiting. The check of maxInFlight after settle shows that it was not exceeded later either.
    runUntil([&] { return service->inFlight == 2; });
    EXPECT_EQ(coordinator->runningJobCount(), 2u);
    settle();

    ASSERT_EQ(service->calls.size(), 4u);
    EXPECT_EQ(service->maxInFlight, 2);
    // The order of the requests: the board's tiles from left to right without "transcript", then
    // the library card, which was asked for last.
    const std::vector<Uuid> order = {kindID(model::SessionInsightKind::clinicalNote),
                                     kindID(model::SessionInsightKind::summary),
                                     kindID(model::SessionInsightKind::actionItems), custom.id};
    for (std::size_t index = 0; index < order.size(); ++index) {
        const auto& call = service->calls[index];
        EXPECT_EQ(call.used.id, order[index]) << "first come, first served";
        // Client facts go only with the three session cards.
        EXPECT_EQ(call.request.clientFacts.has_value(), index < 3) << index;
    }

    const auto envelope = session->insightEnvelope();
    ASSERT_TRUE(envelope);
    for (const auto& id : order) {
        const auto card = cardOf(*session, id);
        ASSERT_TRUE(card) << id.toString();
        EXPECT_EQ(card->state, model::InsightJobState::ready);
        EXPECT_EQ(card->content->text, "Generated " + card->snapshot.title);
        EXPECT_EQ(card->model, "scripted-model");
        // Compares the day alone. The first 11 characters, as in "2001-02-03T", come from the
        // clock, and the rest is copied from the card itself, because the clock may have moved on
        // since the answer came. The answer and this line must fall on the same day.
        EXPECT_EQ(card->generatedAt, iso8601(clock.now()).substr(0, 11) + card->generatedAt->substr(11));
        ASSERT_TRUE(card->transcriptHash);
        // The hash is computed again from the finished card, so it must have been stored for the
        // card's final state and for the transcript named in transcriptHash.
        EXPECT_EQ(card->executionHash, model::SessionInsightCard::makeExecutionHash(*card, *card->transcriptHash));
        EXPECT_FALSE(card->pendingTemplate);
        EXPECT_TRUE(coordinator->isCardCurrent(card, *session));
    }
    // The source tells which path asked: generateCard gives "manual", ensureBuiltinCards gives
    // "default". A retry gives "retry", as a later test checks.
    EXPECT_EQ(cardOf(*session, custom.id)->generationSource, "manual");
    EXPECT_EQ(cardOf(*session, kindID(model::SessionInsightKind::summary))->generationSource, "default");
    EXPECT_EQ(session->analysisStateRawValue(), "ready");
    // The request keys are the card's id and run.
    const auto summary = cardOf(*session, kindID(model::SessionInsightKind::summary));
    EXPECT_EQ(service->calls[1].binding.scope, summary->id.toString());
    EXPECT_EQ(service->calls[1].binding.generation, summary->runID.toString());

    // Stored: a new record object of the same notebook reads the same cards.
    EXPECT_EQ(model::decodeInsightEnvelope(session->analysisData()), envelope);

    // Reports are counted per card and not per board: four cards give four requests and four
    // completions, each with a card_count of 1.
    int requested = 0;
    int completed = 0;
    for (const auto& event : recorded->events) {
        if (event.event == platform::AnalyticsEvent::insightsGenerationRequested) ++requested;
        if (event.event != platform::AnalyticsEvent::insightsGenerationCompleted) continue;
        ++completed;
        EXPECT_EQ(std::get<std::string>(event.properties.at("request_kind")), "individual");
        EXPECT_EQ(std::get<std::int64_t>(event.properties.at("card_count")), 1);
        EXPECT_EQ(std::get<std::string>(event.properties.at("model")), "scripted-model");
        EXPECT_GE(std::get<std::int64_t>(event.properties.at("latency_ms")), 10'000);
        EXPECT_FALSE(std::get<bool>(event.properties.at("is_resumed")));
        EXPECT_TRUE(event.properties.contains("card_id"));
        // The report names the card by its id but must not carry the text of its prompt.
        EXPECT_FALSE(event.properties.contains("prompt"));
    }
    EXPECT_EQ(requested, 4);
    EXPECT_EQ(completed, 4);
}

TEST_F(InsightGenerationTest, ALockWhileARequestIsInFlightLeavesTheCardsAsTheyWere) {
    configure();
    auto session = finishedSession();
    coordinator->generateBuiltinCard(model::SessionInsightKind::summary, session, *notebook.context);
    runUntil([&] { return service->inFlight == 1; });
    // Taken after the card has been written as generating. The comparison below therefore means
    // that the card still says generating, neither failed nor put back by the lock.
    const auto bytes = session->analysisData();
    EXPECT_EQ(cardOf(*session, kindID(model::SessionInsightKind::summary))->state, model::InsightJobState::generating);

    coordinator->cancelAll();
    EXPECT_FALSE(coordinator->isAcceptingWork());
    EXPECT_FALSE(coordinator->hasPendingWork()) << "every collection is empty at once";
    // Makes the outstanding answer due, then waits until the service has let go of the request and
    // the loop is idle. Without these steps the bytes would be compared before a late answer had
    // its chance to write.
    clock.advance(kAnswerDelay);
    main.runUntil([&] { return service->inFlight == 0; });
    main.runUntilIdle();

    EXPECT_EQ(session->analysisData(), bytes) << "the late answer reaches no card";
    // A cancelled run reports neither a completion nor a failure; the one event is the request
    // made before the lock.
    EXPECT_EQ(events(), std::vector{platform::AnalyticsEvent::insightsGenerationRequested});

    // The cancelled runs gave their request slots back; the card left generating is taken up
    // again, as a resumed job, once the notebook is open again.
    configure();
    coordinator->ensureBuiltinCards(session, *notebook.context, {"summary", "clinicalNote"});
    // Two requests at once are possible only if both slots are free. Had the cancelled run kept
    // its slot, one request would run and this condition would not be met.
    runUntil([&] { return service->inFlight == 2; });
    settle();
    EXPECT_EQ(cardOf(*session, kindID(model::SessionInsightKind::summary))->state, model::InsightJobState::ready);
    // The events were not cleared: index 0 is the request from before the lock, and index 1 is the
    // summary's new request, since "summary" stands first in the list above.
    EXPECT_TRUE(std::get<bool>(recorded->events[1].properties.at("is_resumed")));
}

// A card's state depends on the transcript and not on the session's name. A rename during the
// request ends in ready, an edited line in stale.
TEST_F(InsightGenerationTest, WhatChangesWhileTheRequestIsInFlightDecidesReadyOrStale) {
    const struct {
        const char* name;
        std::function<void(model::TranscriptionSession&)> change;
        model::InsightJobState expected;
    } cases[] = {
        {"renamed", [](model::TranscriptionSession& s) { s.setCustomName("Second meeting"); },
         model::InsightJobState::ready},
        {"transcript edited",
         [](model::TranscriptionSession& s) {
             auto items = s.transcriptItems();
             items.front().text = "I slept well this week.";
             s.applyTranscriptItems(items);
         },
         model::InsightJobState::stale},
    };
    configure();
    for (const auto& c : cases) {
        // Each case gets its own session; a ready card left by the first case would keep the
        // second from sending a request.
        auto session = finishedSession();
        coordinator->generateBuiltinCard(model::SessionInsightKind::clinicalNote, session, *notebook.context);
        // The change has to fall between the sending and the answer. Made earlier, it would simply
        // become part of what the request carries.
        runUntil([&] { return service->inFlight == 1; });
        c.change(*session);
        notebook.save();
        settle();
        const auto card = cardOf(*session, kindID(model::SessionInsightKind::clinicalNote));
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->state, c.expected) << c.name;
        EXPECT_TRUE(card->content) << c.name << ": the content arrives either way";
    }
}

TEST_F(InsightGenerationTest, AReadyCardBecomesStaleWhenTheTranscriptChangesAndIsAskedForAgain) {
    configure();
    auto session = finishedSession();
    coordinator->ensureBuiltinCards(session, *notebook.context, kWholeBoard);
    settle();
    auto items = session->transcriptItems();
    items.back().text = "Tell me more about the nights.";
    session->applyTranscriptItems(items);
    notebook.save();

    // Asking for one card marks every ready card of another transcript stale, not only that one;
    // a stale card is generated again only when forced.
    coordinator->generateBuiltinCard(model::SessionInsightKind::summary, session, *notebook.context);
    settle();
    for (auto kind : model::kSessionInsightKinds) {
        const auto card = cardOf(*session, kindID(kind));
        EXPECT_EQ(card->state, model::InsightJobState::stale) << rawValue(kind);
        EXPECT_FALSE(coordinator->isCardCurrent(card, *session));
    }
    // Still the three calls from the start: the unforced request marked the cards stale but sent
    // nothing.
    EXPECT_EQ(service->calls.size(), 3u);
    coordinator->generateBuiltinCard(model::SessionInsightKind::summary, session, *notebook.context, std::nullopt,
                                     true);
    settle();
    EXPECT_EQ(service->calls.size(), 4u);
    EXPECT_EQ(cardOf(*session, kindID(model::SessionInsightKind::summary))->state, model::InsightJobState::ready);
    // Forcing one card regenerates that card alone; the other stale cards wait until they are
    // asked for themselves.
    EXPECT_EQ(cardOf(*session, kindID(model::SessionInsightKind::actionItems))->state, model::InsightJobState::stale);
}

// The user's text must survive a new generation. The answer is put behind it with a separator
// between, and the edited part keeps its formatting.
TEST_F(InsightGenerationTest, AnEditMadeDuringTheRequestStaysAheadOfTheNewGeneration) {
    configure();
    auto session = finishedSession();
    coordinator->generateBuiltinCard(model::SessionInsightKind::summary, session, *notebook.context);
    settle();
    coordinator->generateBuiltinCard(model::SessionInsightKind::summary, session, *notebook.context, std::nullopt,
                                     true);
    main.runUntilIdle();
    EXPECT_EQ(service->calls.size(), 1u) << "forcing a ready card changes nothing";

    // Queue it again through a retry, edit it while its request runs.
    const auto before = cardOf(*session, kindID(model::SessionInsightKind::summary));
    coordinator->retryCard(before->id, session, *notebook.context, std::nullopt);
    runUntil([&] { return service->inFlight == 1; });
    // The envelope is replaced as a whole, so the edit is made in a copy holding all the cards,
    // and the full list is written back.
    auto envelope = *session->insightEnvelope();
    for (auto& card : envelope.cards) {
        if (card.id != before->id) continue;
        model::InsightRichText edited;
        edited.text = "My own note";
        // The run starts at 0 and covers two characters, the "My" of "My own note".
        edited.runs = {{0, 2, true, false}};
        // The same string goes into the plain text and the rich text, so the two forms of the
        // content agree.
        card.content = model::InsightContent{edited.text, std::nullopt, std::nullopt, edited};
        card.hasUserEdits = true;
    }
    ASSERT_TRUE(session->updateInsightEnvelope(2, envelope.cards));
    notebook.save();
    settle();

    const auto card = cardOf(*session, kindID(model::SessionInsightKind::summary));
    ASSERT_TRUE(card && card->content && card->content->richText);
    EXPECT_TRUE(card->hasUserEdits);
    EXPECT_EQ(card->state, model::InsightJobState::ready);
    EXPECT_EQ(card->content->text,
              "My own note" + std::string(model::kNewGenerationSeparator) + "Generated " + card->snapshot.title);
    // The run still starts at 0 because the edited text stays in front. Had the new generation
    // been put first, the run would have had to move along with its text.
    EXPECT_EQ(card->content->richText->runs.front(), (model::InsightRichText::Run{0, 2, true, false}));
    EXPECT_EQ(card->generationSource, "retry");
}

TEST_F(InsightGenerationTest, AFailedAnswerIsWrittenIntoTheCardAndReportedWithItsCategory) {
    const struct {
        const char* name;
        completion::CompletionServiceError error;
        const char* category;
    } cases[] = {
        {"refused output", {completion::CompletionErrorKind::decodingFailed, {}}, "invalid_output"},
        {"rate limit", {completion::CompletionErrorKind::rateLimitExceeded, {}}, "rate_limit"},
        {"service message", {completion::CompletionErrorKind::serverError, "Enter an analysis prompt."}, "server"},
    };
    configure();
    for (const auto& c : cases) {
        // The recorder is shared by all the cases, and the check below expects exactly two events,
        // so those of the case before must go first.
        recorded->events.clear();
        // The outcome is stored under the template's id, which is how the scripted service is told
        // which card's request fails.
        service->outcomes.insert_or_assign(kindID(model::SessionInsightKind::actionItems), fail(c.error));
        auto session = finishedSession();
        coordinator->generateBuiltinCard(model::SessionInsightKind::actionItems, session, *notebook.context);
        settle();
        const auto card = cardOf(*session, kindID(model::SessionInsightKind::actionItems));
        EXPECT_EQ(card->state, model::InsightJobState::failed) << c.name;
        // The card takes the error's full description, while the analytics report carries a coarse
        // category. The service's own message "Enter an analysis prompt." is thus reported as
        // "server".
        EXPECT_EQ(card->error, c.error.description()) << c.name;
        EXPECT_FALSE(card->content) << c.name;
        EXPECT_TRUE(card->pendingTemplate) << c.name << ": the template still waits";
        EXPECT_EQ(session->analysisStateRawValue(), "failed") << c.name;
        ASSERT_EQ(events(), (std::vector{platform::AnalyticsEvent::insightsGenerationRequested,
                                         platform::AnalyticsEvent::insightsGenerationFailed}))
            << c.name;
        EXPECT_EQ(std::get<std::string>(recorded->events.back().properties.at("error_category")), c.category);

        // A forced retry queues it with a new run; an unforced one leaves it failed.
        coordinator->generateBuiltinCard(model::SessionInsightKind::actionItems, session, *notebook.context);
        settle();
        EXPECT_EQ(cardOf(*session, kindID(model::SessionInsightKind::actionItems))->state,
                  model::InsightJobState::failed);
        // Cleared after the unforced request and before the forced one: from here on the service
        // answers normally, so the forced run can succeed.
        service->outcomes.clear();
        coordinator->generateBuiltinCard(model::SessionInsightKind::actionItems, session, *notebook.context,
                                         std::nullopt, true);
        settle();
        const auto retried = cardOf(*session, kindID(model::SessionInsightKind::actionItems));
        EXPECT_EQ(retried->state, model::InsightJobState::ready) << c.name;
        // The run's id is also the request's generation key, so a retry with a new run is sent
        // under a new key.
        EXPECT_NE(retried->runID, card->runID);
        EXPECT_FALSE(retried->error);
    }
}

// Three requests reach the same card by two entry points before the loop runs. The built-in
// summary template counts as the summary kind's own, so requestCard joins the waiting job instead
// of adding a card.
TEST_F(InsightGenerationTest, OneCardAskedForTwiceGetsOneJob) {
    configure();
    auto session = finishedSession();
    coordinator->generateBuiltinCard(model::SessionInsightKind::summary, session, *notebook.context);
    coordinator->generateBuiltinCard(model::SessionInsightKind::summary, session, *notebook.context);
    coordinator->requestCard(model::InsightTemplate::builtin(model::InsightBuiltin::summary), session,
                             *notebook.context);
    settle();
    EXPECT_EQ(service->calls.size(), 1u);
}

// The tiles of a session's board and the library as the board's layer would answer.
class ListedBoards final : public SessionBoardTiles {
public:
    // Keeps the session's id, so the test can see that a stop asked for the tiles once and for the
    // right session.
    std::vector<std::string> seedBoardTiles(const model::TranscriptionSession& session) override {
        seeded.push_back(session.id());
        return tiles;
    }
    // The owner is checked on every call, so a lookup made for another account fails the test even
    // when the cards come out right.
    std::vector<model::InsightTemplate> libraryTemplates(const std::optional<std::string>& owner) override {
        EXPECT_EQ(owner, std::optional<std::string>("account-1"));
        return library;
    }
    // A tile is named by its kind, such as "summary", or by a library template's id written as
    // text.
    std::vector<std::string> tiles;
    std::vector<model::InsightTemplate> library;
    std::vector<Uuid> seeded;
};

TEST_F(InsightGenerationTest, ABoardAsksForASessionKindsCardOrALibraryCardAndAStopQueuesTheTilesOnIt) {
    ListedBoards boards;
    auto withBoards = dependencies();
    withBoards.boards = &boards;
    // The boards are handed over when a coordinator is built, so the fixture's one is replaced.
    // The new one starts unconfigured and must be configured before it takes work.
    coordinator = std::make_unique<InsightGenerationCoordinator>(withBoards);
    configure();
    const auto plans = libraryTemplate("Plans");
    const auto homework = libraryTemplate("Homework");

    auto asked = finishedSession();
    coordinator->generateBoardCard(defaultTemplate(model::SessionInsightKind::summary), asked, *notebook.context,
                                   false);
    coordinator->generateBoardCard(plans, asked, *notebook.context, false);
    settle();
    ASSERT_EQ(service->calls.size(), 2u);
    EXPECT_EQ(service->calls[0].used.id, kindID(model::SessionInsightKind::summary));
    EXPECT_EQ(cardOf(*asked, kindID(model::SessionInsightKind::summary))->generationSource, "default")
        << "a session kind's card through its own path";
    EXPECT_EQ(cardOf(*asked, plans.id)->state, model::InsightJobState::ready);

    // Forced, an edited session kind's template replaces the kind's own from now on.
    auto edited = defaultTemplate(model::SessionInsightKind::summary);
    // The edited copy keeps the kind's template id, so the forced request finds the existing card.
    // Its different prompt is what sets it apart from forcing an unchanged ready card, which does
    // nothing.
    edited.prompt = "Summarise the week in two sentences.";
    coordinator->generateBoardCard(edited, asked, *notebook.context, true);
    settle();
    ASSERT_EQ(service->calls.size(), 3u);
    EXPECT_EQ(service->calls[2].used.prompt, edited.prompt);

    // Forced, a library card runs again only when its template asks differently, and then with it.
    coordinator->generateBoardCard(plans, asked, *notebook.context, true);
    settle();
    EXPECT_EQ(service->calls.size(), 3u) << "the card is current";
    auto rewritten = plans;
    rewritten.prompt = "List the plans with their dates.";
    coordinator->generateBoardCard(rewritten, asked, *notebook.context, true);
    settle();
    ASSERT_EQ(service->calls.size(), 4u);
    EXPECT_EQ(service->calls[3].used.prompt, rewritten.prompt);
    EXPECT_EQ(cardOf(*asked, plans.id)->state, model::InsightJobState::ready);
    EXPECT_EQ(cardOf(*asked, plans.id)->snapshot.prompt, rewritten.prompt);

    // A stop: the session kinds' cards and the library's on the board, nothing else.
    boards.tiles = {"summary", "transcript", plans.id.toString()};
    // Two of these must be left out: "Homework" and the action items template are in the library,
    // but neither has a tile on this board.
    boards.library = {plans, homework, defaultTemplate(model::SessionInsightKind::actionItems)};
    auto stopped = finishedSession("Second");
    service->calls.clear();
    coordinator->queueBoardCards(stopped, *notebook.context);
    settle();
    EXPECT_EQ(boards.seeded, std::vector<Uuid>{stopped->id()});
    std::vector<Uuid> used;
    for (const auto& call : service->calls) used.push_back(call.used.id);
    // Three tiles give two cards, since "transcript" has none. The calls were cleared before the
    // stop, so the list holds nothing from the first session.
    EXPECT_EQ(used, (std::vector<Uuid>{kindID(model::SessionInsightKind::summary), plans.id}));
}

TEST_F(InsightGenerationTest, RetryingWithATemplateThatAnotherCardUsesChangesNothing) {
    configure();
    auto session = finishedSession();
    coordinator->ensureBuiltinCards(session, *notebook.context, {"summary", "actionItems"});
    settle();
    const auto bytes = session->analysisData();
    const auto summary = cardOf(*session, kindID(model::SessionInsightKind::summary));
    recorded->events.clear();
    // The action items card already uses this template. Accepting it would leave two cards with
    // one template id, and cards are found by that id.
    coordinator->retryCard(summary->id, session, *notebook.context,
                           model::InsightTemplate::builtin(model::InsightBuiltin::actionItems));
    // A random id belongs to no card of the session, so there is nothing to retry.
    coordinator->retryCard(Uuid::random(), session, *notebook.context, std::nullopt);
    main.runUntilIdle();
    EXPECT_EQ(session->analysisData(), bytes);
    EXPECT_TRUE(recorded->events.empty()) << "no retry report either";

    // Another template: with content the snapshot waits for the answer; then it takes its place.
    auto replacement = libraryTemplate("Sleep");
    coordinator->retryCard(summary->id, session, *notebook.context, replacement);
    // Read before the loop runs, so no answer can have come yet. The card is already found by the
    // replacement's id, although its snapshot is still the old template.
    const auto queued = cardOf(*session, replacement.id);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->state, model::InsightJobState::queued);
    EXPECT_EQ(queued->snapshot, summary->snapshot) << "a card with content keeps its snapshot while it waits";
    EXPECT_EQ(queued->pendingTemplate, replacement);
    EXPECT_EQ(std::get<bool>(recorded->events.back().properties.at("replacement_selected")), true);
    settle();
    const auto done = cardOf(*session, replacement.id);
    EXPECT_EQ(done->snapshot, replacement);
    EXPECT_FALSE(done->pendingTemplate);
    EXPECT_EQ(done->executionHash, model::SessionInsightCard::makeExecutionHash(*done, *done->transcriptHash));
}

TEST_F(InsightGenerationTest, ActionsOfOneSessionShareTheirSourceAndRunOneAfterTheOther) {
    configure();
    auto session = finishedSession();
    std::vector<std::string> log;
    std::vector<completion::PreparedSessionAnalysis> received;
    const auto action = [&](std::string name) -> InsightGenerationCoordinator::Action {
        // The name is copied because the factory's parameter is gone once it returns; the rest
        // outlives the action. A coroutine reads its captures from the closure, so the coordinator
        // has to keep the action alive until its task has ended.
        return [&, name](completion::PreparedSessionAnalysis prepared) -> Task<void> {
            log.push_back(name + " start");
            received.push_back(prepared);
            co_await clock.sleep(std::chrono::seconds(1));
            log.push_back(name + " end");
        };
    };
    coordinator->appendAction(session, *notebook.context, action("first"));
    coordinator->appendAction(session, *notebook.context, action("second"));
    runUntil([&] { return log.size() == 1; });
    clock.advance(std::chrono::seconds(1));
    // Three entries are "first start", "first end" and "second start": the second action begins
    // after the first one's second has passed, then sleeps for its own.
    runUntil([&] { return log.size() == 3; });
    clock.advance(std::chrono::seconds(1));
    runUntil([&] { return !coordinator->hasPendingWork(); });
    EXPECT_EQ(log, (std::vector<std::string>{"first start", "first end", "second start", "second end"}));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], received[1]);
    EXPECT_TRUE(coordinator->isVerified(session->id()));
}

TEST_F(InsightGenerationTest, ARenameBeforeTheActionRunsDoesNotDropIt) {
    // Naming right after a stop renames the session while its cards are being asked for.
    configure();
    auto session = finishedSession();
    coordinator->generateBuiltinCard(model::SessionInsightKind::summary, session, *notebook.context);
    session->setCustomName("Sleep and work");
    notebook.save();
    settle();
    ASSERT_EQ(service->calls.size(), 1u);
    // Asking only queues the job. The title is read when the request is built, so the rename made
    // in between is the one that is sent.
    EXPECT_EQ(service->calls.front().request.sessionTitle, "Sleep and work");
    const auto card = cardOf(*session, kindID(model::SessionInsightKind::summary));
    EXPECT_EQ(card->state, model::InsightJobState::ready);
    EXPECT_TRUE(coordinator->isCardCurrent(card, *session));
}

// Four reasons to refuse: a session still recording, one still in its processing after the stop, a
// title of nothing but spaces, and a title of 81 characters.
TEST_F(InsightGenerationTest, RefusedSessionsAndTemplatesChangeNothing) {
    configure();
    auto recording = finishedSession();
    recording->setIsActive(true);
    auto finishing = finishedSession();
    finishing->setTranscriptionProcessingStateRawValue("postSession");
    auto session = finishedSession();
    notebook.save();
    auto untitled = libraryTemplate("   ");
    auto tooLong = libraryTemplate(std::string(81, 'a'));
    for (const auto& target : {recording, finishing}) {
        coordinator->ensureBuiltinCards(target, *notebook.context, kWholeBoard);
        coordinator->requestCard(libraryTemplate("Plans"), target, *notebook.context);
    }
    coordinator->requestCard(untitled, session, *notebook.context);
    coordinator->requestCard(tooLong, session, *notebook.context);
    // One check covers all six requests, because the loop has not run and an accepted job would
    // still be waiting.
    EXPECT_FALSE(coordinator->hasPendingWork());
    main.runUntilIdle();
    EXPECT_TRUE(service->calls.empty());
}

// With room for 64, the 65th session pushes out the one verified first. Verifying a session again
// does not renew its place: the order stays 0, 1, 2 to 64, so session 0 goes. If the repeat had
// moved it to the back, session 1 would have gone instead.
TEST_F(InsightGenerationTest, VerifiedSourcesKeepTheSixtyFourSessionsVerifiedFirstLeastRecently) {
    configure();
    std::vector<std::shared_ptr<model::TranscriptionSession>> sessions;
    for (int index = 0; index < 65; ++index) sessions.push_back(finishedSession("Session " + std::to_string(index)));
    const auto verify = [&](const std::shared_ptr<model::TranscriptionSession>& session) {
        coordinator->appendAction(session, *notebook.context, InsightGenerationCoordinator::prepareOnlyAction());
        EXPECT_TRUE(coordinator->hasPendingWork());
        // Waits for each session to finish before the next begins, so the order of verification is
        // the order of the calls.
        runUntil([&] { return !coordinator->hasPendingWork(); });
        EXPECT_TRUE(coordinator->isVerified(session->id()));
    };
    verify(sessions[0]);
    verify(sessions[1]);
    verify(sessions[0]);  // keeps its first place
    for (int index = 2; index < 65; ++index) verify(sessions[index]);
    EXPECT_FALSE(coordinator->isVerified(sessions[0]->id()));
    EXPECT_TRUE(coordinator->isVerified(sessions[1]->id()));
    EXPECT_TRUE(coordinator->isVerified(sessions[64]->id()));
}

TEST_F(InsightGenerationTest, CancellingWhileAnActionWaitsForItsPredecessorEndsBoth) {
    configure();
    auto session = finishedSession();
    bool secondRan = false;
    coordinator->appendAction(session, *notebook.context, [&](completion::PreparedSessionAnalysis) -> Task<void> {
        co_await clock.sleep(std::chrono::seconds(5));
    });
    coordinator->appendAction(session, *notebook.context, [&](completion::PreparedSessionAnalysis) -> Task<void> {
        secondRan = true;
        co_return;
    });
    // The source counts as verified once it is prepared, while the first action still has its five
    // seconds ahead of it. The cancel therefore comes while the second action is waiting.
    runUntil([&] { return coordinator->isVerified(session->id()); });
    coordinator->cancelAll();
    EXPECT_FALSE(coordinator->hasPendingWork());
    // Makes the first action's sleep due, which is the moment the second would start if the cancel
    // had left it in the queue.
    clock.advance(std::chrono::seconds(5));
    main.runUntilIdle();
    EXPECT_FALSE(secondRan);
    // It was verified just before the cancel, so cancelAll also forgets which sources were
    // verified.
    EXPECT_FALSE(coordinator->isVerified(session->id()));
}

}  // namespace
}  // namespace rizi::insights
