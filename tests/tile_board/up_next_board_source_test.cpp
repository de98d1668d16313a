// A preparation board's source over a notebook in memory: its layout key, finding its record,
// and changing the record with the save, where a failed save takes back only this call's change.

#include "tile_board/up_next_board_source.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "model/folder.hpp"
#include "model/save_and_flush.hpp"
#include "model/session_store_fixture.hpp"
#include "support/bytes.hpp"

namespace rizi::tile_board {
namespace {

using model::Folder;
using model::InsightJobState;
using model::UpNextRecord;

// The in-memory notebook behind a writer that takes a save at once and, when told to, fails
// to write it a second later, as the encrypted store's writer can; other work runs meanwhile.
class SourceTestWriterStore final : public model::FlushingDataStore {
public:
    // The clock is held by reference and used inside flushAsync, so it must outlive every flush
    // still waiting. Here it belongs to the base fixture, which is destroyed after the members of
    // the derived one.
    SourceTestWriterStore(std::shared_ptr<model::InMemoryDataStore> inner, Clock& clock)
        : inner_(std::move(inner)), clock_(clock) {}

    [[nodiscard]] const std::string& identifier() const override { return inner_->identifier(); }
    [[nodiscard]] const model::Schema& schema() const override { return inner_->schema(); }
    [[nodiscard]] Result<model::StoreFetchResult, model::StoreError> fetch(
        const model::StoreFetchRequest& request) override {
        return inner_->fetch(request);
    }
    // Hands the save straight to the inner store. The revision goes up only when that store took
    // the save, so a refused save leaves acceptedRevision where it was, while a save whose write
    // fails later has already been counted.
    [[nodiscard]] Result<model::SaveResult, model::StoreError> save(model::SaveRequest request) override {
        auto saved = inner_->save(std::move(request));
        if (saved) ++revision_;
        return saved;
    }
    [[nodiscard]] Result<std::unordered_map<model::PersistentIdentifier, model::SnapshotRef>, model::StoreError>
    cachedSnapshots(const std::vector<model::PersistentIdentifier>& identifiers) override {
        return inner_->cachedSnapshots(identifiers);
    }
    [[nodiscard]] const std::string& accountID() const override { return account_; }
    void setDefersPersistence(bool) override {}
    // With no failure set it ends at once. Otherwise it waits a second on the test clock before
    // failing, and that wait is the window in which a test can change the notebook while the write
    // is under way.
    [[nodiscard]] Task<Result<void, model::StoreError>> flushAsync() override {
        if (!writeFailure) co_return Result<void, model::StoreError>{};
        co_await clock_.sleep(std::chrono::seconds(1));
        // Taking the message out clears it in the same step, so one setting fails one write and
        // the next flush succeeds.
        auto failure = std::exchange(writeFailure, std::nullopt);
        co_return fail(model::StoreError{model::StoreError::Kind::failed, *failure});
    }
    [[nodiscard]] std::uint64_t acceptedRevision() const override { return revision_; }

    // The message of the next write failure. A test sets it after its own setup saves, right
    // before the call that should fail.
    std::optional<std::string> writeFailure;

private:
    std::shared_ptr<model::InMemoryDataStore> inner_;
    Clock& clock_;
    std::string account_ = "account-1";
    std::uint64_t revision_ = 0;
};

// The notebook saves through the writer, which wraps the base fixture's store, so a test can fail
// a save at two points: store->failNextSaves refuses the save itself, and writer->writeFailure
// lets it pass and fails the write behind it.
class UpNextBoardSourceTest : public model::session_store_testing::SessionStoreTest {
protected:
    std::shared_ptr<Folder> newPreparedClient(std::vector<UpNextRecord> records,
                                              std::optional<std::string> owner = std::string("account-1")) {
        auto client = std::make_shared<Folder>();
        client->setId(Uuid::random());
        client->setOwnerUserID(std::move(owner));
        notebook.insert(client);
        EXPECT_TRUE(client->setUpNextRecords(records));
        EXPECT_TRUE(notebook.save());
        // A minute passes after the setup, so a time stamped by the code under test differs from
        // the one the setup left behind.
        clock.advance(std::chrono::seconds(60));
        return client;
    }

    static UpNextRecord preparation() {
        return UpNextRecord(Uuid::random(), Uuid::random(), Date::fromReferenceSeconds(700'000'000),
                            UpNextRecord::defaultCards(), false);
    }

