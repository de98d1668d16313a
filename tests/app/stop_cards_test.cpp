/*
 * Stops a recording in a real workspace and follows the cards that the stop queues until they are
 * ready. The stop reads the session's board, or stores the default one if there is none, and gives
 * the card coordinator the templates of its tiles; the coordinator then asks the service below for
 * each card. The coordinator must be configured after the notebook is open, because it works on
 * the store's main context. Every wait runs the main executor, on which both the stop and the
 * cards make progress.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "card_library/card_library.hpp"
#include "completion/mock_completion_services.hpp"
#include "completion/session_analysis_service.hpp"
#include "model/session_insight_kind.hpp"
#include "model/session_tile_layout.hpp"
#include "workspace_fixture.hpp"

namespace rizi::app {
namespace {

using namespace testing;

// Answers every card at once with a text naming its template.
class ImmediateCardService final : public completion::InsightCardServicing {
public:
    Task<completion::CompletionOutcome<std::pair<model::InsightContent, completion::CompletionAPIResult>>>
    generateInsight(model::InsightTemplate used, completion::SessionAnalysisRequest,
                    completion::InsightJobBinding) override {
        // Noted before the answer, so the list keeps the order in which the cards were asked for.
        asked.push_back(used.id);
        model::InsightContent content;
        content.text = "Generated " + used.title;
        completion::CompletionAPIResult result;
        // A mark that the test looks for on the stored card, to prove that the card was made by
        // this service.
        result.model = "immediate";
        co_return std::pair{content, result};
    }
    std::vector<Uuid> asked;
};

// The stop of a recording inside a real workspace, with real card generation behind it.
class StopCardsTest : public ::testing::Test, public CardGenerationRig {
public:
    void SetUp() override { startCardRig(); }
    void TearDown() override { stopCardRig(); }

    // Shared with the coordinator, so the test can still read what was asked after handing it
    // over.
    std::shared_ptr<ImmediateCardService> service = std::make_shared<ImmediateCardService>();
};

TEST_F(StopCardsTest, TheStopQueuesTheCardsOfTheSessionsBoardAndTheyBecomeReady) {
    signInAndOpen();
    coordinator.configure("account-1", *storage->mainContext(),
                          std::make_shared<completion::MockSessionAnalysisService>(), service);
    auto session = addSession(true);
    // Puts the session on the road directly, without the paced start, since only the stop matters
    // here.
    workspace->recordingRoad().setRecording(session);
    standIns.lines = {model::TranscriptItem{Uuid::random(), "I could not sleep.", "Speaker 1", 0.0},
                      model::TranscriptItem{Uuid::random(), "Since when?", "Speaker 2", 1.5}};

    auto stopped = spawn(main, workspace->recordingRoad().stopRecording());
    ASSERT_TRUE(main.runUntil([&] { return stopped.isDone(); }));
    ASSERT_TRUE(stopped.value()) << workspace->error().value_or("");
    // Must be checked before the executor runs again, as the cards could be finished by then.
    EXPECT_TRUE(coordinator.hasPendingWork()) << "the stop does not wait for its cards";
    ASSERT_TRUE(main.runUntil([&] { return !coordinator.hasPendingWork(); }));

    // The shipped board holds the clinical note and the summary.
    using model::SessionInsightKind;
    // Comparing whole lists checks the order too, and that no card was asked for twice or beyond
    // these two.
    EXPECT_EQ(service->asked, (std::vector<Uuid>{model::defaultTemplate(SessionInsightKind::clinicalNote).id,
                                                 model::defaultTemplate(SessionInsightKind::summary).id}));
    for (auto kind : {SessionInsightKind::clinicalNote, SessionInsightKind::summary}) {
        const auto card = model::insightCard(*session, kind);
        ASSERT_TRUE(card) << model::rawValue(kind);
        EXPECT_EQ(card->state, model::InsightJobState::ready);
        EXPECT_EQ(card->model, "immediate");
    }
    EXPECT_FALSE(storage->mainContext()->hasChanges()) << "the cards are saved";
}

TEST_F(StopCardsTest, TheStopSeedsTheSessionsBoardAndQueuesTheCardsOfItsTiles) {
    signInAndOpen();
    coordinator.configure("account-1", *storage->mainContext(),
                          std::make_shared<completion::MockSessionAnalysisService>(), service);
    auto onBoard = model::InsightTemplate::makeNew();
    onBoard.title = "Risk review";
    onBoard.prompt = "List risks.";
    // Saved in the library like the other template but never placed on a board, which shows that
    // being in the library is not enough for a card to be made.
    auto offBoard = model::InsightTemplate::makeNew();
    offBoard.title = "Homework";
    offBoard.prompt = "List homework.";
    for (const auto& made : {onBoard, offBoard}) {
        ASSERT_TRUE(card_library::saveTemplate(made, std::string("account-1"), preferences));
    }

    // The first session gets the account's default board; the second already has its own.
    for (bool ownBoard : {false, true}) {
        SCOPED_TRACE(ownBoard ? "own board" : "default board");
        auto session = addSession(true);
        workspace->recordingRoad().setRecording(session);
        standIns.lines = {model::TranscriptItem{Uuid::random(), "I could not sleep.", "Speaker 1", 0.0}};
        // The key joins session and account, so each session has a board of its own and the second
        // pass does not find the first one's.
        const auto key = model::SessionTileLayout::sessionStorageKey(session->id(), "account-1");
        std::vector<Uuid> expected;
        if (ownBoard) {
            // Without the clinical note and the action items, the summary is the only one of the
            // two default cards left, and there is room for a tile of the user's own. The stop
            // must therefore ask for the summary and then for the added template, and not for the
            // clinical note.
            auto layout = model::SessionTileLayout::defaultLayout()
                              .removingTile("clinicalNote")
                              .removingTile("actionItems")
                              .detachingTranscript();
            const auto free = model::SessionTileLayout::freeCells(layout.tiles);
            ASSERT_FALSE(free.empty());
            // A card from the library is placed under its template's id, while the shipped tiles
            // go by names such as "clinicalNote".
            auto added = layout.addingTile(onBoard.id.toString(), free.front());
            ASSERT_TRUE(added);
            ASSERT_TRUE(added->store(preferences, key));
            expected = {model::defaultTemplate(model::SessionInsightKind::summary).id, onBoard.id};
        } else {
            // Nothing is stored before the stop, so the board found afterwards was written by it.
            EXPECT_FALSE(preferences.stringForKey(key));
            expected = {model::defaultTemplate(model::SessionInsightKind::clinicalNote).id,
                        model::defaultTemplate(model::SessionInsightKind::summary).id};
        }
        // One service serves both passes; without this the second list would begin with the two
        // cards of the first.
        service->asked.clear();
        auto stopped = spawn(main, workspace->recordingRoad().stopRecording());
        ASSERT_TRUE(main.runUntil([&] { return stopped.isDone(); }));
        ASSERT_TRUE(stopped.value()) << workspace->error().value_or("");
        ASSERT_TRUE(main.runUntil([&] { return !coordinator.hasPendingWork(); }));
        EXPECT_TRUE(preferences.stringForKey(key)) << "the board is stored for the session";
        EXPECT_EQ(service->asked, expected) << "the session kinds' cards on the board, then the library's";
        EXPECT_THAT(service->asked, ::testing::Not(::testing::Contains(offBoard.id)));
    }
}

}  // namespace
}  // namespace rizi::app
