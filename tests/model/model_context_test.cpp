/*
 * Exercises a model context against an in-memory store, using three small record types built from
 * property lists. Most tests follow one path: records are linked in memory, inserted into a
 * context, saved to the store, then read again through the same context or through a second one on
 * the same container. The fixture gives each test its own store and container, so counts of
 * records and saves start from zero. The last two tests need no context and check the text forms
 * of snapshots and identifiers.
 */
#include "model/model_context.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "model/in_memory_store.hpp"
#include "model/model_macros.hpp"
#include "model/record_watch.hpp"

// Named (not anonymous), so the generated accessors a test leaves unused do not warn.
namespace rizi::model::context_test {

// Two small records are enough to show the context's rules: a shelf holds books (cascade) and
// labels (nullify).
class Book;
class Label;

// A relationship is declared on both sides, and each side names the other's property: books names
// shelf here, and shelf names books in the Book list. The two must agree, since setting either
// side is expected to update the other. The last argument of TO_MANY is what happens to the
// members when the shelf is deleted.
#define SHELF_PROPERTIES(ATTRIBUTE, TO_ONE, TO_MANY)                \
    ATTRIBUTE(std::string, name, setName, std::string())            \
    ATTRIBUTE(std::int64_t, position, setPosition, 0)               \
    ATTRIBUTE(std::optional<double>, width, setWidth, std::nullopt) \
    TO_MANY(Book, books, setBooks, shelf, cascade)                  \
    TO_MANY(Label, labels, setLabels, shelf, nullify)

class Shelf final : public PersistentModel {
    RIZI_MODEL_DECLARE(Shelf, SHELF_PROPERTIES)
};

// addedAt takes its default from modelNow(), the records' own clock, so it is the one default here
// that varies between runs.
#define BOOK_PROPERTIES(ATTRIBUTE, TO_ONE, TO_MANY)        \
    ATTRIBUTE(std::string, title, setTitle, std::string()) \
    ATTRIBUTE(Bytes, cover, setCover, Bytes())             \
    ATTRIBUTE(Date, addedAt, setAddedAt, modelNow())       \
    TO_ONE(Shelf, shelf, setShelf, books)

class Book final : public PersistentModel {
    RIZI_MODEL_DECLARE(Book, BOOK_PROPERTIES)
};

#define LABEL_PROPERTIES(ATTRIBUTE, TO_ONE, TO_MANY)     \
    ATTRIBUTE(std::string, text, setText, std::string()) \
    TO_ONE(Shelf, shelf, setShelf, labels)

class Label final : public PersistentModel {
    RIZI_MODEL_DECLARE(Label, LABEL_PROPERTIES)
};

// RIZI_MODEL_CLASS has to name the class being defined while RIZI_MODEL_DEFINE expands. It is
// undefined after each use, because redefining a macro with a different value is an error.
#define RIZI_MODEL_CLASS Shelf
RIZI_MODEL_DEFINE(Shelf, SHELF_PROPERTIES)
#undef RIZI_MODEL_CLASS
#define RIZI_MODEL_CLASS Book
RIZI_MODEL_DEFINE(Book, BOOK_PROPERTIES)
#undef RIZI_MODEL_CLASS
#define RIZI_MODEL_CLASS Label
RIZI_MODEL_DEFINE(Label, LABEL_PROPERTIES)
#undef RIZI_MODEL_CLASS

const Schema& librarySchema() {
    // The static is built on the first call and lives to the end of the program. Every test
    // therefore shares one schema, and the reference returned never dangles.
    static const Schema schema("1.0.0",
                               {&Shelf::entityDescription(), &Book::entityDescription(), &Label::entityDescription()});
    return schema;
}

// The book belongs to no context yet. It joins one when it is inserted or linked to a record that
// is already there.
std::shared_ptr<Book> book(std::string title) {
    auto made = std::make_shared<Book>();
    made->setTitle(std::move(title));
    return made;
}

class ModelContextTest : public ::testing::Test {
protected:
    // The store must stay above the container: members are initialised in the order they are
    // declared, and the container is built from the store. "Library-1" is the identifier that
    // saved records carry.
    std::shared_ptr<InMemoryDataStore> store = std::make_shared<InMemoryDataStore>(librarySchema(), "Library-1");
    std::shared_ptr<ModelContainer> container = std::make_shared<ModelContainer>(librarySchema(), store);

