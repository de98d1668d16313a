#include <gtest/gtest.h>

#include "insights/insight_generation_fixture.hpp"
#include "model/up_next_record.hpp"

namespace rizi::insights {
namespace {

using sessions::UpNextRecord;
using sessions::UpNextTemplateKind;
using testing::InsightGenerationFixture;
using testing::kAnswerDelay;

class UpNextGenerationTest : public InsightGenerationFixture {
public:
    // A client of the account with one finished session.
    std::shared_ptr<model::Folder> clientWith(const std::shared_ptr<model::TranscriptionSession>& session,
                                              const std::optional<std::string>& owner = "account-1") {
        auto folder = std::make_shared<model::Folder>();
        folder->setId(Uuid::random());
        folder->setOwnerUserID(owner);
        folder->setName("Robin");
        notebook.context->insert(folder);
        auto membership = std::make_shared<model::FolderMembership>();
        membership->setId(Uuid::random());
        membership->setFolder(folder);
        membership->setSession(session);
        notebook.save();
        return folder;
    }

    Result<bool, std::string> refresh(const std::shared_ptr<model::Folder>& folder) {
        auto handle = spawn(main, coordinator->refreshUpNext(folder, *notebook.context));
        runUntil([&] { return handle.isDone(); });
        EXPECT_TRUE(handle.hasValue());
        return handle.hasValue() ? handle.value() : Result<bool, std::string>(fail(std::string("no value")));
    }

    static Uuid kindID(UpNextTemplateKind kind) { return UpNextRecord::templateFor(kind).id; }
};

TEST_F(UpNextGenerationTest, APreparationIsMadeForTheLatestSessionAndItsCardsAnsweredOneAfterTheOther) {
    configure();
    auto session = finishedSession();
    auto folder = clientWith(session);
    const auto refreshed = refresh(folder);
    ASSERT_TRUE(refreshed.hasValue()) << refreshed.error();
    EXPECT_TRUE(*refreshed);
    EXPECT_TRUE(coordinator->hasPendingWork());
    settle();

    EXPECT_EQ(service->calls.size(), 4u);
    EXPECT_EQ(service->maxInFlight, 1) << "one card at a time";
    for (const auto& call : service->calls) EXPECT_FALSE(call.request.clientFacts) << "no facts for preparation";
    const auto record = folder->currentUpNextRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->afterSessionID, session->id());
    EXPECT_TRUE(record->generated);
    for (const auto& card : record->cards) {
        EXPECT_EQ(card.state, InsightJobState::ready);
        EXPECT_EQ(card.content->text, "Generated " + card.snapshot.title);
        EXPECT_TRUE(card.generatedAt);
    }

    // Once generated it is ready at once: nothing is prepared or asked again.
    const auto again = refresh(folder);
    EXPECT_TRUE(again.hasValue() && *again);
    EXPECT_FALSE(coordinator->hasPendingWork());
    EXPECT_EQ(service->calls.size(), 4u);
}

TEST_F(UpNextGenerationTest, AFailedCardStaysFailedAndIsTheOnlyOneAskedForAgain) {
    configure();
    auto session = finishedSession();
    auto folder = clientWith(session, "ACCOUNT-1");  // the owner check ignores letter case
    service->outcomes.insert_or_assign(
        kindID(UpNextTemplateKind::homework),
        fail(completion::CompletionServiceError{completion::CompletionErrorKind::rateLimitExceeded, {}}));
    ASSERT_TRUE(refresh(folder).hasValue());
    settle();
    auto record = folder->currentUpNextRecord();
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->generated);
    EXPECT_EQ(record->cards[0].state, InsightJobState::failed);
    EXPECT_EQ(record->cards[0].error, "Traffic is higher than usual. Try again in a moment.");
    EXPECT_EQ(record->cards[1].state, InsightJobState::ready);

