/*
 * Checks how a fact chip is dragged: where the trash sits and what counts as hitting it, how a
 * carried chip changes the order, and how a drag ends. Geometry and animation are plain functions,
 * tested with exact numbers. FactReorder keeps the slots measured at pickup and changes the order
 * as the pointer moves, and reviewReorderingFacts then applies the carried order to the facts as
 * they are at the save. The controller tests run on a fake clock, so the trash's timed exit is
 * stepped through by hand.
 */
#include "facts_board/fact_drag.hpp"
#include "facts_board/fact_magic_wave.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rizi::facts_board {
namespace {

using Kind = model::ClientFactSuggestion::Kind;

// Reduces facts to their texts, because the ids are random and a failed comparison of orders
// should be readable.
std::vector<std::string> texts(const std::vector<model::ClientFact>& facts) {
    std::vector<std::string> found;
    for (const auto& fact : facts) found.push_back(fact.text);
    return found;
}

TEST(FactDragGeometryTest, TheTrashSitsBelowTheCardInsideTheSurface) {
    struct Case {
        const char* name;
        double width, height;
        std::optional<Rect> card;
        Rect expected;
    };
    // The trash is 112 square, 12 below the card and centred on it, then kept 20 from the
    // surface's edges. For the first card, x is 100 + 150 - 56 = 194 and y is 50 + 200 + 12 = 262.
    // The low card would give y = 562, which is held at 600 - 112 - 20 = 468. On the 100 by 100
    // surface that upper bound is -32, below the margin, and the margin of 20 wins.
    const Case cases[] = {
        {"below and centred on the card", 800, 600, Rect{100, 50, 300, 200}, {194, 262, 112, 112}},
        {"no card: bottom centre", 800, 600, std::nullopt, {344, 468, 112, 112}},
        {"card too low: the bottom margin", 800, 600, Rect{100, 400, 300, 150}, {194, 468, 112, 112}},
        {"card at the left edge: the side margin", 800, 600, Rect{0, 50, 60, 100}, {20, 162, 112, 112}},
        {"card at the right edge", 800, 600, Rect{760, 50, 40, 100}, {668, 162, 112, 112}},
        {"surface smaller than the trash: the margin wins", 100, 100, Rect{0, 0, 100, 40}, {20, 20, 112, 112}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trashFrame(c.width, c.height, c.card), c.expected) << c.name;
    }
}

TEST(FactDragGeometryTest, TheTrashIsHitInsideItsRoundedSquareOnASurfaceLargeEnough) {
    // The last two points lie within the frame that trashFrame would give, so it is the size of
    // the surface that refuses them: 131 is one less than the trash's 112 plus a margin of 20.
    const Rect card{100, 50, 300, 200};  // trash at (194, 262) to (306, 374)
    EXPECT_TRUE(trashContains(800, 600, card, {250, 318}));
    EXPECT_TRUE(trashContains(800, 600, card, {195, 318}));          // the middle of the left edge
    EXPECT_FALSE(trashContains(800, 600, card, {195, 263}));         // the rounded-off corner
    EXPECT_TRUE(trashContains(800, 600, card, {204, 272}));          // just inside the corner's arc
    EXPECT_FALSE(trashContains(800, 600, card, {250, 380}));         // below it
    EXPECT_FALSE(trashContains(131, 600, card, {75, 318}));          // a surface too narrow
    EXPECT_FALSE(trashContains(800, 131, std::nullopt, {400, 75}));  // and too short
}

TEST(FactDragGeometryTest, TheCarriedChipKeepsItsSlotUntilThePointerReachesAnotherCore) {
    // Two chips in a row, a third below.
    const std::vector<Rect> slots{{0, 0, 100, 30}, {112, 0, 80, 30}, {0, 36, 60, 30}};
    struct Case {
        const char* name;
        std::size_t current;
        Point point;
        std::size_t expected;
    };
    // The current slot is favoured to stop chips flickering between two places. Grown by 6 and 4,
    // the first slot reaches (106, 34) and so keeps (105, 33). The neighbour starts at x = 112:
    // 113 is inside it but too near the edge to count, while 120 is in its core. A point in no
    // core leaves the index alone, and so does an index that has no slot.
    const Case cases[] = {
        {"inside its own slot", 0, {50, 15}, 0},
        {"within its slot grown by 6 and 4", 0, {105, 33}, 0},
        {"into the neighbour's core", 0, {120, 15}, 1},
        {"the neighbour's edge, outside its core", 0, {113, 15}, 0},
        {"the gap between the rows", 1, {30, 33}, 1},
        {"the row below", 1, {30, 50}, 2},
        {"back from below into the first", 2, {50, 10}, 0},
        {"nowhere", 2, {500, 500}, 2},
        {"an index out of range stays", 7, {50, 15}, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reorderTargetIndex(slots, c.current, c.point), c.expected) << c.name;
    }
}

TEST(FactDragReorderTest, TheSaveReordersTheFactsAsTheyAreNowByIdentifier) {
    const model::ClientFact dog{Uuid::random(), "🐕", "Has a dog"};
    const model::ClientFact tea{Uuid::random(), "🍵", "Drinks tea"};
    const model::ClientFact violin{Uuid::random(), "🎻", "Plays the violin"};
    const model::ClientFact run{Uuid::random(), "🏃", "Runs"};
    // Only ids are carried, so the save takes each fact's present text and an edit made during the
    // drag is not overwritten.
    const std::vector<Uuid> carried{violin.id, dog.id, tea.id};  // the order at the drop

    model::ClientFactReview now;
    // Meanwhile: tea was edited, a new fact came after the dog.
    model::ClientFact editedTea = tea;
    editedTea.text = "Drinks green tea";
    // The carried order does not know the new fact "Runs". It stays right behind the dog, its
    // neighbour in the present list, when the dog moves.
    now.facts = {dog, run, editedTea, violin};
    auto saved = reviewReorderingFacts(now, carried);
    EXPECT_EQ(texts(saved.facts),
              (std::vector<std::string>{"Plays the violin", "Has a dog", "Runs", "Drinks green tea"}));

    // A fact deleted meanwhile stays deleted, and so does a suggestion about it.
    now.facts = {dog, violin};
    // The suggestion concerns the tea fact, which is no longer in the list, so it must not outlive
    // the save.
    model::ClientFactSuggestion update;
    update.id = Uuid::random();
    update.kind = Kind::update;
    update.fact = tea;
    now.suggestions = {update};
    saved = reviewReorderingFacts(now, carried);
    EXPECT_EQ(texts(saved.facts), (std::vector<std::string>{"Plays the violin", "Has a dog"}));
    EXPECT_TRUE(saved.suggestions.empty());
}

TEST(FactDragReorderTest, TheBoardsOrderFollowsThePointerAgainstTheSlotsOfThePickup) {
    const std::vector<model::ClientFact> saved{
        {Uuid::random(), "🐕", "a"}, {Uuid::random(), "🍵", "b"}, {Uuid::random(), "🎻", "c"}};
    // The first two slots share a row and the third lies 36 below. These frames serve for the
    // whole drag, even after the order has changed.
    const std::vector<std::optional<Rect>> frames{Rect{0, 0, 50, 30}, Rect{62, 0, 50, 30}, Rect{0, 36, 50, 30}};
    FactReorder reorder;
    // Not every fact has its place yet: nothing is picked up.
    EXPECT_FALSE(reorder.pickUp(saved, {frames[0], frames[1], std::nullopt}, saved[0].id, 0));
    ASSERT_TRUE(reorder.pickUp(saved, frames, saved[0].id, 0));

    // move() tells whether the order changed, so false here means the pointer is still over the
    // chip's own slot.
    EXPECT_FALSE(reorder.move({25, 15}, 0));  // its own place
    EXPECT_TRUE(reorder.move({85, 15}, 0));
    EXPECT_EQ(texts(*reorder.order()), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(reorder.differsFrom(saved));
    // Scrolled down by 36 since the pickup: the first row's place now shows the second row.
    EXPECT_TRUE(reorder.move({25, 15}, 36));
    EXPECT_EQ(texts(*reorder.order()), (std::vector<std::string>{"b", "c", "a"}));
    // The pointer has not moved since the last call. Only the scroll offset went from 36 back to
    // 0, which turns (25, 51) in pickup coordinates into (25, 15) and returns the chip to the
    // first slot.
    EXPECT_TRUE(reorder.move({25, 15}, 0));
    EXPECT_EQ(texts(*reorder.order()), (std::vector<std::string>{"a", "b", "c"}));
    reorder.reset();
    EXPECT_FALSE(reorder.isDragging());

    // Carried back to its first place: the order equals the saved one.
    ASSERT_TRUE(reorder.pickUp(saved, frames, saved[2].id, 0));
    EXPECT_TRUE(reorder.move({25, 15}, 0));
    // The offset is 0 this time, so y = 51 itself falls in the third slot, where the chip started.
    EXPECT_TRUE(reorder.move({25, 51}, 0));
    EXPECT_FALSE(reorder.differsFrom(saved));
}

class FactDragControllerTest : public ::testing::Test {
protected:
    FactDragControllerTest() {
        // From here on the tests only advance the clock to let the trash's exit run, and never
        // touch the executor themselves.
        clock.drive(main);
        drag.setSurfaceSize(800, 600);
    }
    // The start location (150, 100) lies on the card and away from the trash, so a new drag is
    // never targeted at once.
    FactDragItem item(bool withSuggestion = false) {
        FactDragItem made;
        made.id = Uuid::random();
        made.clientID = client;
        made.fact = {Uuid::random(), "🐕", "Has a dog"};
        if (withSuggestion) {
            made.suggestion = model::ClientFactSuggestion{};
            made.suggestion->kind = Kind::remove;
        }
        made.width = 80;
        made.height = 30;
        made.location = {150, 100};
        return made;
    }

    // With the 800 by 600 surface set in the constructor, this card puts the trash at (194, 262),
    // and kOnTrash is its centre: 194 + 56 and 262 + 56.
    static constexpr Rect kCard{100, 50, 300, 200};
    static constexpr Point kOnTrash{250, 318};
    // Members are built in the order they are declared, and drag takes main and clock, so both
    // must stay above it.
    ManualExecutor main;
    FakeClock clock;
    Uuid client = Uuid::random();
    FactDragController drag{main, clock};
};

TEST_F(FactDragControllerTest, ADropOnTheTrashDisposesOfTheFactAndTheTrashLeavesOnItsOwn) {
    int changes = 0;
    auto watching = drag.changed().connect([&] { ++changes; });
    drag.begin(item(), kCard);
    EXPECT_TRUE(drag.showsTrash());
    EXPECT_FALSE(drag.isTargeted());
    drag.updateLocation(kOnTrash);
    EXPECT_TRUE(drag.isTargeted());

    // A refusal (the fact is no longer deletable) and a drop beside the trash change nothing.
    EXPECT_FALSE(drag.drop(kOnTrash, [] { return false; }));
    EXPECT_FALSE(drag.drop({150, 100}, [] { return true; }));
    ASSERT_TRUE(drag.item());

    int asked = 0;
    // The callback agrees only on its first call, so a drop that asked twice would get a refusal
    // the second time.
    EXPECT_TRUE(drag.drop(kOnTrash, [&] { return ++asked == 1; }));
    EXPECT_FALSE(drag.item());
    ASSERT_TRUE(drag.disposal());
    EXPECT_FALSE(drag.isTargeted());
    // The item is gone, yet the trash stays visible because the disposal now keeps it there until
    // its exit is over.
    EXPECT_TRUE(drag.showsTrash());

    // The trash rests until between 0.43 and 0.45 s after the drop, then leaves, and is gone by
    // 0.43 + 0.02 + 0.24 = 0.69 s.
    clock.advance(seconds(0.43));
    EXPECT_FALSE(drag.isDismissing());
    clock.advance(seconds(0.02));
    EXPECT_TRUE(drag.isDismissing());
    clock.advance(seconds(0.24));
    EXPECT_FALSE(drag.disposal());
    EXPECT_FALSE(drag.showsTrash());
    // A lower bound only, so the exact number of notifications is not fixed by this test.
    EXPECT_GT(changes, 4);
}

TEST_F(FactDragControllerTest, ANewDragOrACancelStopsTheTrashsExit) {
    drag.begin(item(), kCard);
    ASSERT_TRUE(drag.drop(kOnTrash, [] { return true; }));
    clock.advance(seconds(0.5));
    ASSERT_TRUE(drag.isDismissing());
    // A second drag within the exit brings the trash back at full size and keeps it.
    drag.begin(item(), kCard);
    EXPECT_FALSE(drag.isDismissing());
    EXPECT_FALSE(drag.disposal());
    // A full second goes past the moment the first exit would have ended. If its timer were still
    // live, it could take the trash away from the new drag.
    clock.advance(seconds(1));
    EXPECT_TRUE(drag.item());
    EXPECT_TRUE(drag.showsTrash());

    drag.cancel();
    EXPECT_FALSE(drag.item());
    EXPECT_FALSE(drag.showsTrash());
    // After a cancel there is no item, so even a point on the trash and a willing callback dispose
    // of nothing.
    EXPECT_FALSE(drag.drop(kOnTrash, [] { return true; }));
}

TEST_F(FactDragControllerTest, AFactThatASuggestionNamesIsNeverThrownAway) {
    drag.begin(item(true), kCard);
    EXPECT_FALSE(drag.showsTrash());
    drag.updateLocation(kOnTrash);
    EXPECT_FALSE(drag.isTargeted());
    bool asked = false;
    // The assignment yields true, so the callback would agree if it were called. The drop has to
    // be refused before asking, and the item stays in hand.
    EXPECT_FALSE(drag.drop(kOnTrash, [&] { return asked = true; }));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(drag.item());
}

TEST(FactDragArtTest, TheLandingJoltDipsReboundsAndSettles) {
    // Rest is compared exactly, so the trash is drawn unshifted and unscaled before and after the
    // jolt. The peaks in between allow for rounding.
    EXPECT_EQ(trashImpact(0).offset, 0);
    EXPECT_EQ(trashImpact(0).scaleY, 1);
    EXPECT_DOUBLE_EQ(trashImpact(0.09).offset, 5);
    EXPECT_DOUBLE_EQ(trashImpact(0.09).scaleY, 0.91);
    EXPECT_DOUBLE_EQ(trashImpact(0.24).offset, -3);
    EXPECT_DOUBLE_EQ(trashImpact(0.24).scaleY, 1.05);
    EXPECT_EQ(trashImpact(kTrashImpactDuration).offset, 0);
    EXPECT_EQ(trashImpact(1).scaleY, 1);
}

TEST(FactMagicWaveTest, TheWaveShowsOnlyDuringASweepAndPeaksHalfWay) {
    // -1 and 2 are the two resting values of progress, one before a sweep and one after it.
    for (const double resting : {-1.0, 2.0}) {
        const auto frame = magicWave(resting, 120, 40);
        EXPECT_NEAR(frame.intensity, 0, 1e-12) << resting;
        for (const auto& spark : frame.sparks) EXPECT_NEAR(spark.alpha, 0, 1e-12) << resting;
    }
    const auto peak = magicWave(0.5, 120, 40);
    EXPECT_DOUBLE_EQ(peak.intensity, 1);
    EXPECT_DOUBLE_EQ(peak.headX, 60);  // the middle of the shape
    // 38.4 is 0.32 of the width 120. The same share of 60 would be only 19.2, so the minimum of 35
    // applies in the next check.
    EXPECT_DOUBLE_EQ(peak.radius, 38.4);
    EXPECT_DOUBLE_EQ(magicWave(0.5, 60, 40).radius, 35) << "a narrow shape keeps a 35-point glow";
    // At rest the head lies 30 outside the shape on either side: -30 before the sweep and 120 + 30
    // = 150 after it.
    EXPECT_EQ(magicWave(-1, 120, 40).headX, -30);
    EXPECT_EQ(magicWave(2, 120, 40).headX, 150);
    int stars = 0;
    for (const auto& spark : peak.sparks) stars += spark.star ? 1 : 0;
    EXPECT_EQ(stars, 3);
}

TEST(FactMagicWaveTest, SweepsStartEveryTenPointNineSecondsAndRestBetween) {
    struct Case {
        double at;
        double progress;
    };
    // A sweep lasts 3.8 s from 0.016 and holds at 2 for a moment, then progress drops back to -1
    // before 3.95. Both values are invisible, so the jump can't be seen. The last row ends the
    // second sweep, one period of 10.9 s later.
    const Case cases[] = {{0, -1},
                          {0.016, -1},
                          {0.016 + 3.8, 2},
                          {0.016 + 3.85, 2},
                          {0.016 + 3.95, -1},
                          {0.016 + 10.8, -1},
                          {0.016 + 10.9, -1},
                          {0.016 + 10.9 + 3.8, 2}};
    for (const auto& c : cases) EXPECT_NEAR(suggestionWaveProgress(c.at), c.progress, 1e-9) << c.at;
    // The sweep starts slowly (a tenth of the time covers less than a tenth of the way) and is
    // most of the way by its middle.
    EXPECT_LT(suggestionWaveProgress(0.016 + 0.38), -0.7);
    // Progress spans 3, from -1 to 2, so even motion would reach -0.7 after a tenth of the time
    // and 0.5 after half. Being above 1 at 1.9 s means that more than two thirds are done.
    EXPECT_GT(suggestionWaveProgress(0.016 + 1.9), 1);
}

}  // namespace
}  // namespace rizi::facts_board