    // Turns the asynchronous updateRecord into a plain result for tests that only look at the
    // outcome. A test that has to act during the write spawns the task itself.
    Result<void, UpNextUpdateError> update(const UpNextBoardSource& source, model::ModelContext* on,
                                           std::function<void(UpNextRecord&)> change) {
        return valueOf(source.updateRecord(on, std::move(change)));
    }

    // What a fresh look at the notebook finds for the client.
    std::vector<UpNextRecord> storedRecords(const Folder& client) {
        // A second context shares the container but not the notebook's unsaved edits, so what it
        // finds has been through a save.
        model::ModelContext fresh(notebookContainer);
        const auto folders = fresh.fetch<Folder>();
        EXPECT_TRUE(folders);
        for (const auto& folder : *folders) {
            if (folder->id() == client.id()) return folder->upNextRecords();
        }
        // A client that is not found gives the same empty list as one without records, so callers
        // compare with a list that has entries.
        return {};
    }

    // Each of these three members is built from the one before it, so their order matters: the
    // writer first, then the container over it, then the context.
    std::shared_ptr<SourceTestWriterStore> writer = std::make_shared<SourceTestWriterStore>(store, clock);
    std::shared_ptr<model::ModelContainer> notebookContainer =
        std::make_shared<model::ModelContainer>(model::appSchemaV1(), writer);
    model::ModelContext notebook{notebookContainer};
};

TEST_F(UpNextBoardSourceTest, OneLayoutKeyPerClientAndTheRecordByID) {
    const auto first = preparation();
    const auto second = preparation();
    // A client without an owner falls under the account "local", and an owner's ID goes into the
    // key with its upper and lower case as written.
    const struct {
        std::optional<std::string> owner;
        std::string account;
    } cases[] = {{std::nullopt, "local"}, {std::string("Account-MiXed"), "Account-MiXed"}};
    for (const auto& c : cases) {
        auto client = newPreparedClient({first, second}, c.owner);
        const UpNextBoardSource showingFirst{client, first.id, nullptr};
        const UpNextBoardSource showingSecond{client, second.id, nullptr};
        EXPECT_EQ(showingFirst.layoutKey(),
                  "com.varnel.zudovadudod.up-next-tiles." + c.account + "." + client->id().toString());
        EXPECT_EQ(showingSecond.layoutKey(), showingFirst.layoutKey()) << "a new preparation keeps the arrangement";
        EXPECT_EQ(showingSecond.record(), second);
        // An ID that no record of the client carries gives an empty result, not the first or the
        // latest record.
        EXPECT_FALSE((UpNextBoardSource{client, Uuid::random(), nullptr}.record()));
    }
}

TEST_F(UpNextBoardSourceTest, AChangeIsStoredAndSaved) {
    auto shown = preparation();
    const auto other = preparation();
    // The shown record stands second, so a change written by position instead of by ID would land
    // in the other one.
    auto client = newPreparedClient({other, shown});
    const UpNextBoardSource source{client, shown.id, nullptr};

    // The card is made once, outside the change, so that the expected copy below can hold the very
    // same card.
    auto added = model::SessionInsightCard::placeholder(UpNextRecord::templateFor(model::UpNextTemplateKind::homework));
    ASSERT_TRUE(update(source, &notebook, [&](UpNextRecord& record) { record.cards.push_back(added); }));

    shown.cards.push_back(added);
    EXPECT_EQ(client->upNextRecords(), (std::vector<UpNextRecord>{other, shown}));
    EXPECT_EQ(storedRecords(*client), (std::vector<UpNextRecord>{other, shown})) << "saved";
    EXPECT_EQ(client->updatedAt(), clock.now());
}

// Four ways to miss the record, all answered with noSuchRecord. In each the change must not even
// be called, and both the bytes and the update time must stay as they were.
TEST_F(UpNextBoardSourceTest, NothingChangesWithoutTheContextTheClientOrTheRecord) {
    const auto shown = preparation();
    const struct {
        const char* name;
        model::ModelContext* on;
        bool deleteClient;
        bool removeRecord;
    } cases[] = {
        {"no context", nullptr, false, false},
        {"the client of another context", &context, false, false},
        {"a deleted client", &notebook, true, false},
        {"the record removed meanwhile", &notebook, false, true},
    };
    for (const auto& c : cases) {
        auto client = newPreparedClient({preparation(), shown});
        if (c.removeRecord) {
            // Keeps only the first record and drops the shown one. This is not saved, so the
            // lookup has to go by what the client holds now.
            ASSERT_TRUE(client->setUpNextRecords({client->upNextRecords().front()}));
        }
        if (c.deleteClient) {
            notebook.remove(client);
            ASSERT_TRUE(notebook.save());
        }
        const auto bytes = client->upNextData();
        const auto updated = client->updatedAt();
        // The clock moves on after the time is noted, so a stray new stamp would show as a
        // difference.
        clock.advance(std::chrono::seconds(5));
        bool changed = false;
        const auto result =
            update(UpNextBoardSource{client, shown.id, nullptr}, c.on, [&](UpNextRecord&) { changed = true; });
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, UpNextUpdateError::Kind::noSuchRecord) << c.name;
        EXPECT_FALSE(changed) << c.name;
        EXPECT_EQ(client->upNextData(), bytes) << c.name;
        EXPECT_EQ(client->updatedAt(), updated) << c.name;
    }
}

TEST_F(UpNextBoardSourceTest, AFailedSaveLeavesTheEarlierBytes) {
    auto client = newPreparedClient({preparation(), preparation()});
    // Written by hand, so only putting the very bytes back gives them again.
    const auto bytes = rizi::testing::bytes(" " + rizi::testing::text(*client->upNextData()) + "\n");
    client->setUpNextData(bytes);
    ASSERT_TRUE(notebook.save());
    // The ID is read back from the padded text, which also shows that the added space and newline
    // do not stop it from being decoded.
    const auto shownID = client->upNextRecords().at(1).id;
    clock.advance(std::chrono::seconds(5));
    const Date calledAt = clock.now();

    // Set after the setup's own save, which would otherwise use up the single failure.
    store->failNextSaves(1, "The disk is full.");
    const auto result = update(UpNextBoardSource{client, shownID, nullptr}, &notebook,
                               [](UpNextRecord& record) { record.cards.clear(); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpNextUpdateError::Kind::saveFailed);
    EXPECT_EQ(result.error().description, "The disk is full.");
    EXPECT_EQ(client->upNextData(), bytes);
    // Only the bytes go back. The update time stays at the moment of the call, five seconds after
    // the setup.
    EXPECT_EQ(client->updatedAt(), calledAt);
}

// The generation of the preparation's cards writes the same list while the board's save is
// under way; a failed save takes back the board's change and nothing of theirs.
TEST_F(UpNextBoardSourceTest, AFailedSaveKeepsWhatOthersWroteMeanwhile) {
    const auto other = preparation();
    const auto shown = preparation();
    auto client = newPreparedClient({shown, other});
    // An element whose createdAt is text the decoder can't read as a date. It has to survive both
    // the other writer's rewrite and the undo.
    const std::string newer = R"({"id":")" + Uuid::random().toString() + R"(","createdAt":"later"})";
    auto text = rizi::testing::text(*client->upNextData());
    // The list's text ends in a closing bracket, so inserting before the last character adds an
    // element: [a,b] becomes [a,b,newer].
    client->setUpNextData(rizi::testing::bytes(text.insert(text.size() - 1, "," + newer)));
    ASSERT_TRUE(notebook.save());
    const Date calledAt = clock.now();

    writer->writeFailure = "The disk is full.";
    // The source is a temporary that is gone when this statement ends, while the task waits for
    // another second, so the task can't lean on it after that.
    auto updating =
        spawn(main, UpNextBoardSource{client, shown.id, nullptr}.updateRecord(&notebook, [](UpNextRecord& record) {
            record.cards[0].snapshot.title = "Homework, renamed";
            record.cards.pop_back();
            record.cards.push_back(
                model::SessionInsightCard::placeholder(UpNextRecord::templateFor(model::UpNextTemplateKind::homework)));
        }));
    main.runUntilIdle();
    ASSERT_FALSE(updating.isDone()) << "the write is under way";

    // 300 of the write's 1000 milliseconds pass, so the other writer's stamp falls between the
    // call and its failure.
    clock.advance(std::chrono::milliseconds(300));
    auto records = client->upNextRecords();
    // The other writer starts from a list that already holds the board's change, then touches a
    // card and a record the board left alone.
    records[0].cards[1].state = InsightJobState::generating;
    records[1].generated = true;
    const auto theirs = records;
    ASSERT_TRUE(client->setUpNextRecords(records));
    const Date theirsAt = clock.now();

    runToEnd(updating);
    // There are two layers here: the task itself ends normally, and the value it gives is a failed
    // result.
    ASSERT_TRUE(updating.hasValue());
    ASSERT_FALSE(updating.value());
    EXPECT_EQ(updating.value().error().kind, UpNextUpdateError::Kind::saveFailed);

    auto expected = shown;
    expected.cards[1].state = InsightJobState::generating;
    ASSERT_EQ(client->upNextRecords().size(), 2U);
    EXPECT_EQ(client->upNextRecords()[0], expected) << "the board's change alone is taken back";
    EXPECT_EQ(client->upNextRecords()[1], theirs[1]);
    const auto stored = model::decodeStoredUpNextRecords(client->upNextData());
    ASSERT_TRUE(stored);
    // The unreadable element is kept as its exact text, together with the ID of the record it was
    // put behind.
    EXPECT_EQ(stored->unreadable, (std::vector<model::UnreadableUpNextElement>{{newer, other.id}}));
    EXPECT_EQ(client->updatedAt(), theirsAt);
    // Guards the check above: if the two times were equal, it could not tell whose stamp was kept.
    EXPECT_NE(theirsAt, calledAt);
}

// Each case gives the record before the call, as the call wrote it, and as it stands when the save
// fails. A part that still equals what the call wrote goes back; a part that has moved on stays.
TEST(UpNextChangeUndoTest, TakesBackOnlyWhatStillShowsTheChange) {
    const UpNextRecord before(Uuid::random(), Uuid::random(), Date::fromReferenceSeconds(1),
                              UpNextRecord::defaultCards(), false);
    // It shares its snapshot with the first card, so the two can't be told apart by snapshot.
    const auto fresh = model::SessionInsightCard::placeholder(before.cards[0].snapshot);
    const auto edit = [&](auto change) {
        auto record = before;
        change(record);
        return record;
    };
    const struct {
        const char* name;
        UpNextRecord after;    // what the call wrote
        UpNextRecord current;  // what is there when the save failed
        UpNextRecord undone;
    } cases[] = {
        {"untouched since", edit([](UpNextRecord& r) { std::swap(r.cards[0], r.cards[2]); }),
         edit([](UpNextRecord& r) { std::swap(r.cards[0], r.cards[2]); }), before},
        {"a changed card back, another's change kept", edit([](UpNextRecord& r) { r.cards[1].hasUserEdits = true; }),
         edit([](UpNextRecord& r) {
             r.cards[1].hasUserEdits = true;
             r.cards[2].state = InsightJobState::failed;
         }),
         edit([](UpNextRecord& r) { r.cards[2].state = InsightJobState::failed; })},
        {"a card changed again by others stays theirs", edit([](UpNextRecord& r) { r.cards[1].hasUserEdits = true; }),
         edit([](UpNextRecord& r) {
             // The card differs from what the call wrote through its state alone, yet it stays
             // whole, with hasUserEdits still true. Cards are compared as a unit, not field by
             // field.
             r.cards[1].hasUserEdits = true;
             r.cards[1].state = InsightJobState::ready;
             r.generated = true;
         }),
         edit([](UpNextRecord& r) {
             r.cards[1].hasUserEdits = true;
             r.cards[1].state = InsightJobState::ready;
             r.generated = true;
         })},
        {"an added card goes, a removed one returns to its place", edit([&](UpNextRecord& r) {
             // With cards 0, 1, 2, 3 the call leaves 0, 2, 3, fresh. The undo drops fresh and puts
             // 1 back between 0 and 2, while card 0 keeps the state it was given meanwhile.
             r.cards.erase(r.cards.begin() + 1);
             r.cards.push_back(fresh);
         }),
         edit([&](UpNextRecord& r) {
             r.cards.erase(r.cards.begin() + 1);
             r.cards.push_back(fresh);
             r.cards[0].state = InsightJobState::generating;
         }),
         edit([](UpNextRecord& r) { r.cards[0].state = InsightJobState::generating; })},
        {"a field of the record", edit([](UpNextRecord& r) { r.generated = true; }), edit([](UpNextRecord& r) {
             r.generated = true;
             r.cards[3].hasUserEdits = true;
         }),
         edit([](UpNextRecord& r) { r.cards[3].hasUserEdits = true; })},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(undoingUpNextChange(c.current, before, c.after), c.undone) << c.name;
    }
}

}  // namespace
}  // namespace rizi::tile_board
