/*
 * Checks how the coordinator prepares a client's next session: refreshUpNext() stores a list of
 * cards in the folder, then the cards are generated in the background, one request at a time. The
 * tests step into that run at chosen moments, mostly while the first request is in flight or a
 * write is failing, and change something: the session, the stored list, the request slots or the
 * whole run. They then compare what the folder holds with what the card service was asked. Since
 * refresh() returns before the cards are answered, a test has to call settle() or move the clock
 * itself to see results.
 */
#include <gtest/gtest.h>

#include <utility>

#include "insights/insight_generation_fixture.hpp"
#include "model/save_and_flush.hpp"
#include "model/up_next_record.hpp"

namespace rizi::insights {
namespace {

using model::UpNextRecord;
using model::UpNextTemplateKind;
using testing::InsightGenerationFixture;
using testing::kAnswerDelay;

// The notebook's encrypted store behind a writer that, when told to, fails its next write a
// second after the save, as a full disk would; main-thread work runs meanwhile.
class UpNextFailingWriter final : public model::FlushingDataStore {
public:
    UpNextFailingWriter(std::shared_ptr<model::ModelContainer> notebook, Clock& clock)
        : notebook_(std::move(notebook)),
          inner_(dynamic_cast<model::FlushingDataStore&>(notebook_->store())),
          clock_(clock) {}

    [[nodiscard]] const std::string& identifier() const override { return inner_.identifier(); }
    [[nodiscard]] const model::Schema& schema() const override { return inner_.schema(); }
    [[nodiscard]] Result<model::StoreFetchResult, model::StoreError> fetch(
        const model::StoreFetchRequest& request) override {
        return inner_.fetch(request);
    }
    // Saves pass straight through, so the store accepts the change and the failure shows up later,
    // in flushAsync().
    [[nodiscard]] Result<model::SaveResult, model::StoreError> save(model::SaveRequest request) override {
        return inner_.save(std::move(request));
    }
    [[nodiscard]] Result<std::unordered_map<model::PersistentIdentifier, model::SnapshotRef>, model::StoreError>
    cachedSnapshots(const std::vector<model::PersistentIdentifier>& identifiers) override {
        return inner_.cachedSnapshots(identifiers);
    }
    [[nodiscard]] const std::string& accountID() const override { return inner_.accountID(); }
    void setDefersPersistence(bool defers) override { inner_.setDefersPersistence(defers); }
    // With no failure set this is a plain flush. Otherwise the inner store is not flushed at all:
    // the call waits one second on the fake clock, clears writeFailure and returns it as the
    // error. The failure is therefore used once, and the flush after it goes through again.
    [[nodiscard]] Task<Result<void, model::StoreError>> flushAsync() override {
        if (!writeFailure) co_return co_await inner_.flushAsync();
        failing = true;
        co_await clock_.sleep(std::chrono::seconds(1));
        failing = false;
        auto failure = std::exchange(writeFailure, std::nullopt);
        co_return fail(model::StoreError{model::StoreError::Kind::failed, *failure});
    }
    [[nodiscard]] std::uint64_t acceptedRevision() const override { return inner_.acceptedRevision(); }

    // The message of the next failure. Set it after the test's own setup is saved, or a flush from
    // that setup could use it up.
    std::optional<std::string> writeFailure;
    bool failing = false;  // a failing write is under way

private:
    // Keeps the container alive whose store inner_ refers to. It must stay declared before inner_,
    // which is initialized through it.
    std::shared_ptr<model::ModelContainer> notebook_;
    model::FlushingDataStore& inner_;
    Clock& clock_;
};

class UpNextGenerationTest : public InsightGenerationFixture {
public:
    // A client of the account with one finished session.
    std::shared_ptr<model::Folder> clientWith(const std::shared_ptr<model::TranscriptionSession>& session,
                                              const std::optional<std::string>& owner = "account-1") {
        // The owner has to match the account given to configure(), apart from letter case.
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

    // Two layers of result: the handle has a value when the task ran to its end, and that value is
    // the refresh's own success or error. The clock does not move here, so a refresh that waits on
    // the fake clock, as with a failing write, would time out.
    Result<bool, std::string> refresh(const std::shared_ptr<model::Folder>& folder) {
        auto handle = spawn(main, coordinator->refreshUpNext(folder, *notebook.context));
        runUntil([&] { return handle.isDone(); });
        EXPECT_TRUE(handle.hasValue());
        return handle.hasValue() ? handle.value() : Result<bool, std::string>(fail(std::string("no value")));
    }

    // The id under which a card's outcome is scripted in the service and found again in its calls.
    static Uuid kindID(UpNextTemplateKind kind) { return UpNextRecord::templateFor(kind).id; }
};

TEST_F(UpNextGenerationTest, APreparationIsMadeForTheLatestSessionAndItsCardsAnsweredOneAfterTheOther) {
    configure();
    auto session = finishedSession();
    auto folder = clientWith(session);
    const auto refreshed = refresh(folder);
    ASSERT_TRUE(refreshed.hasValue()) << refreshed.error();
    EXPECT_TRUE(*refreshed);
    // The refresh has already succeeded although no card is answered yet; generation goes on after
    // it returns.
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
        EXPECT_EQ(card.state, model::InsightJobState::ready);
        EXPECT_EQ(card.content->text, "Generated " + card.snapshot.title);
        EXPECT_TRUE(card.generatedAt);
    }