    service->outcomes.clear();
    service->calls.clear();
    coordinator->generateUpNextCard(folder, record->id, session, *notebook.context);
    coordinator->generateUpNextCard(folder, record->id, session, *notebook.context);  // one task only
    settle();
    ASSERT_EQ(service->calls.size(), 1u);
    EXPECT_EQ(service->calls.front().used.id, kindID(UpNextTemplateKind::homework));
    EXPECT_TRUE(folder->currentUpNextRecord()->generated);
}

TEST_F(UpNextGenerationTest, ARenameDoesNotStopTheRunButATranscriptChangeDoes) {
    const struct {
        const char* name;
        std::function<void(model::TranscriptionSession&)> change;
        std::size_t answered;
    } cases[] = {
        {"renamed", [](model::TranscriptionSession& s) { s.setCustomName("Renamed"); }, 4},
        {"transcript edited",
         [](model::TranscriptionSession& s) {
             auto items = s.transcriptItems();
             items.front().text = "Something else entirely.";
             s.applyTranscriptItems(items);
         },
         0},
    };
    configure();
    for (const auto& c : cases) {
        auto session = finishedSession();
        auto folder = clientWith(session);
        ASSERT_TRUE(refresh(folder).hasValue()) << c.name;
        runUntil([&] { return service->inFlight == 1; });
        c.change(*session);
        notebook.save();
        settle();
        const auto record = folder->currentUpNextRecord();
        ASSERT_TRUE(record) << c.name;
        const auto answered = std::count_if(record->cards.begin(), record->cards.end(),
                                            [](const SessionInsightCard& card) { return card.generatedAt; });
        EXPECT_EQ(static_cast<std::size_t>(answered), c.answered) << c.name;
        if (c.answered == 0) {
            EXPECT_EQ(record->cards[0].state, InsightJobState::generating) << "nothing more is written";
        }
    }
}

TEST_F(UpNextGenerationTest, AnUnreadablePreparationIsReportedAndKept) {
    configure();
    auto session = finishedSession();
    auto folder = clientWith(session);
    const model::Bytes damaged = {'[', '{', '"', 'i', 'd', '"'};
    folder->setUpNextData(damaged);
    notebook.save();
    const auto refreshed = refresh(folder);
    ASSERT_FALSE(refreshed.hasValue());
    EXPECT_NE(refreshed.error().find("could not be read"), std::string::npos);
    EXPECT_EQ(folder->upNextData(), damaged);
    EXPECT_TRUE(service->calls.empty());
}

TEST_F(UpNextGenerationTest, APreparationCardWaitsWhileTwoSessionCardsHoldTheRequestSlots) {
    configure();
    auto session = finishedSession();
    coordinator->ensureBuiltinCards(session, *notebook.context, {"clinicalNote", "summary"});
    runUntil([&] { return service->inFlight == 2; });
    auto other = finishedSession();
    auto folder = clientWith(other);
    ASSERT_TRUE(refresh(folder).hasValue());
    main.runUntilIdle();
    EXPECT_EQ(service->calls.size(), 2u) << "the preparation card waits for a slot";
    clock.advance(kAnswerDelay);
    runUntil([&] { return service->calls.size() == 3; });
    settle();
    EXPECT_TRUE(folder->currentUpNextRecord()->generated);
}

TEST_F(UpNextGenerationTest, ALockDuringTheRunStopsItWithoutWriting) {
    configure();
    auto session = finishedSession();
    auto folder = clientWith(session);
    ASSERT_TRUE(refresh(folder).hasValue());
    runUntil([&] { return service->inFlight == 1; });
    const auto bytes = folder->upNextData();
    coordinator->cancelAll();
    EXPECT_FALSE(coordinator->hasPendingWork());
    clock.advance(kAnswerDelay);
    main.runUntil([&] { return service->inFlight == 0; });
    main.runUntilIdle();
    EXPECT_EQ(folder->upNextData(), bytes);
}

}  // namespace
}  // namespace rizi::insights