    // Inserts only the shelf and relies on the relationship to bring the books along. With no
    // titles it saves a single record, an empty shelf. A failed save marks the test as failed but
    // still returns the shelf, since EXPECT does not stop the function.
    std::shared_ptr<Shelf> savedShelfWithBooks(ModelContext& context, std::vector<std::string> titles) {
        auto shelf = std::make_shared<Shelf>();
        shelf->setName("Fiction");
        std::vector<std::shared_ptr<Book>> books;
        for (auto& title : titles) books.push_back(book(title));
        shelf->setBooks(books);
        context.insert(shelf);
        EXPECT_TRUE(context.save());
        return shelf;
    }
};

TEST_F(ModelContextTest, SaveGivesPermanentIdentifiersAndKeepsTheObjects) {
    ModelContext context(container);
    auto shelf = std::make_shared<Shelf>();
    auto first = book("A");
    shelf->setBooks({first, book("B")});
    EXPECT_EQ(first->shelf(), shelf) << "the inverse is kept before any context is involved";

    context.insert(shelf);  // the books come along
    EXPECT_TRUE(shelf->persistentModelID().isTemporary());
    EXPECT_EQ(first->modelContext(), &context);
    ASSERT_TRUE(context.hasChanges());
    ASSERT_TRUE(context.save());

    EXPECT_FALSE(context.hasChanges());
    EXPECT_FALSE(shelf->persistentModelID().isTemporary());
    EXPECT_EQ(shelf->persistentModelID().storeIdentifier, "Library-1");
    EXPECT_EQ(context.model(shelf->persistentModelID()), shelf) << "one object per identifier";
    // One shelf and two books, though insert was called once.
    EXPECT_EQ(store->recordCount(), 3u);
    // Snapshots are looked up by the permanent identifier, so this can only come after the save
    // has replaced the temporary one.
    const auto stored = store->snapshot(first->persistentModelID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toOne.at("shelf"), shelf->persistentModelID()) << "references were remapped";
    EXPECT_EQ(store->snapshot(shelf->persistentModelID())->toMany.at("books").size(), 2u);
}

TEST_F(ModelContextTest, AnotherContextFaultsRelationshipsInFromTheStore) {
    {
        // The writer is destroyed at the end of this block, so nothing the reader returns can come
        // from objects the writer held. The data has to travel through the store.
        ModelContext writer(container);
        savedShelfWithBooks(writer, {"A", "B", "C"});
    }
    ModelContext reader(container);
    auto shelves = reader.fetch<Shelf>();
    ASSERT_TRUE(shelves);
    ASSERT_EQ(shelves->size(), 1u);
    const auto books = shelves->front()->books();
    ASSERT_EQ(books.size(), 3u);
    // Going from each book back to its shelf must reach the object already fetched, not a second
    // one for the same record.
    for (const auto& each : books) EXPECT_EQ(each->shelf(), shelves->front());
    auto fetchedBooks = reader.fetch<Book>();
    ASSERT_TRUE(fetchedBooks);
    // The books were already brought in through the shelf, so a separate fetch of the same records
    // has to return those very pointers. Comparing shared pointers checks identity, not equal
    // content.
    for (const auto& each : *fetchedBooks) {
        EXPECT_NE(std::find(books.begin(), books.end(), each), books.end()) << "the same objects, not copies";
    }
    EXPECT_FALSE(reader.hasChanges()) << "faulting is not a change";
}

TEST_F(ModelContextTest, ReferencesTheStoreCouldNotReadAreKeptAndSaved) {
    {
        ModelContext writer(container);
        auto shelf = savedShelfWithBooks(writer, {"A", "B"});
        auto label = std::make_shared<Label>();
        label->setText("New");
        label->setShelf(shelf);
        ASSERT_TRUE(writer.save());
    }
    ModelContext reader(container);
    auto labels = reader.fetch<Label>();
    ASSERT_TRUE(labels);
    // Only the label itself is taken here. Its shelf must stay unread until reads are failing, or
    // the next check would find it already loaded.
    auto label = labels->front();
    // The access lapses between the fetch and the first reads of the relationships.
    store->setReadsFail(true);
    EXPECT_EQ(label->shelf(), nullptr) << "nothing could be read";
    // A fetch is expected to succeed while the flag is set. Only following a reference to other
    // records fails.
    auto shelves = reader.fetch<Shelf>();
    ASSERT_TRUE(shelves);
    auto shelf = shelves->front();
    EXPECT_TRUE(shelf->books().empty()) << "nothing could be read";
    label->setText("Renamed");  // changes, so both are saved with their references as stored
    shelf->setName("Renamed");
    // What gets written must be the stored references, not the null and the empty list just
    // returned. Otherwise a lapse in reading followed by a rename would cut the links for good.
    ASSERT_TRUE(reader.save());
    store->setReadsFail(false);

    EXPECT_EQ(store->snapshot(shelf->persistentModelID())->toMany.at("books").size(), 2u)
        << "the books are still on it";
    EXPECT_EQ(store->snapshot(label->persistentModelID())->toOne.at("shelf"), shelf->persistentModelID());
    // A failed read must not be remembered as an empty list, or this would still give 0 after the
    // store recovers.
    EXPECT_EQ(shelf->books().size(), 2u) << "read once the store answers again";
}

TEST_F(ModelContextTest, DeleteCascadesToBooksAndNullifiesLabels) {
    ModelContext context(container);
    auto shelf = savedShelfWithBooks(context, {"A", "B"});
    auto label = std::make_shared<Label>();
    label->setText("new arrivals");
    label->setShelf(shelf);  // joins the context through the shelf
    ASSERT_EQ(label->modelContext(), &context);
    ASSERT_TRUE(context.save());
    // Taken before the removal, so that the test still holds the books and can look at them after
    // the shelf is gone.
    const auto books = shelf->books();

    // A record that was inserted but never saved has nothing in the store to delete, so it takes a
    // different way out of the context than the shelf does.
    auto draft = book("draft");
    context.insert(draft);
    context.remove(draft);
    context.remove(shelf);
    EXPECT_TRUE(shelf->isDeleted());
    for (const auto& each : books) EXPECT_TRUE(each->isDeleted());
    EXPECT_FALSE(label->isDeleted());
    EXPECT_EQ(label->shelf(), nullptr);
    ASSERT_TRUE(context.save());
    // Four records were saved: a shelf, two books and a label. The cascade takes three of them.
    EXPECT_EQ(store->recordCount(), 1u) << "only the label is left";
    EXPECT_EQ(shelf->modelContext(), nullptr) << "deleted records leave the context";
    EXPECT_EQ(books.front()->modelContext(), nullptr);
    EXPECT_EQ(draft->modelContext(), nullptr) << "as do new records deleted before their first save";
    EXPECT_EQ(label->modelContext(), &context);
    auto shelves = context.fetch<Shelf>();
    ASSERT_TRUE(shelves);
    EXPECT_TRUE(shelves->empty());
}

TEST_F(ModelContextTest, FailedSaveKeepsEveryChangeForTheNextAttempt) {
    ModelContext context(container);
    auto shelf = savedShelfWithBooks(context, {"A"});
    shelf->setName("Poetry");
    auto added = book("New");
    // This is the test's own copy of the list. Adding to it changes nothing on the shelf until
    // setBooks hands it back.
    auto books = shelf->books();
    books.push_back(added);
    shelf->setBooks(books);
    // The front is "A", the one book already saved. The pending work now holds an edit, an
    // insertion and a deletion, so the failed save has one of each kind to preserve.
    context.remove(books.front());

    // Only the next save fails; the one after it goes through with no further setup.
    store->failNextSaves(1, "The disk is full.");
    auto failed = context.save();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description, "The disk is full.");
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(shelf->name(), "Poetry");
    EXPECT_TRUE(added->persistentModelID().isTemporary());