    // Once generated it is ready at once: nothing is prepared or asked again.
    const auto again = refresh(folder);
    EXPECT_TRUE(again.hasValue() && *again);
    // Checked without settle(), since a finished preparation must not even start a run.
    EXPECT_FALSE(coordinator->hasPendingWork());
    EXPECT_EQ(service->calls.size(), 4u);
}

// One failure must not stop the cards after it, and a retry must leave the finished ones alone.
// Homework is scripted to fail and is the first card, so the second being ready shows that the run
// went on.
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
    EXPECT_EQ(record->cards[0].state, model::InsightJobState::failed);
    // The card stores a sentence meant for the user, not the error kind.
    EXPECT_EQ(record->cards[0].error, "Traffic is higher than usual. Try again in a moment.");
    EXPECT_EQ(record->cards[1].state, model::InsightJobState::ready);

    // Without clearing the scripted outcome the retry would fail again; without clearing the
    // calls, those of the first run would be counted below.
    service->outcomes.clear();
    service->calls.clear();
    coordinator->generateUpNextCards(folder, record->id, session, *notebook.context);
    coordinator->generateUpNextCards(folder, record->id, session, *notebook.context);  // one task only
    settle();
    // One call proves two things: the second request joined the running task, and the cards that
    // were ready were skipped.
    ASSERT_EQ(service->calls.size(), 1u);
    EXPECT_EQ(service->calls.front().used.id, kindID(UpNextTemplateKind::homework));
    EXPECT_TRUE(folder->currentUpNextRecord()->generated);
}

// Each case changes the session while the first card is in flight. After the rename all 4 cards
// are answered; after the edit the answer on its way is dropped and the rest are not generated,
// giving 0.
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
        // The change has to land between request and answer; made earlier, it would be part of
        // what the run started from.
        runUntil([&] { return service->inFlight == 1; });
        c.change(*session);
        notebook.save();
        settle();
        const auto record = folder->currentUpNextRecord();
        ASSERT_TRUE(record) << c.name;
        // Counted by generatedAt in this case's record, because the service and its calls are
        // shared by both cases.
        const auto answered = std::count_if(record->cards.begin(), record->cards.end(),
                                            [](const model::SessionInsightCard& card) { return card.generatedAt; });
        EXPECT_EQ(static_cast<std::size_t>(answered), c.answered) << c.name;
        if (c.answered == 0) {
            EXPECT_EQ(record->cards[0].state, model::InsightJobState::generating) << "nothing more is written";
        }
    }
}

TEST_F(UpNextGenerationTest, AnUnreadablePreparationIsReportedAndKept) {
    configure();
    auto session = finishedSession();
    auto folder = clientWith(session);
    // A JSON array cut off after its first key, so it cannot be parsed. The refresh must report
    // this rather than treat it as an empty list and overwrite the stored bytes.
    const model::Bytes damaged = {'[', '{', '"', 'i', 'd', '"'};
    folder->setUpNextData(damaged);
    notebook.save();
    const auto refreshed = refresh(folder);
    ASSERT_FALSE(refreshed.hasValue());
    EXPECT_NE(refreshed.error().find("could not be read"), std::string::npos);
    EXPECT_EQ(folder->upNextData(), damaged);
    EXPECT_TRUE(service->calls.empty());
}

