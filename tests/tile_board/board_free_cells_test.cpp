// The free cells of a board without drawing: where they lie, what a card added into one makes
// of the layout, and which templates a preparation board lists.

#include "tile_board/board_free_cells.hpp"
#include "card_library/card_library.hpp"

#include <gtest/gtest.h>

#include "model/session_insight_kind.hpp"

namespace rizi::tile_board {
namespace {

using Layout = model::SessionTileLayout;
using model::InsightTemplate;

InsightTemplate namedCard(std::string title, std::string id) {
    auto made = InsightTemplate::makeNew();
    made.id = *Uuid::parse(id);
    made.title = std::move(title);
    made.prompt = "Prompt.";
    return made;
}

TEST(BoardFreeCellsTest, FreeCellsLieWhereOneByOneTilesWould) {
    // Summary over two columns, the clinical note in the top right; the bottom row is free.
    Layout layout = Layout::defaultLayout().detachingTranscript();
    layout.tiles = {{"summary", 0, 0, 2, 1}, {"clinicalNote", 2, 0, 1, 1}};
    const auto cells = freeCellFrames(layout.tiles, 600, 400);
    ASSERT_EQ(cells.size(), 3u);
    for (std::size_t index = 0; index < cells.size(); ++index) {
        const int cell = static_cast<int>(index) + 3;
        EXPECT_EQ(cells[index].cell, cell);
        const Layout::Tile probe{"probe", cell % 3, cell / 3, 1, 1};
        EXPECT_EQ(cells[index].frame, tileFrames({probe}, 600, 400).at("probe"));
    }
    // A full grid has none; an empty one all six, in order.
    EXPECT_TRUE(freeCellFrames({{"summary", 0, 0, 3, 2}}, 600, 400).empty());
    const auto all = freeCellFrames({}, 600, 400);
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all.back().cell, 5);
}

TEST(BoardFreeCellsTest, AddingACardIntoACell) {
    Layout layout = Layout::defaultLayout().detachingTranscript();
    layout.tiles = {{"summary", 0, 0, 2, 1}, {"clinicalNote", 2, 0, 1, 1}};
    Layout accountDefault = Layout::defaultLayout();
    const auto goals = namedCard("Goals", "0a0a0a0a-0000-4000-8000-000000000001");
    accountDefault.headerTints["0A0A0A0A-0000-4000-8000-000000000001"] = model::SessionHeaderTint::yellow;
    const auto actionItems = model::defaultTemplate(model::SessionInsightKind::actionItems);
    accountDefault.headerTints.erase("actionItems");

    // A custom card: its upper-case id, its title, the default's tint.
    auto added = addingCard(layout, goals, 4, accountDefault);
    ASSERT_TRUE(added);
    Layout expected = layout;
    expected.tiles.push_back({"0A0A0A0A-0000-4000-8000-000000000001", 1, 1, 1, 1});
    expected.labels["0A0A0A0A-0000-4000-8000-000000000001"] = "Goals";
    expected.headerTints["0A0A0A0A-0000-4000-8000-000000000001"] = model::SessionHeaderTint::yellow;
    EXPECT_EQ(*added, expected);

    // A built-in card without a tint in the default is purple, under its standard tile id.
    added = addingCard(layout, actionItems, 3, accountDefault);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->tiles.back(), (Layout::Tile{"actionItems", 0, 1, 1, 1}));
    EXPECT_EQ(added->headerTints.at("actionItems"), model::SessionHeaderTint::purple);
    EXPECT_EQ(added->labels.at("actionItems"), actionItems.title);

    // A taken cell, a card already on the board or a cell off the grid change nothing.
    const auto summary = model::defaultTemplate(model::SessionInsightKind::summary);
    EXPECT_FALSE(addingCard(layout, goals, 2, accountDefault));
    EXPECT_FALSE(addingCard(layout, summary, 5, accountDefault));
    EXPECT_FALSE(addingCard(layout, goals, 6, accountDefault));
    EXPECT_FALSE(addingCard(layout, goals, -1, accountDefault));
}

TEST(BoardFreeCellsTest, ANewCardsLookIsRememberedInTheDefault) {
    const auto goals = namedCard("Goals", "0A0A0A0A-0000-4000-8000-000000000001");
    const auto remembered =
        card_library::rememberingCardLook(Layout::defaultLayout(), goals, model::SessionHeaderTint::green);
    EXPECT_EQ(remembered.headerTints.at("0A0A0A0A-0000-4000-8000-000000000001"), model::SessionHeaderTint::green);
    EXPECT_EQ(remembered.labels.at("0A0A0A0A-0000-4000-8000-000000000001"), "Goals");
    EXPECT_EQ(remembered.tiles, Layout::defaultLayout().tiles);
    // The new card then lands with the chosen tint.
    const auto added = addingCard(Layout::defaultLayout().detachingTranscript(), goals, 5, remembered);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->headerTints.at("0A0A0A0A-0000-4000-8000-000000000001"), model::SessionHeaderTint::green);
}

TEST(BoardFreeCellsTest, PreparationBoardsListTheRecordsCardsFirst) {
    const auto goals = namedCard("Goals", "0A0A0A0A-0000-4000-8000-000000000001");
    const auto summary = model::defaultTemplate(model::SessionInsightKind::summary);
    const std::vector<InsightTemplate> library = {summary, goals};
    EXPECT_EQ(boardTemplates(library, std::nullopt), library);

    model::UpNextRecord record;
    record.cards.resize(2);
    auto homework = record.cards[0].snapshot;
    record.cards[1].snapshot = goals;  // a library card already in the record is listed once
    const auto listed = boardTemplates(library, record);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], homework);
    EXPECT_EQ(listed[1], goals);
    EXPECT_EQ(listed[2], summary);
}

}  // namespace
}  // namespace rizi::tile_board