    ASSERT_TRUE(context.save());
    EXPECT_FALSE(context.hasChanges());
    // A new context shows what reached the store rather than what the first context still holds in
    // memory. The store should have the shelf and "New", two records in all.
    ModelContext fresh(container);
    auto shelves = fresh.fetch<Shelf>();
    ASSERT_TRUE(shelves);
    ASSERT_EQ(shelves->size(), 1u);
    EXPECT_EQ(shelves->front()->name(), "Poetry");
    const auto stored = shelves->front()->books();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()->title(), "New");
    EXPECT_EQ(store->recordCount(), 2u);
}

TEST_F(ModelContextTest, WholeListAssignmentDetachesAndMovesMembers) {
    ModelContext context(container);
    auto fiction = savedShelfWithBooks(context, {"A", "B"});
    // A second, empty shelf, so that a book has somewhere to move to.
    auto poetry = savedShelfWithBooks(context, {});
    auto books = fiction->books();
    const auto a = books[0];
    const auto b = books[1];

    fiction->setBooks({a});  // b leaves the list: it points nowhere but is not deleted
    EXPECT_EQ(b->shelf(), nullptr);
    EXPECT_FALSE(b->isDeleted());

    // Assigning a book to one list must take it out of the other, because its single shelf
    // reference can name only one of them.
    poetry->setBooks({a});  // a moves
    EXPECT_TRUE(fiction->books().empty());
    EXPECT_EQ(a->shelf(), poetry);

    b->setShelf(fiction);  // the to-one side keeps the list in step too
    // Exactly b: "a" stayed with the other shelf when b came back.
    EXPECT_EQ(fiction->books(), (std::vector<std::shared_ptr<Book>>{b}));
    ASSERT_TRUE(context.save());
}

