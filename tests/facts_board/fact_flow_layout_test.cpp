/*
 * Pins down the geometry and order behind the facts board with plain numbers and no widgets. Chip
 * sizes go through flowFrames, and flowSize turns the resulting frames into the size to ask for.
 * rowsHeight gets handmade frames instead, so its cases hold whatever flowFrames does.
 * displayedFacts is checked apart from these, as a merge of saved facts and suggestions into one
 * ordered list.
 */
#include "facts_board/fact_flow_layout.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "facts_board/displayed_facts.hpp"

namespace rizi::facts_board {
namespace {

// Adds the actual frames to a failure message. std::to_string writes six decimals, so a frame
// reads (112.000000,0.000000 100.000000x30.000000).
std::string describe(const std::vector<FlowFrame>& frames) {
    std::string text;
    for (const auto& f : frames) {
        text += "(" + std::to_string(f.x) + "," + std::to_string(f.y) + " " + std::to_string(f.width) + "x" +
                std::to_string(f.height) + ")";
    }
    return text;
}

// The expected frames leave 12 between chips and 6 between rows. A second chip after one 100 wide
// starts at 112, and a row under chips 30 high starts at 36.
TEST(FactFlowLayoutTest, ChipsWrapIntoRowsInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<FlowSize> sizes;
        double width;
        std::vector<FlowFrame> frames;
    };
    // A third chip 100 wide would start at 224 and end at 324: it wraps at 320 and stays at 324,
    // so touching the width still fits. In the tallest chip case the 44 high chip sets the row,
    // and the next one starts at 44 + 6 = 50.
    const Case cases[] = {
        {"nothing to place", {}, 320, {}},
        {"the third chip wraps",
         {{100, 30}, {100, 30}, {100, 30}},
         320,
         {{0, 0, 100, 30}, {112, 0, 100, 30}, {0, 36, 100, 30}}},
        {"a chip ending exactly at the width stays",
         {{100, 30}, {100, 30}, {100, 30}},
         324,
         {{0, 0, 100, 30}, {112, 0, 100, 30}, {224, 0, 100, 30}}},
        {"the next row starts below the row's tallest chip",
         {{50, 20}, {50, 44}, {50, 30}, {50, 10}},
         130,
         {{0, 0, 50, 20}, {62, 0, 50, 44}, {0, 50, 50, 30}, {62, 50, 50, 10}}},
        {"a chip wider than the width stands alone on its row",
         {{40, 30}, {500, 30}, {40, 30}},
         300,
         {{0, 0, 40, 30}, {0, 36, 500, 30}, {0, 72, 40, 30}}},
        {"no chip moves forward into a gap",
         {{200, 30}, {150, 30}, {50, 30}},
         300,
         {{0, 0, 200, 30}, {0, 36, 150, 30}, {162, 36, 50, 30}}},
        {"the narrowest width puts every chip on a row of its own",
         {{100, 30}, {100, 30}},
         availableFlowWidth(0.0),
         {{0, 0, 100, 30}, {0, 36, 100, 30}}},
    };
    for (const auto& c : cases) {
        const auto frames = flowFrames(c.sizes, c.width);
        EXPECT_EQ(frames, c.frames) << c.name << ": " << describe(frames);
    }
}

TEST(FactFlowLayoutTest, WidthsOfferedAndAsked) {
    EXPECT_EQ(availableFlowWidth(std::nullopt), 600);
    // Zero and negative offers both become 1, so the layout gets a positive width.
    EXPECT_EQ(availableFlowWidth(0.0), 1);
    EXPECT_EQ(availableFlowWidth(-20.0), 1);
    EXPECT_EQ(availableFlowWidth(480.0), 480);

    EXPECT_EQ(offeredChipWidth(300, 500), 280);  // a wide chip is held to 280
    EXPECT_EQ(offeredChipWidth(300, 200), 200);  // or less where there is less
    EXPECT_EQ(offeredChipWidth(200, 150), 150);
    EXPECT_EQ(offeredChipWidth(120, 500), 120);

    // The asked size: the given width, else the widest row's right edge; 0 without chips.
    EXPECT_EQ(flowSize({}, std::nullopt), (FlowSize{0, 0}));
    EXPECT_EQ(flowSize({}, 320.0), (FlowSize{320, 0}));
    // Two chips end at 250 + 12 + 250 = 512, and a third would end at 774, past 600. Five chips
    // make three rows, 3 * 30 + 2 * 6 = 102 high.
    const std::vector<FlowSize> sizes(5, FlowSize{250, 30});
    const auto frames = flowFrames(sizes, availableFlowWidth(std::nullopt));  // 600: two a row
    EXPECT_EQ(flowSize(frames, std::nullopt), (FlowSize{512, 102}));
    // The chips are laid out at width 1, yet the width asked for is the given 0 and not the 250 a
    // chip takes.
    EXPECT_EQ(flowSize(flowFrames(sizes, availableFlowWidth(0.0)), 0.0).width, 0);
}

TEST(FactFlowLayoutTest, RowsHeightCountsTheFirstRowsWithThePadding) {
    // Builds two chips a row, with the first row at y 8 and 6 between rows. The expected heights
    // run from the first row's top, so the 8 is not counted twice.
    const auto rowsOf = [](int rows, double chipHeight) {
        std::vector<FlowFrame> frames;
        for (int row = 0; row < rows; ++row) {
            const double y = 8 + row * (chipHeight + 6);
            frames.push_back({3, y, 100, chipHeight});
            frames.push_back({115, y, 80, chipHeight});
        }
        return frames;
    };
    struct Case {
        const char* name;
        std::vector<FlowFrame> frames;
        int rows;
        double height;
    };
    // A height is the span of the counted rows plus 11, and at least 36: chips 20 high give 31,
    // raised to 36. For tops at 10 and 10.5 the lowest bottom is 50.5, a span of 40.5. The
    // unordered frames sort to tops 10, 46 and 82, so two rows reach from 10 to 76.
    const Case cases[] = {
        {"no frames", {}, 3, 36},
        {"no rows asked for", rowsOf(2, 30), 0, 36},
        {"one row of 30-point chips", rowsOf(1, 30), 3, 41},
        {"one row of 20-point chips is held to the least height", rowsOf(1, 20), 3, 36},
        {"three rows of a two-row flow", rowsOf(2, 30), 3, 30 + 6 + 30 + 11},
        {"three of four rows", rowsOf(4, 30), 3, 3 * 30 + 2 * 6 + 11},
        {"all four rows", rowsOf(4, 30), 4, 4 * 30 + 3 * 6 + 11},
        {"tops half a point apart are one row", {{0, 10, 50, 30}, {60, 10.5, 50, 40}}, 1, 40.5 + 11},
        {"frames in any order", {{0, 46, 50, 30}, {0, 10, 50, 30}, {0, 82, 50, 30}}, 2, 66 + 11},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(rowsHeight(c.frames, c.rows), c.height) << c.name;
}

TEST(DisplayedFactsTest, SavedFactsComeFirstThenPendingAdditions) {
    using Kind = model::ClientFactSuggestion::Kind;
    const model::ClientFact dog{Uuid::random(), "🐕", "Has a dog"};
    const model::ClientFact runs{Uuid::random(), "🏃", "Runs on weekends"};
    const model::ClientFact violin{Uuid::random(), "🎻", "Plays the violin"};
    const model::ClientFact chess{Uuid::random(), "♟️", "Plays chess"};

    model::ClientFactReview review;
    review.facts = {dog, runs};
    model::ClientFactSuggestion addViolin;
    addViolin.kind = Kind::add;
    addViolin.fact = violin;
    model::ClientFactSuggestion updateDog;
    updateDog.kind = Kind::update;
    updateDog.fact = {dog.id, "🐈", "Has a cat"};
    updateDog.reason = "first";
    // The copy keeps the dog's id, so two suggestions name one saved fact and the reason tells
    // which was taken.
    model::ClientFactSuggestion removeDog = updateDog;
    removeDog.kind = Kind::remove;
    removeDog.reason = "second";
    model::ClientFactSuggestion addChess;
    addChess.kind = Kind::add;
    addChess.fact = chess;
    review.suggestions = {addViolin, updateDog, removeDog, addChess};

    const auto shown = displayedFacts(review);
    // Two saved facts and two additions make four entries; the update and the removal add none.
    // The assertion stops the test before a shorter list is indexed.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].fact, dog);  // once, at its saved place, with the first suggestion naming it
    ASSERT_TRUE(shown[0].suggestion);
    EXPECT_EQ(shown[0].suggestion->reason, "first");
    EXPECT_EQ(shown[1].fact, runs);
    EXPECT_FALSE(shown[1].suggestion);
    EXPECT_EQ(shown[2].fact, violin);
    EXPECT_EQ(shown[2].suggestion->kind, Kind::add);
    EXPECT_EQ(shown[3].fact, chess);

    EXPECT_TRUE(displayedFacts({}).empty());
}

}  // namespace
}  // namespace rizi::facts_board