// A failed save of a new preparation takes back this call's list, unless another writer stored
// the client's list while the save was under way: theirs stays.
TEST_F(UpNextGenerationTest, AFailedSaveOfANewPreparationTakesBackOnlyItsOwnList) {
    auto writer = std::make_shared<UpNextFailingWriter>(notebook.container, clock);
    // Replaced before configure() and before any session exists, because configure() is handed
    // this context and the models must be inserted into the one whose saves go through the writer.
    notebook.context =
        std::make_unique<model::ModelContext>(std::make_shared<model::ModelContainer>(model::appSchemaV1(), writer));
    configure();
    for (const bool otherWriter : {false, true}) {
        SCOPED_TRACE(otherWriter ? "another writer meanwhile" : "nobody else writes");
        auto session = finishedSession();
        auto folder = clientWith(session);
        // Belongs to a random session id, so it does not count as prepared for the new session and
        // the refresh has to store a new list. It also gives the failed save something to go back
        // to.
        const UpNextRecord earlier(Uuid::random(), Uuid::random(), Date::fromReferenceSeconds(700'000'000),
                                   UpNextRecord::defaultCards(), false);
        ASSERT_TRUE(folder->setUpNextRecords({earlier}));
        notebook.save();
        const auto before = folder->upNextData();

        writer->writeFailure = "The disk is full.";
        // Spawned directly instead of through refresh(), because the test has to act while the
        // write is failing and then move the clock.
        auto refreshing = spawn(main, coordinator->refreshUpNext(folder, *notebook.context));
        runUntil([&] { return writer->failing; });
        ASSERT_EQ(folder->currentUpNextRecord()->afterSessionID, session->id()) << "the new list is stored";
        // Has the same session id as the list just stored by the refresh, so comparing sessions
        // would not tell the two apart; the list itself must differ for it to be kept.
        const UpNextRecord theirs(Uuid::random(), session->id(), session->createdDate(), {}, true);
        if (otherWriter) ASSERT_TRUE(folder->setUpNextRecords({theirs}));
        // Ends the writer's one-second wait, which lets the flush return its error and the refresh
        // decide whether to restore.
        clock.advance(std::chrono::seconds(1));
        runUntil([&] { return refreshing.isDone(); });

        ASSERT_TRUE(refreshing.hasValue());
        ASSERT_FALSE(refreshing.value().hasValue());
        EXPECT_EQ(refreshing.value().error(), "The disk is full.");
        if (otherWriter) {
            EXPECT_EQ(folder->upNextRecords(), std::vector<UpNextRecord>{theirs});
        } else {
            // Compared as bytes, so the earlier list must come back exactly as it was stored.
            EXPECT_EQ(folder->upNextData(), before);
        }
        EXPECT_TRUE(service->calls.empty()) << "nothing is generated after a failed save";
    }
}

// Session cards and preparation cards share the same two request slots. The refresh itself still
// succeeds while both are taken; what waits is the first card's request.
TEST_F(UpNextGenerationTest, APreparationCardWaitsWhileTwoSessionCardsHoldTheRequestSlots) {
    configure();
    auto session = finishedSession();
    coordinator->ensureBuiltinCards(session, *notebook.context, {"clinicalNote", "summary"});
    runUntil([&] { return service->inFlight == 2; });
    auto other = finishedSession();
    auto folder = clientWith(other);
    ASSERT_TRUE(refresh(folder).hasValue());
    // Gives the preparation card every chance to send its request, so that the count staying at 2
    // means it is held back and not merely late.
    main.runUntilIdle();
    EXPECT_EQ(service->calls.size(), 2u) << "the preparation card waits for a slot";
    clock.advance(kAnswerDelay);
    // Both session cards are answered by the same jump, yet the count stops at 3: preparation
    // cards go one at a time and the next needs another answer.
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
    // Taken with a request in flight, so an answer written after the cancel would show up as a
    // difference.
    const auto bytes = folder->upNextData();
    coordinator->cancelAll();
    EXPECT_FALSE(coordinator->hasPendingWork());
    // Moves past the moment the answer was due, so a late one gets its chance to arrive and be
    // ignored.
    clock.advance(kAnswerDelay);
    main.runUntil([&] { return service->inFlight == 0; });
    main.runUntilIdle();
    EXPECT_EQ(folder->upNextData(), bytes);
}

}  // namespace
}  // namespace rizi::insights