TEST_F(ModelContextTest, FetchFiltersAndSortsInMemoryAndSeesPendingChanges) {
    ModelContext context(container);
    // The first pair spells out its type and the braced ones after it take the same. b and c share
    // position 2, so the sort below has a tie to settle.
    for (auto [name, position] : {std::pair{"b", 2}, {"a", 1}, {"c", 2}, {"d", 0}}) {
        auto shelf = std::make_shared<Shelf>();
        shelf->setName(name);
        shelf->setPosition(position);
        context.insert(shelf);
    }
    ASSERT_TRUE(context.save());
    // "e" is inserted but not saved before the fetches below, so it can only be found among the
    // context's pending changes.
    auto pending = std::make_shared<Shelf>();
    pending->setName("e");
    pending->setPosition(2);
    context.insert(pending);
    auto all = context.fetch<Shelf>();
    ASSERT_TRUE(all);
    for (const auto& shelf : *all) {
        if (shelf->name() == "d") context.remove(shelf);
    }

    FetchDescriptor<Shelf> descriptor;
    descriptor.predicate = Predicate<Shelf>::matching([](const Shelf& s) { return s.position() >= 1; });
    // The first descriptor decides and the second only settles ties. Position in reverse puts the
    // 2s ahead of the 1, and name orders the 2s as b, c, e; "a" with position 1 comes last. "d" is
    // out, being deleted and at position 0.
    descriptor.sortBy = {SortDescriptor<Shelf>::by(&Shelf::position, SortOrder::reverse),
                         SortDescriptor<Shelf>::by(&Shelf::name)};
    auto fetched = context.fetch(descriptor);
    ASSERT_TRUE(fetched);
    std::vector<std::string> names;
    for (const auto& shelf : *fetched) names.push_back(shelf->name());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "e", "a"}));

    FetchDescriptor<Shelf> byIdentifier;
    byIdentifier.predicate = Predicate<Shelf>::identifierIs(all->front()->persistentModelID());
    auto one = context.fetch(byIdentifier);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->front(), all->front());
}

TEST_F(ModelContextTest, ObserversHearWritesAndTrackingFiresOnceForWhatWasRead) {
    ModelContext context(container);
    auto shelf = savedShelfWithBooks(context, {"A"});
    std::vector<int> changed;
    auto connection = shelf->observe([&](int property) { changed.push_back(property); });
    int told = 0;
    // The first function runs under tracking and its reads are noted, here only name. The second
    // is called when something noted changes, and only once: the second rename finds the tracking
    // already spent.
    auto tracking = ObservationTracking::track([&] { (void)shelf->name(); }, [&] { ++told; });

    shelf->setPosition(3);
    EXPECT_EQ(told, 0) << "position was not read";
    shelf->setName("Essays");
    shelf->setName("Essays again");
    EXPECT_EQ(told, 1);
    // A plain observer has no such limit. It hears every write in order, including the position
    // write that tracking ignored and both renames.
    EXPECT_EQ(changed,
              (std::vector<int>{static_cast<int>(Shelf::Property::position), static_cast<int>(Shelf::Property::name),
                                static_cast<int>(Shelf::Property::name)}));
}

TEST_F(ModelContextTest, ARecordWatchIsToldOnceATurnLaterForTheWatchedPropertiesOnly) {
    // Work given to this executor waits until runUntilIdle is called, so the test decides when a
    // turn ends and can look at the state before and after it.
    ManualExecutor main;
    ModelContext context(container);
    auto shelf = savedShelfWithBooks(context, {"A"});
    std::vector<Shelf::Property> named;
    auto typed = shelf->observeChanges([&](Shelf::Property property) { named.push_back(property); });
    int told = 0;
    RecordWatch watch(main, [&] { ++told; });
    watch.watch(shelf, {Shelf::Property::name});

    shelf->setPosition(3);
    main.runUntilIdle();
    EXPECT_EQ(told, 0) << "position is not watched";
    shelf->setName("Essays");
    shelf->setName("Essays again");
    EXPECT_EQ(told, 0) << "told a turn later, not inside the write";
    main.runUntilIdle();
    EXPECT_EQ(told, 1) << "once for the burst";
    // The typed observer gets each write separately, while the watch merged the same two renames
    // into one call.
    EXPECT_EQ(named, (std::vector{Shelf::Property::position, Shelf::Property::name, Shelf::Property::name}));

    shelf->setName("Poems");
    // The rename has already queued a call. Clearing must cancel that call as well as stop later
    // ones.
    watch.clear();
    main.runUntilIdle();
    EXPECT_EQ(told, 1) << "a change due when the watch was cleared is not told";
    {
        // The watch is destroyed with its call still queued. When the executor runs afterwards,
        // that call must do nothing, since its watch no longer exists.
        RecordWatch gone(main, [&] { ++told; });
        gone.watch(shelf);  // every property
        shelf->setPosition(4);
    }
    main.runUntilIdle();
    EXPECT_EQ(told, 1) << "nor one due when the watch went";
}

TEST_F(ModelContextTest, AutosaveSavesOnceOnTheExecutorAfterABurstOfChanges) {
    ManualExecutor main;
    // The executor passed here is where the autosave runs, so saving can wait until the burst is
    // over.
    ModelContext context(container, &main);
    context.setAutosaveEnabled(true);
    auto shelf = std::make_shared<Shelf>();
    context.insert(shelf);
    shelf->setName("x");
    shelf->setPosition(4);
    // One insertion and two writes have happened, yet nothing is saved until the executor gets its
    // turn.
    EXPECT_EQ(store->saveCount(), 0u);
    main.runUntilIdle();
    EXPECT_EQ(store->saveCount(), 1u);
    EXPECT_FALSE(context.hasChanges());
}

TEST(SnapshotTest, JsonCarriesEveryValueKindIncludingNonFiniteNumbers) {
    Snapshot snapshot;
    snapshot.identifier = PersistentIdentifier{"Store-1", "Book", "6F1C8C1E-58A1-4A3B-9B0E-3A0C1D2E3F40"};
    // The values keep their kinds as well as their amounts: -7 must come back as an integer and
    // 0.25 as a double. JSON numbers cannot express NaN or infinity, so those two need a form of
    // their own. The date has a long fraction to show that no precision is lost.
    snapshot.attributes = {{"absent", std::monostate()},
                           {"flag", true},
                           {"count", std::int64_t{-7}},
                           {"ratio", 0.25},
                           {"broken", std::nan("")},
                           {"far", -HUGE_VAL},
                           {"text", std::string("Résumé \"quoted\"")},
                           {"bytes", Bytes{0, 255, 10}},
                           {"uuid", Uuid::parse("6F1C8C1E-58A1-4A3B-9B0E-3A0C1D2E3F40").value()},
                           {"date", Date::fromReferenceSeconds(694224000.123456789)}};
    const PersistentIdentifier shelf{"Store-1", "Shelf", "11111111-2222-3333-4444-555555555555"};
    // An empty reference must survive as a present key with no value, and a list keeps the same
    // identifier twice.
    snapshot.toOne = {{"shelf", shelf}, {"nobody", std::nullopt}};
    snapshot.toMany = {{"books", {shelf, shelf}}};

    auto text = encodeSnapshot(snapshot);
    ASSERT_TRUE(text) << text.error().description();
    auto decoded = decodeSnapshot(*text);
    ASSERT_TRUE(decoded) << decoded.error().description();
    // NaN is not equal to itself, so it is checked alone and then taken out of both sides. Left
    // in, it would make the whole comparison fail.
    EXPECT_TRUE(std::isnan(std::get<double>(decoded->attributes.at("broken"))));
    decoded->attributes.erase("broken");
    snapshot.attributes.erase("broken");
    EXPECT_EQ(*decoded, snapshot);

    // Only the store identifier of one reference matters here; everything else is the snapshot
    // that was encoded successfully above.
    Snapshot foreign = snapshot;
    foreign.toOne["shelf"] = PersistentIdentifier{"Store-2", "Shelf", "X"};
    EXPECT_FALSE(encodeSnapshot(foreign)) << "a reference into another store cannot be written";
}

TEST(PersistentIdentifierTest, EncodesWithSortedKeysToTheSameBytesAfterARoundTrip) {
    const PersistentIdentifier identifier{"Store-1", "Book", "ABC"};
    auto text = encodeIdentifier(identifier);
    ASSERT_TRUE(text);
    // The fields are given as store, entity and key, but written in alphabetical order of their
    // names. That makes the text a fixed form, which can be compared byte for byte.
    EXPECT_EQ(*text, R"({"entityName":"Book","primaryKey":"ABC","storeIdentifier":"Store-1"})");
    auto back = decodeIdentifier(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, identifier);
    EXPECT_EQ(*encodeIdentifier(*back), *text);
}

}  // namespace rizi::model::context_test
